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

std::string Hex(std::uint16_t value) {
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

}  // namespace brenmoor::link::cmd
