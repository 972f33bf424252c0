#include "link/port_lock.h"

#include <QFileInfo>
#include <QLockFile>
#include <QString>

#include "link/process_runs.h"

namespace brenmoor::link {
namespace {

#ifdef Q_OS_UNIX
// The lock file the serial port library takes for port `name`: in the first
// of these folders the user may read where the file is, or may create it.
QString LockFilePath(QString name) {
  if (name.startsWith("/dev/")) name = name.mid(5);
  const QString file = "/LCK.." + name.replace('/', '_');
  for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                             "/var/lock/lockdev", "/run/lock"}) {
    const QFileInfo info(QString::fromLatin1(folder));
    QString path = info.filePath() + file;
    if (info.isReadable() && (QFileInfo::exists(path) || info.isWritable())) return path;
  }
  return {};
}

#endif

}  // namespace

#ifdef Q_OS_UNIX
namespace {

// The lock file of `port` as the serial port library wrote it: its path, and
// the process and program it names. Nothing when there is none.
struct LockRead {
  QString path;
  qint64 pid = 0;
  QString application;
};

std::optional<LockRead> ReadLock(const std::string& port) {
  LockRead lock;
  lock.path = LockFilePath(QString::fromStdString(port));
  QString host;
  if (lock.path.isEmpty() || !QLockFile(lock.path).getLockInfo(&lock.pid, &host, &lock.application))
    return std::nullopt;
  return lock;
}

}  // namespace
#endif

std::optional<LockHolder> PortLockHolder(const std::string& port) {
#ifdef Q_OS_UNIX
  const std::optional<LockRead> lock = ReadLock(port);
  if (!lock || lock->pid <= 0 || !ProcessRuns(lock->pid)) return std::nullopt;
  return LockHolder{lock->pid, lock->application.toStdString()};
#else
  static_cast<void>(port);
  return std::nullopt;
#endif
}

std::optional<std::string> LeftLockFile(const std::string& port) {
#ifdef Q_OS_UNIX
  const std::optional<LockRead> lock = ReadLock(port);
  if (!lock || ProcessRuns(lock->pid)) return std::nullopt;
  return lock->path.toStdString();
#else
  static_cast<void>(port);
  return std::nullopt;
#endif
}

std::string InUseBy(const std::optional<LockHolder>& holder) {
  std::string words = "in use by another program";
  if (holder) words += " (process " + std::to_string(holder->pid) + ")";
  return words;
}

}  // namespace brenmoor::link
