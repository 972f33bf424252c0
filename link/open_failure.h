#pragma once

#include <string>

#include "status/status.h"

class QSerialPort;

namespace brenmoor::link {

// Why `port` could not be opened, after its open failed: its kind, and in
// words an operator or the engineer keeping the station can act on. A port
// held by another program (Busy) says so, with that program's process id
// where its lock file gives one; a port the user may not open (Denied) names
// the usual remedy; a device that is not there is Missing. Any other failure
// is the system's own reason.
Status OpenFailure(const QSerialPort& port);

// The remedy for a user the system refuses `device` (a path): membership of
// the group that owns the device, for the station's report and the finder's
// alike: "the user must be a member of the dialout group, then log in again".
// Where the device's group cannot be told, the group Debian gives serial
// ports: dialout.
std::string PermissionRemedy(const std::string& device);

}  // namespace brenmoor::link
