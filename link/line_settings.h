#pragma once

#include <string>
#include <string_view>

namespace brenmoor::link {

// Line speed and framing, as a settings string such as "38400,n,8,1" names them.
struct LineSettings {
  int baud = 9600;
  char parity = 'n';  // n, e, o, m or s
  int dataBits = 8;   // 5 to 8
  int stopBits = 1;   // 1 or 2

  bool operator==(const LineSettings&) const = default;
};

// A character's bits on the wire, the pod's line's and the chip's SCI0's
// alike: a start bit, 8 data bits, no parity, a stop bit.
inline constexpr int kBitsPerCharacter = 10;

// Parses "speed,parity,data,stop". A malformed string is a mistake in the
// program, never a matter of input: throws std::invalid_argument naming it.
LineSettings ParseSettings(std::string_view text);

std::string FormatSettings(const LineSettings& settings);

}  // namespace brenmoor::link
