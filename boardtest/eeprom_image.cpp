/*
 * Builds a picture of the EEPROM from S-record lines that arrive in pieces. TakePiece joins the
 * pieces of a line, and at its end TakeRecord checks the record and stores its data in one cell
 * per address. Cells that no record filled stay empty, and Spans splits its runs at them.
 */
#include "boardtest/eeprom_image.h"

#include <algorithm>

namespace brenmoor::boardtest {
namespace {

// "S" and its type, a count of 255 bytes and their two digits each.
constexpr std::size_t kLongestRecord = 4 + 2 * 255;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The record's bytes after its type (count, address, data, checksum); none
// when a digit is not one or the count does not fit the line.
std::optional<std::vector<std::uint8_t>> RecordBytes(std::string_view record) {
  if (record.size() < 4 || record.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = 2; at < record.size(); at += 2) {
    const int high = HexDigit(record[at]);
    const int low = HexDigit(record[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  // The count covers what follows it: S9030000FC gives 03 00 00 FC, four bytes for a count of 3.
  if (bytes.size() != std::size_t{bytes[0]} + 1) return std::nullopt;
  return bytes;
}

std::size_t AddressSize(char type) {
  switch (type) {
    case '1':
      return 2;
    case '2':
      return 3;
    case '3':
      return 4;
    default:
      return 0;  // not a data record
  }
}

}  // namespace

void EepromImage::TakePiece(std::string_view piece, bool starts, bool ends) {
  if (starts) {
    line_.clear();
    overlong_ = false;
  }
  // Once a line is overlong its later pieces are dropped too, or its tail could pass for a record.
  if (!overlong_ && line_.size() + piece.size() <= kLongestRecord) {
    line_ += piece;
  } else {
    overlong_ = true;
    line_.clear();
  }
  if (ends && !overlong_) TakeRecord(line_);
}

void EepromImage::TakeRecord(std::string_view record) {
  if (record.size() < 2 || record[0] != 'S') return;
  const std::size_t addressSize = AddressSize(record[1]);
  if (addressSize == 0) return;
  const auto bytes = RecordBytes(record);
  // The least a data record holds: count, address and checksum.
  if (!bytes || bytes->size() < 2 + addressSize) return;
  unsigned sum = 0;
  for (const std::uint8_t byte : *bytes) sum += byte;
  // The checksum is the complement of the other bytes' sum: in S104F00041CA, 04+F0+00+41+CA is
  // 1FF, whose low byte is FF.
  if ((sum & 0xFF) != 0xFF) return;
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < addressSize; ++i) address = (address << 8) | (*bytes)[1 + i];
  // Stops before the checksum, the last byte.
  for (std::size_t i = 1 + addressSize; i + 1 < bytes->size(); ++i, ++address) {
    // Compared at full width, so an S2 address such as 1F000 is left out, not folded onto F000.
    if (address >= kEepromBase && address < kEepromBase + kEepromSize) cells_[address - kEepromBase] = (*bytes)[i];
  }
}

std::vector<EepromSpan> EepromImage::Spans() const {
  std::vector<EepromSpan> spans;
  bool inSpan = false;
  for (std::uint32_t cell = 0; cell < kEepromSize; ++cell) {
    if (!cells_[cell]) {
      inSpan = false;
      continue;
    }
    if (!inSpan) spans.push_back({static_cast<std::uint16_t>(kEepromBase + cell), {}});
    spans.back().bytes.push_back(*cells_[cell]);
    inSpan = true;
  }
  return spans;
}

int EepromImage::Bytes() const {
  return static_cast<int>(
      std::count_if(cells_.begin(), cells_.end(), [](const auto& cell) { return cell.has_value(); }));
}

}  // namespace brenmoor::boardtest
