// Serial port 1 is chosen when the station is built: a station built with
// another device opens that one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QSerialPort>
#include <chrono>
#include <filesystem>
#include <thread>

#include "sim/sim_pod.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;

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

TEST(Port1, TheStationBuiltWithAnotherPortOpensThatDevice) {
  sim::SimPod pod;
  fs::remove(OTHER_PORT1);
  fs::create_symlink(pod.DevicePath(), OTHER_PORT1);  // the build's port 1 leads to the pod

  QProcess station;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  station.setProcessEnvironment(environment);
  station.start(STATION, {});
  ASSERT_TRUE(station.waitForStarted(10000));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool opened = false;
  while (!opened && station.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline) {
    opened = HoldsOpen(station.processId(), STATION, pod.DevicePath());
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(opened) << "the station did not open " << OTHER_PORT1 << ": "
                      << station.readAllStandardError().toStdString();
  station.kill();
  station.waitForFinished(10000);
  // Killed, the station leaves its lock file behind: the port taken once
  // more, as the next station would, clears it.
  QSerialPort next(OTHER_PORT1);
  EXPECT_TRUE(next.open(QIODevice::ReadWrite)) << next.errorString().toStdString();
  next.close();
  fs::remove(OTHER_PORT1);
}

}  // namespace
}  // namespace brenmoor
