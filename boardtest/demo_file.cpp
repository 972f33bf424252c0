#include "boardtest/demo_file.h"

#include "link/regular_file.h"

namespace brenmoor::boardtest {

DemoFileReader::DemoFileReader(std::size_t pieceSize) : pieceSize_(pieceSize > 0 ? pieceSize : 1) {}

bool DemoFileReader::Open(const std::string& path, std::string& report) {
  link::OpenedFile opened = link::OpenRegularFile(path);
  if (!opened.file) {
    report = opened.error;
    return false;
  }
  file_ = std::move(opened.file);
  path_ = path;
  return true;
}

bool DemoFileReader::Refill(std::string& report) {
  buffer_.resize(pieceSize_);
  const qint64 got = file_->read(buffer_.data(), static_cast<qint64>(pieceSize_));
  if (got < 0) {
    report = "Cannot read " + path_ + ": " + file_->errorString().toStdString();
    buffer_.clear();
    return false;
  }
  buffer_.resize(static_cast<std::size_t>(got));
  at_ = 0;
  endOfFile_ = got == 0;
  return true;
}

DemoFileReader::Read DemoFileReader::Next(LinePiece& piece, std::string& report) {
  piece.bytes.clear();
  piece.starts = !inLine_;
  piece.ends = false;
  for (;;) {
    if (at_ == buffer_.size()) {
      if (!Refill(report)) return Read::Error;
      if (endOfFile_) {
        if (!inLine_) return Read::End;
        inLine_ = false;  // a last line without an end
        piece.ends = true;
        return Read::Piece;
      }
    }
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
    if (end == std::string::npos) {
      at_ = buffer_.size();
      inLine_ = true;  // the line goes on in the next piece
      return Read::Piece;
    }
    afterCr_ = buffer_[end] == '\r';
    at_ = end + 1;
    inLine_ = false;
    piece.ends = true;
    return Read::Piece;
  }
}

}  // namespace brenmoor::boardtest
