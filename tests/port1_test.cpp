// Serial port 1 is chosen when the station is built: a station built with
// another device opens that one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLockFile>
#include <QProcess>
#include <QSerialPort>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_pod.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using testing::IsEmpty;

// Whether process `pid`, running `program` (not a child still on its way
// there, with the test's own descriptors), holds `device` open.
bool HoldsOpen(qint64 pid, const std::string& program, const std::string& device) {
  const std::string process = "/proc/" + std::to_string(pid);
  std::error_code error;
  if (fs::read_symlink(process + "/exe", error) != fs::canonical(program, error)) return false;
  for (const auto& entry : fs::directory_iterator(process + "/fd", error)) {
    if (fs::read_symlink(entry.path(), error) == device) return true;
  }
  return false;
}

// The lock files Qt's serial port may have left for `port` (the path it was
// opened by, its slashes made underscores), in the folders it takes them in.
std::vector<fs::path> LockFilesOf(std::string port) {
  std::replace(port.begin(), port.end(), '/', '_');
  std::vector<fs::path> found;
  std::error_code error;
  for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                             "/var/lock/lockdev", "/run/lock"}) {
    const fs::path file = fs::path(folder) / ("LCK.." + port);
    if (fs::exists(file, error)) found.push_back(file);
  }
  return found;
}

// Whether a lock file of `port` names process `pid`. The serial port library
// writes its lock whole before it opens the device; a lock file cut short,
// by a kill while it was being written, would refuse the port for the
// library's 30 seconds before it counts as stale.
bool LockedBy(const std::string& port, qint64 pid) {
  return std::ranges::any_of(LockFilesOf(port), [pid](const fs::path& file) {
    qint64 holder = 0;
    return QLockFile(QString::fromStdString(file.string())).getLockInfo(&holder, nullptr, nullptr) && holder == pid;
  });
}

// Removes the test's port 1 link and its lock files however the test ends.
struct Port1CleanUp {
  Port1CleanUp() { Remove(); }
  ~Port1CleanUp() { Remove(); }
  Port1CleanUp(const Port1CleanUp&) = delete;
  Port1CleanUp& operator=(const Port1CleanUp&) = delete;
  static void Remove() {
    std::error_code error;
    fs::remove(OTHER_PORT1, error);
    for (const auto& file : LockFilesOf(OTHER_PORT1)) fs::remove(file, error);
  }
};

TEST(Port1, TheStationBuiltWithAnotherPortOpensThatDevice) {
  sim::SimPod pod;
  const Port1CleanUp cleanUp;
  fs::create_symlink(pod.DevicePath(), OTHER_PORT1);  // the build's port 1 leads to the pod

  QProcess station;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  station.setProcessEnvironment(environment);
  station.start(STATION, {});
  ASSERT_TRUE(station.waitForStarted(10000));
  // The station holds a pseudo-terminal open from before its port locks it
  // (the number stays its own until the lock is gone): the device held alone
  // is no port open yet, the lock naming the station is.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool held = false;
  bool locked = false;
  while (!(held && locked) && station.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline) {
    held = HoldsOpen(station.processId(), STATION, pod.DevicePath());
    locked = LockedBy(OTHER_PORT1, station.processId());
    if (!(held && locked)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string said = station.readAllStandardError().toStdString();
  EXPECT_TRUE(held) << "the station did not open " << OTHER_PORT1 << ": " << said;
  EXPECT_TRUE(locked) << "the station locks port 1 by the path it opened: " << said;
  station.kill();
  station.waitForFinished(10000);
  // Killed, the station leaves its lock file behind: the port taken once
  // more, as the next station would, clears it.
  QSerialPort next(OTHER_PORT1);
  EXPECT_TRUE(next.open(QIODevice::ReadWrite)) << next.errorString().toStdString();
  next.close();
  EXPECT_THAT(LockFilesOf(OTHER_PORT1), IsEmpty()) << "closed, the port keeps no lock file";
}

}  // namespace
}  // namespace brenmoor
