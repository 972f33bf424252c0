#pragma once

#include <QFile>
#include <cstddef>
#include <string>

#include "status/status.h"

namespace brenmoor::boardtest {

// A piece of a line of the demo file: a whole line, or part of a long one.
struct LinePiece {
  std::string bytes;    // exactly as in the file, NULs and all; never a line end
  bool starts = false;  // the first piece of its line
  bool ends = false;    // the last piece of its line
};

// The demo file, read line after line and sent as it is read. A line ends
// at CR LF, a lone CR or a lone LF, none of which belongs to it; a last line
// without an end is a line too. A line of any length comes in pieces of at
// most `pieceSize` bytes, so that memory stays bounded by a piece whatever
// the file holds, even gigabytes without a line end.
class DemoFileReader {
 public:
  static constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

  explicit DemoFileReader(std::size_t pieceSize = kPieceSize);

  // Opens `path` only if it is a regular file, never blocking in the open.
  // Fails, naming the path and the reason, when it is absent, unreadable, or
  // something else than a file (a folder, a named pipe...).
  [[nodiscard]] Status Open(const std::string& path);

  // The next piece of the current line or the first of the next one. False
  // after the last line, or when the file cannot be read further: ReadStatus
  // then names the path and the system's reason.
  bool Next(LinePiece& piece);
  const Status& ReadStatus() const { return readStatus_; }

 private:
  bool Refill();

  std::size_t pieceSize_;
  QFile file_;
  std::string path_;
  Status readStatus_;
  std::string buffer_;  // read from the file and not yet handed out from at_
  std::size_t at_ = 0;
  bool inLine_ = false;   // a piece of the current line was handed out
  bool afterCr_ = false;  // a CR ended the last line: an LF next belongs to it
  bool endOfFile_ = false;
};

}  // namespace brenmoor::boardtest
