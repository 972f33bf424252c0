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

std::optional<LockHolder> PortLockHolder(const std::string& port) {
#ifdef Q_OS_UNIX
  const QString path = LockFilePath(QString::fromStdString(port));
  if (path.isEmpty()) return std::nullopt;
  qint64 pid = 0;
  QString host;
  QString application;
  if (!QLockFile(path).getLockInfo(&pid, &host, &application) || pid <= 0 || !ProcessRuns(pid)) return std::nullopt;
  return LockHolder{pid, application.toStdString()};
#else
  static_cast<void>(port);
  return std::nullopt;
#endif
}

std::optional<std::string> LeftLockFile(const std::string& port) {
#ifdef Q_OS_UNIX
  const QString path = LockFilePath(QString::fromStdString(port));
  qint64 pid = 0;
  if (path.isEmpty() || !QLockFile(path).getLockInfo(&pid, nullptr, nullptr) || ProcessRuns(pid)) return std::nullopt;
  return path.toStdString();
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
