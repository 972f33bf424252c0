#pragma once

#include <cstdio>
#include <string>

namespace brenmoor::sim {

// A value as the model's messages write it: "$0C", "$F000".
inline std::string DollarHex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "$%0*X", digits, value);
  return text;
}

}  // namespace brenmoor::sim
