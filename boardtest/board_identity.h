#pragma once

#include <string>
#include <string_view>

namespace brenmoor::boardtest {

// The longest identity a board may have (its serial number as scanned).
inline constexpr std::size_t kBoardIdentityMost = 64;

// Why `identity` (UTF-8) cannot name a board, in a few words for the
// operator; empty when it can: 1 to kBoardIdentityMost printable characters,
// none of them a path separator (it may name files).
std::string BoardIdentityProblem(std::string_view identity);

}  // namespace brenmoor::boardtest
