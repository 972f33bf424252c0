#pragma once

#include <QFile>
#include <string>

#include "status/status.h"

namespace brenmoor::boardtest {

// Opens `file` on `path` for reading, only if `path` is a regular file. A
// folder, a named pipe, a device or a socket in its place is refused, naming
// what it is, and none of them is ever opened in a way that could block: a
// named pipe without a writer would hold the open for ever, a device may have
// a line of its own behind it. A failure names the path and the reason.
Status OpenRegularFile(const std::string& path, QFile& file);

}  // namespace brenmoor::boardtest
