#pragma once

#include <QtGlobal>
#include <optional>
#include <string>

namespace brenmoor::link {

// A running program that holds a serial port by its lock file.
struct LockHolder {
  qint64 pid = 0;
  std::string program;  // as the lock file names it; empty when it does not
};

// The program holding the lock file the serial port library takes for
// `port`, the path a port is opened by (or its name, that path less "/dev/"):
// a port opened by a link is locked under the link's name, not the device's.
// Nothing when no running program holds it, and on systems without lock
// files.
std::optional<LockHolder> PortLockHolder(const std::string& port);

// The lock file of `port` that a program which has ended left behind (a
// killed station's): the serial port library removes such a file itself
// when this user may, so it stops only a user who may not remove it. Nothing
// when there is none, and on systems without lock files.
std::optional<std::string> LeftLockFile(const std::string& port);

// A port another program holds, in the words the station and the finder both
// use: "in use by another program", with its process id when a lock file
// gives one: "in use by another program (process 12)".
std::string InUseBy(const std::optional<LockHolder>& holder);

}  // namespace brenmoor::link
