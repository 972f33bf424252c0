/*
 * Cuts a file into lines, or pieces of long ones, out of a buffer that is refilled only once it is
 * used up. Next hands out bytes up to a line end or the buffer's end. What must outlast a refill,
 * whether a line is under way and whether a CR came last, is kept in members.
 */
#include "boardtest/demo_file.h"

#include "boardtest/regular_file.h"

namespace brenmoor::boardtest {

DemoFileReader::DemoFileReader(std::size_t pieceSize) : pieceSize_(pieceSize > 0 ? pieceSize : 1) {}

Status DemoFileReader::Open(const std::string& path) {
  path_ = path;
  return OpenRegularFile(path, file_);
}

bool DemoFileReader::Refill() {
  buffer_.resize(pieceSize_);
  const qint64 got = file_.read(buffer_.data(), static_cast<qint64>(pieceSize_));
  if (got < 0) {
    readStatus_ = {"Cannot read " + path_ + ": " + file_.errorString().toStdString()};
    buffer_.clear();
    return false;
  }
  buffer_.resize(static_cast<std::size_t>(got));
  at_ = 0;
  endOfFile_ = got == 0;
  return true;
}

bool DemoFileReader::Next(LinePiece& piece) {
  piece.bytes.clear();
  piece.starts = !inLine_;
  piece.ends = false;
  for (;;) {
    if (at_ == buffer_.size()) {
      if (!Refill()) return false;
      if (endOfFile_) {
        if (!inLine_) return false;
        inLine_ = false;  // a last line without an end
        piece.ends = true;
        return true;
      }
    }
    // The LF of a CR LF may be the first byte of a new buffer; skipping it can use the buffer up,
    // hence the loop.
    if (afterCr_) {
      afterCr_ = false;
      if (buffer_[at_] == '\n') {
        ++at_;
        continue;
      }
    }
    const std::size_t end = buffer_.find_first_of("\r\n", at_);
    const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
    piece.bytes.assign(buffer_, at_, stop - at_);
    // If the line end opens the next buffer, the line's last piece is empty, with ends set.
    if (end == std::string::npos) {
      at_ = buffer_.size();
      inLine_ = true;  // the line goes on in the next piece
      return true;
    }
    afterCr_ = buffer_[end] == '\r';
    at_ = end + 1;
    inLine_ = false;
    piece.ends = true;
    return true;
  }
}

}  // namespace brenmoor::boardtest
