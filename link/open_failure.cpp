#include "link/open_failure.h"

#include <QSerialPort>
#include <optional>

#include "link/port_lock.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace brenmoor::link {
namespace {

constexpr char kSerialPortGroup[] = "dialout";

#ifdef Q_OS_UNIX
// The path of the port the serial port library names `name`: a name that
// is no absolute path is one under /dev ("ttyS0", "pts/3").
std::string PathOf(const QString& name) { return (name.startsWith('/') ? name : "/dev/" + name).toStdString(); }

// Whether the open failed for the system's `error`, which the port reports
// only in its words.
bool Refused(const QSerialPort& port, int error) { return port.errorString() == qt_error_string(error); }
#endif

}  // namespace

std::string OpenFailureReason(const QSerialPort& port) {
  std::string system = port.errorString().toStdString();
  if (port.error() != QSerialPort::PermissionError) return system;
#ifdef Q_OS_UNIX
  if (const std::optional<LockHolder> holder = PortLockHolder(port.portName().toStdString())) {
    return "it is " + InUseBy(holder);
  }
  // Another program that opened the device for itself alone.
  if (Refused(port, EBUSY)) return "it is " + InUseBy(std::nullopt);
  if (Refused(port, EACCES)) return system + " (" + PermissionRemedy(PathOf(port.portName())) + ")";
  return system;
#else
  // A serial port here is refused to a user only while another program has it.
  return "it is " + InUseBy(std::nullopt);
#endif
}

std::string PermissionRemedy(const std::string& device) {
  std::string group = kSerialPortGroup;
#ifdef Q_OS_UNIX
  struct stat status {};
  if (::stat(device.c_str(), &status) == 0) {
    if (const ::group* owners = ::getgrgid(status.st_gid)) group = owners->gr_name;
  }
#else
  static_cast<void>(device);
#endif
  return "the user must be a member of the " + group + " group, then log in again";
}

}  // namespace brenmoor::link
