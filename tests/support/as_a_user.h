#pragma once

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace brenmoor::testsupport {

// Starts `program` with `arguments` as an ordinary user: this process's own,
// or nobody when the tests run as root, who may open anything. Nobody may be
// unable to enter the checkout, so it runs a copy of the program from
// `folder`, a folder of its own, and without the thread sanitizer's
// suppressions file, which it could not read either.
inline void StartAsAUser(QProcess& process, const QTemporaryDir& folder, const QString& program,
                         const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  process.setWorkingDirectory(folder.path());
  if (::geteuid() != 0) {
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return;
  }
  const QString copy = folder.filePath(QFileInfo(program).fileName());
  QFile::remove(copy);
  QFile::copy(program, copy);
  QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ExeOther);
  environment.insert("TSAN_OPTIONS", "halt_on_error=1");
  process.setProcessEnvironment(environment);
  process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", copy} + arguments);
}

}  // namespace brenmoor::testsupport
