#include "link/open_failure.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSerialPort>
#include <optional>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace brenmoor::link {
namespace {

constexpr char kInUse[] = "it is in use by another program";

#ifdef Q_OS_UNIX
// The lock file the serial port library takes for a device: in the first of
// these folders the user may read and write, named after the device.
QString LockFilePath(const QSerialPort& port) {
  for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp"}) {
    const QFileInfo info(QString::fromLatin1(folder));
    if (info.isReadable() && info.isWritable()) {
      return QDir(info.filePath()).filePath("LCK.." + QString(port.portName()).replace('/', '_'));
    }
  }
  return {};
}

bool Running(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// The running program whose lock file holds the device, if one does.
std::optional<qint64> LockHolder(const QSerialPort& port) {
  const QString path = LockFilePath(port);
  if (path.isEmpty()) return std::nullopt;
  qint64 pid = 0;
  QString host;
  QString application;
  if (!QLockFile(path).getLockInfo(&pid, &host, &application) || pid <= 0 || !Running(pid)) return std::nullopt;
  return pid;
}

// Whether the open failed for the system's `error`, which the port reports
// only in its words.
bool Refused(const QSerialPort& port, int error) { return port.errorString() == qt_error_string(error); }
#endif

}  // namespace

std::string OpenFailureReason(const QSerialPort& port) {
  std::string system = port.errorString().toStdString();
  if (port.error() != QSerialPort::PermissionError) return system;
#ifdef Q_OS_UNIX
  if (const std::optional<qint64> holder = LockHolder(port)) {
    return std::string(kInUse) + " (process " + std::to_string(*holder) + ")";
  }
  // Another program that opened the device for itself alone.
  if (Refused(port, EBUSY)) return kInUse;
  if (Refused(port, EACCES)) {
    return system + " (the user must be a member of the dialout group, then log in again)";
  }
  return system;
#else
  // A serial port here is refused to a user only while another program has it.
  return kInUse;
#endif
}

}  // namespace brenmoor::link
