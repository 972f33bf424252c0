#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/chip/chip.h"

namespace brenmoor::testsupport {

// The EEPROM image an S-record file describes: the bytes of its S1 records
// at their addresses in $F000-$FFFF, the rest erased ($FF). Throws on a
// malformed record, a bad checksum or a byte outside the EEPROM.
inline sim::EepromImage EepromFromSRecords(const std::string& text) {
  sim::EepromImage image;
  image.fill(0xFF);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("S1", 0) != 0) continue;
    auto byteAt = [&line](std::size_t i) {
      return static_cast<unsigned>(std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16));
    };
    const unsigned count = byteAt(0);
    if (line.size() != 4 + 2 * count || count < 3) throw std::runtime_error("malformed record " + line);
    unsigned sum = 0;
    for (std::size_t i = 0; i <= count; ++i) sum += byteAt(i);
    if ((sum & 0xFF) != 0xFF) throw std::runtime_error("bad checksum in " + line);
    const unsigned address = byteAt(1) << 8 | byteAt(2);
    for (std::size_t i = 3; i < count; ++i) {
      const unsigned at = address + static_cast<unsigned>(i) - 3;
      if (at < sim::kEepromBase || at > 0xFFFF) throw std::runtime_error("outside the EEPROM: " + line);
      image[at - sim::kEepromBase] = static_cast<std::uint8_t>(byteAt(i));
    }
  }
  return image;
}

// The EEPROM image an S-record file should leave, as Debian's srecord makes it.
inline std::vector<std::uint8_t> ImageBySrecCat(const std::string& file) {
  QTemporaryDir dir;
  const QString out = dir.filePath("image.bin");
  const int status = QProcess::execute("srec_cat", {QString::fromStdString(file), "-fill", "0xFF", "0xF000", "0x10000",
                                                    "-offset", "-0xF000", "-o", out, "-binary"});
  EXPECT_EQ(status, 0) << "srec_cat";
  std::ifstream in(out.toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace brenmoor::testsupport
