#include "link/line_settings.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace brenmoor::link {
namespace {

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

bool ParseNumber(std::string_view field, int& value) {
  if (field.empty()) return false;
  const auto* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, value);
  return ec == std::errc() && ptr == end;
}

[[noreturn]] void Malformed(std::string_view text, const char* why) {
  throw std::invalid_argument("malformed line settings \"" + std::string(text) + "\": " + why);
}

}  // namespace

LineSettings ParseSettings(std::string_view text) {
  const auto fields = SplitFields(text);
  if (fields.size() != 4) Malformed(text, "expected speed,parity,data,stop");

  LineSettings settings;
  if (!ParseNumber(fields[0], settings.baud) || settings.baud <= 0) Malformed(text, "bad speed");
  if (fields[1].size() != 1 || std::string_view("neoms").find(fields[1][0]) == std::string_view::npos)
    Malformed(text, "parity must be one of n, e, o, m, s");
  settings.parity = fields[1][0];
  if (!ParseNumber(fields[2], settings.dataBits) || settings.dataBits < 5 || settings.dataBits > 8)
    Malformed(text, "data bits must be 5 to 8");
  if (!ParseNumber(fields[3], settings.stopBits) || (settings.stopBits != 1 && settings.stopBits != 2))
    Malformed(text, "stop bits must be 1 or 2");
  return settings;
}

std::string FormatSettings(const LineSettings& settings) {
  return std::to_string(settings.baud) + ',' + settings.parity + ',' + std::to_string(settings.dataBits) + ',' +
         std::to_string(settings.stopBits);
}

}  // namespace brenmoor::link
