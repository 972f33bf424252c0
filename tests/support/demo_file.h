#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace brenmoor::testsupport {

// The committed demonstration program, as the station sends it.
inline const std::string& DemoFile() {
  static const std::string content = [] {
    std::ifstream in(BRENMOOR_DEMO_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return content;
}

}  // namespace brenmoor::testsupport
