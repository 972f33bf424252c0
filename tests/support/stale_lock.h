#pragma once

#include <gtest/gtest.h>

#include <QLockFile>
#include <QString>
#include <string>

namespace brenmoor::testsupport {

// The lock file the serial port library takes for pseudo-terminal `device`.
inline std::string LockFileOf(const std::string& device) {
  const QString name = QString::fromStdString(device).mid(static_cast<qsizetype>(std::string("/dev/").size()));
  return ("/var/lock/LCK.." + QString(name).replace('/', '_')).toStdString();
}

// Clears the lock file of pseudo-terminal `device` that a process of
// another test, killed while it held an earlier terminal of that number,
// may have left: in the sticky lock folder an ordinary user may not remove
// root's file, and would be refused for it instead of for what is tested.
// Waits for a holder still running to let go.
inline void ClearStaleLock(const std::string& device) {
  QLockFile lock(QString::fromStdString(LockFileOf(device)));
  ASSERT_TRUE(lock.tryLock(30000)) << device << " is held by another process";
  lock.unlock();
}

}  // namespace brenmoor::testsupport
