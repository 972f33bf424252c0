#include "link/commands.h"

#include <cctype>
#include <cstdio>

namespace brenmoor::link::cmd {

std::string Line(std::string_view command) { return std::string(command) + std::string(kCrLf); }

std::string Baud(int speed) { return "baud " + std::to_string(speed); }

std::string MemoryWrite(std::string_view address, std::string_view value) {
  return "mm " + std::string(address) + ' ' + std::string(value);
}

std::string MemoryExamine(std::string_view address) { return "mm " + std::string(address); }

std::string BareHex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

std::string HexPad(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
  return text;
}

std::string ExamineEcho(std::string_view address, std::uint16_t value) {
  std::string echo(address.size() < 4 ? 4 - address.size() : 0, '0');
  for (const char c : address) echo += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return echo + ' ' + HexPad(value);
}

std::optional<std::uint8_t> ReadExamineEcho(std::string_view address, std::string_view text) {
  const std::string echo = ExamineEcho(address, 0);
  const std::string_view prefix = std::string_view(echo).substr(0, echo.size() - 2);  // "00AE "
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t at = text.rfind(prefix); at != std::string_view::npos; at = text.rfind(prefix, at - 1)) {
    const std::size_t value = at + prefix.size();
    if (value + 2 <= text.size() && digit(text[value]) >= 0 && digit(text[value + 1]) >= 0) {
      return static_cast<std::uint8_t>(digit(text[value]) * 16 + digit(text[value + 1]));
    }
    if (at == 0) break;
  }
  return std::nullopt;
}

}  // namespace brenmoor::link::cmd
