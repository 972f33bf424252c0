#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/clock.h"
#include "link/pod_link.h"

namespace brenmoor::link {

// Results of waitfor. No other value is ever returned.
inline constexpr std::int16_t kSeen = 1;      // the text arrived within the second
inline constexpr std::int16_t kTimedOut = 2;  // more than one second passed

// The window of every wait, in seconds of `clock`.
inline constexpr double kWaitWindow = 1.0;

// Gathers the pod's output until `text` occurs in it (exact characters, case
// and all) or more than one second has passed since the call. Characters
// already waiting count. Everything read is dropped on return, matched or
// not. A match noticed only after the second has passed still yields
// kTimedOut, as the clock is read afresh at the end. Writes nothing.
//
// Blocks on the line between passes, so a wait costs no CPU and a match is
// seen as soon as its last character arrives. It keeps only the tail of the
// output that a match could still need, so a flood costs no memory.
std::int16_t waitfor(PodLink& link, std::string_view text, Clock& clock = DefaultClock());

// The most of the pod's output that the waitfor below hands back.
inline constexpr std::size_t kSeenTail = 64;

// The same wait, in every respect, that also hands back in `seen` the last
// kSeenTail characters it read (all of them when fewer): what came instead of
// `text`, for a caller that keeps a record of it. A side record only: it
// changes nothing of what the wait reads, returns or how long it takes.
std::int16_t waitfor(PodLink& link, std::string_view text, Clock& clock, std::string& seen);

}  // namespace brenmoor::link
