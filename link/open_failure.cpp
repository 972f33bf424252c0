#include "link/open_failure.h"

#include <QSerialPort>
#include <optional>

#include "link/port_lock.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#endif

namespace brenmoor::link {
namespace {

constexpr char kInUse[] = "it is in use by another program";

#ifdef Q_OS_UNIX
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
    return std::string(kInUse) + " (process " + std::to_string(holder->pid) + ")";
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
