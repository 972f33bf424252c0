#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenmoor::boardtest {

// The MC68HC812A4's EEPROM, where "eebase f000" puts it: 4 KiB at $F000.
inline constexpr std::uint32_t kEepromBase = 0xF000;
inline constexpr std::uint32_t kEepromSize = 4096;

// A run of consecutive EEPROM addresses that the file fills.
struct EepromSpan {
  std::uint16_t address = 0;
  std::vector<std::uint8_t> bytes;
};

// What the demo file's S-records put into the EEPROM, gathered from its lines
// as they are sent. Only well-formed data records (S1, S2, S3 with a right
// checksum) count, since the pod programs no other; of a byte given twice the
// later one counts. Bytes outside the EEPROM are not the EEPROM's. Its memory
// is the EEPROM's size and one record, whatever the file holds.
class EepromImage {
 public:
  // A piece of a line of the file; `ends` on its last piece.
  void TakePiece(std::string_view piece, bool starts, bool ends);

  // The filled addresses in order, one span for each run without a gap.
  std::vector<EepromSpan> Spans() const;
  int Bytes() const;

 private:
  void TakeRecord(std::string_view record);

  std::array<std::optional<std::uint8_t>, kEepromSize> cells_{};
  std::string line_;
  bool overlong_ = false;  // the line is longer than any record: not one
};

}  // namespace brenmoor::boardtest
