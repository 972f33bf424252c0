#include "link/open_failure.h"

#include <QSerialPort>
#include <optional>

#include "link/port_lock.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace brenmoor::link {
namespace {

constexpr char kSerialPortGroup[] = "dialout";

Status InUse(const std::optional<LockHolder>& holder) { return {"it is " + InUseBy(holder), StatusKind::Busy}; }

#ifdef Q_OS_UNIX
// The path of the port the serial port library names `name`: a name that
// is no absolute path is one under /dev ("ttyS0", "pts/3").
std::string PathOf(const QString& name) { return (name.startsWith('/') ? name : "/dev/" + name).toStdString(); }

StatusKind KindOfOpenError(int error) {
  switch (error) {
    case EBUSY:  // another program opened the device for itself alone
      return StatusKind::Busy;
    case EACCES:
      return StatusKind::Denied;
    case ENOENT:
    case ENODEV:
      return StatusKind::Missing;
    default:
      return StatusKind::Other;
  }
}

// The system's error number for opening `path` as the serial port library
// opens a port; 0 when it opens, which leaves the library's own lock file as
// what refused it.
int OpenError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// A lock file another user's program left when it ended: this user may not
// remove it, and the port stays refused until somebody who may does.
std::string LeftLockRemedy(const std::string& lockFile) {
  return "the lock file " + lockFile + " was left by a program that has ended, and this user may not remove it: " +
         "its owner or an administrator must remove it";
}

// The library reports a device held, a device denied to this user and its
// own lock file refused all as one PermissionError, and keeps the system's
// error number only in its words: the lock file and the system, asked again,
// tell them apart.
Status Refusal(const QSerialPort& port, const std::string& system) {
  if (const std::optional<LockHolder> holder = PortLockHolder(port.portName().toStdString())) return InUse(holder);
  const std::string path = PathOf(port.portName());
  switch (const StatusKind kind = KindOfOpenError(OpenError(path))) {
    case StatusKind::Busy:
      return InUse(std::nullopt);
    case StatusKind::Denied:
      return {system + " (" + PermissionRemedy(path) + ")", kind};
    case StatusKind::Other:
      if (const std::optional<std::string> left = LeftLockFile(port.portName().toStdString())) {
        return {system + " (" + LeftLockRemedy(*left) + ")", StatusKind::Denied};
      }
      return {system, kind};
    default:
      return {system, kind};
  }
}
#else
// A serial port here is refused to a user only while another program has it.
Status Refusal(const QSerialPort&, const std::string&) { return InUse(std::nullopt); }
#endif

}  // namespace

Status OpenFailure(const QSerialPort& port) {
  const std::string system = port.errorString().toStdString();
  switch (port.error()) {
    case QSerialPort::PermissionError:
      return Refusal(port, system);
    case QSerialPort::DeviceNotFoundError:
      return {system, StatusKind::Missing};
    default:
      return {system, StatusKind::Other};
  }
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
