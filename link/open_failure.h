#pragma once

#include <string>

class QSerialPort;

namespace brenmoor::link {

// Why `port` could not be opened, after its open failed, in words an operator
// or the engineer keeping the station can act on: a port held by another
// program says so, with that program's process id where its lock file gives
// one; a port the user may not open names the usual remedy. Any other
// failure is the system's own reason.
std::string OpenFailureReason(const QSerialPort& port);

}  // namespace brenmoor::link
