#pragma once

#include <QFile>
#include <memory>
#include <string>

namespace brenmoor::link {

// A file opened for reading, or why it could not be: the path and the
// system's reason, ready to be shown to the operator.
struct OpenedFile {
  std::unique_ptr<QFile> file;
  std::string error;
};

// Opens `path` for reading only if it is a regular file. A folder, a named
// pipe, a device or a socket in its place is refused, naming what it is,
// and none of them is ever opened in a way that could block: a named pipe
// without a writer would hold the open for ever, a device may have a line
// of its own behind it.
OpenedFile OpenRegularFile(const std::string& path);

}  // namespace brenmoor::link
