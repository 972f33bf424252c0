// brenmoor-ports as an engineer runs it: --find-pod on pseudo-terminals given
// by path (the simulated pod, a silent device, a port another program holds
// and one this user may not open), and its plain listing of the system's
// ports, with the machine's own kept out of reach. The finder here is built
// with a port 1 of the test's own, so it never looks at the machine's: a link
// /tmp/brenmoor-ports-port1-<id>, one for each build folder, outside it so
// that the ordinary user the finder runs as may reach it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/open_failure.h"
#include "link/pod_link.h"
#include "link/port_lock.h"
#include "ports/serial_ports.h"
#include "sim/sim_pod.h"
#include "support/as_a_user.h"
#include "support/pty_peer.h"
#include "support/stale_lock.h"
#include "support/status_check.h"

namespace brenmoor {
namespace {

using testsupport::IsOk;

namespace fs = std::filesystem;
using testing::HasSubstr;

struct Ran {
  int status = -1;
  std::string out;
};

// Runs the finder with `args` as an ordinary user.
Ran RunFinder(const QStringList& args) {
  const QTemporaryDir folder;
  QProcess finder;
  finder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  testsupport::StartAsAUser(finder, folder, FINDER, args);
  EXPECT_TRUE(finder.waitForFinished(60000));
  return {finder.exitStatus() == QProcess::NormalExit ? finder.exitCode() : -1,
          finder.readAllStandardOutput().toStdString()};
}

// Whether `rules` is a rule file udev would load.
bool UdevLoads(const std::string& rules) {
  QTemporaryDir folder;
  const std::string file = folder.filePath("61-test.rules").toStdString();
  std::ofstream(file) << rules << "\n";
  QProcess check;
  check.setProcessChannelMode(QProcess::ForwardedChannels);
  check.start(CHECK_UDEV_RULES, {QString::fromStdString(file)});
  return check.waitForFinished(30000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

// The rule line in the finder's advice, between its echo and its tee.
std::string PrintedRule(const std::string& out) {
  const auto start = out.find("echo '");
  const auto end = out.find("' | sudo tee /etc/udev/rules.d/61-brenmoor-bench.rules\n");
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  return out.substr(start + 6, end - start - 6);
}

// Opens `device` to the finder's user, with no lock file an earlier test
// left on its number.
void OpenToAll(const std::string& device) {
  testsupport::ClearStaleLock(device);
  ASSERT_EQ(::chmod(device.c_str(), 0666), 0) << device;
}

// The finder's port 1 for one test: cleared first of what an earlier run
// of this user left there (a killed test leaves its link in /tmp), and
// cleared again however the test ends.
class Port1Place {
 public:
  Port1Place() { Clear(); }
  ~Port1Place() { Clear(); }
  Port1Place(const Port1Place&) = delete;
  Port1Place& operator=(const Port1Place&) = delete;

 private:
  static void Clear() {
    struct stat info {};
    if (::lstat(PORT1, &info) != 0) return;
    if (info.st_uid != ::getuid()) {
      ADD_FAILURE() << PORT1 << " belongs to user " << info.st_uid << ", not to this one: it must be removed";
      return;
    }
    std::error_code error;
    if (!fs::remove(PORT1, error)) ADD_FAILURE() << "cannot remove " << PORT1 << ": " << error.message();
  }
};

// Port 1 of the finder under test leads to `device` while it lives.
class Port1Link : Port1Place {
 public:
  explicit Port1Link(const std::string& device) { fs::create_symlink(device, PORT1); }
};

TEST(FindPod, AnswersOnlyFromFreePortsAndSendsTheHeldAndForbiddenNothing) {
  sim::SimPod pod;
  testsupport::PtyPeer silent;
  testsupport::PtyPeer held;
  testsupport::PtyPeer forbidden;
  for (const std::string& device : {pod.DevicePath(), silent.Path(), held.Path()}) OpenToAll(device);
  ASSERT_EQ(::chmod(forbidden.Path().c_str(), 0), 0);
  // The station holds its port 1, opened by the link, so locked by the link's name.
  const Port1Link port1(held.Path());
  link::PodLink station(PORT1);
  ASSERT_TRUE(IsOk(station.PortOpen(true)));

  const Ran ran =
      RunFinder({"--find-pod", QString::fromStdString(pod.DevicePath()), QString::fromStdString(silent.Path()),
                 QString::fromStdString(held.Path()), QString::fromStdString(forbidden.Path())});

  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_THAT(ran.out, HasSubstr(pod.DevicePath() + ": the pod answered\n"));
  EXPECT_THAT(ran.out, HasSubstr(silent.Path() + ": no answer within a second\n"));
  // Worded as the station words a port in use, and a port it may not open.
  EXPECT_THAT(ran.out, HasSubstr(held.Path() + ": not probed, in use by another program (process " +
                                 std::to_string(::getpid()) + "), which opened it as " + PORT1 + "\n"));
  EXPECT_THAT(ran.out, HasSubstr(forbidden.Path() + ": not probed, this user may not open it (Permission denied: " +
                                 link::PermissionRemedy(forbidden.Path()) + ")\n"));
  EXPECT_THAT(ran.out, HasSubstr("To make " + pod.DevicePath() + " port 1 (" PORT1 "), add this udev rule"));
  EXPECT_EQ(ran.out.find("To make " + silent.Path()), std::string::npos) << ran.out;

  const std::vector<sim::Received> toPod = pod.Transcript();
  ASSERT_EQ(toPod.size(), 1u);
  EXPECT_EQ(toPod[0].text, "\r\n");
  EXPECT_EQ(toPod[0].baud, 38400);
  EXPECT_EQ(silent.Receive(3, std::chrono::milliseconds(0)), "\r\n");
  EXPECT_EQ(held.Receive(1, std::chrono::milliseconds(0)), "") << "a held port got a byte";
  EXPECT_EQ(forbidden.Receive(1, std::chrono::milliseconds(0)), "") << "a forbidden port got a byte";

  const std::string rule = PrintedRule(ran.out);
  EXPECT_THAT(rule, HasSubstr("OPTIONS+=\"link_priority=10\""));
  EXPECT_TRUE(UdevLoads(rule)) << rule;
}

TEST(FindPod, NoPromptAtTheEndIsNoPodAndStatusOne) {
  testsupport::PtyPeer silent;
  testsupport::PtyPeer talker;
  talker.Send("S> login: ");  // waiting for whoever opens it: a prompt, but not at the end
  for (const std::string& device : {silent.Path(), talker.Path()}) OpenToAll(device);
  const Ran ran =
      RunFinder({"--find-pod", QString::fromStdString(silent.Path()), QString::fromStdString(talker.Path())});
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_THAT(ran.out, HasSubstr(talker.Path() + ": no pod's prompt in the answer\n"));
  EXPECT_THAT(ran.out, HasSubstr("No pod answered.\n"));
  EXPECT_EQ(ran.out.find("udev"), std::string::npos) << ran.out;
}

TEST(FindPod, AStoppedPodsPromptCountsAndPort1IsSaidToBeSo) {
  sim::SimPod pod({.startStopped = true});
  OpenToAll(pod.DevicePath());
  const Port1Link port1(pod.DevicePath());
  const Ran ran = RunFinder({"--find-pod", QString::fromStdString(pod.DevicePath())});
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_THAT(ran.out, HasSubstr(pod.DevicePath() + ": the pod answered\n"));
  EXPECT_THAT(ran.out, HasSubstr(pod.DevicePath() + " is port 1 (" PORT1 ") already.\n"));
}

// A lock file left by another user's program that has ended stops this user,
// and says what must be done.
TEST(FindPod, ALockFileLeftByAnotherUserIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a lock file of another user's: run as root";
  testsupport::PtyPeer left;
  OpenToAll(left.Path());
  const std::string lockFile = testsupport::LockFileOf(left.Path());
  QProcess ended;
  ended.start("true", {});
  ASSERT_TRUE(ended.waitForStarted(10000));
  const qint64 endedPid = ended.processId();
  ASSERT_TRUE(ended.waitForFinished(10000));
  // As the serial port library writes it, by a station of this machine that has ended.
  std::ofstream(lockFile) << endedPid << "\nbrenmoor\n"
                          << QSysInfo::machineHostName().toStdString() << "\n"
                          << QSysInfo::machineUniqueId().toStdString() << "\n"
                          << QSysInfo::bootUniqueId().toStdString() << "\n";
  ASSERT_EQ(link::LeftLockFile(left.Path()), lockFile);
  const Ran ran = RunFinder({"--find-pod", QString::fromStdString(left.Path())});
  fs::remove(lockFile);
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_THAT(ran.out, HasSubstr(left.Path() + ": not probed, "));
  EXPECT_THAT(ran.out, HasSubstr("(the lock file " + lockFile +
                                 " was left by a program that has ended, and this user may not remove it: its owner "
                                 "or an administrator must remove it)\n"));
  EXPECT_EQ(left.Receive(1, std::chrono::milliseconds(0)), "") << "a port locked by another got a byte";
}

// A finder built for a device of its own, not a link, says how to build for the pod's.
TEST(FindPod, APort1ThatIsADeviceItselfIsTheBuildsChoice) {
  sim::SimPod pod;
  OpenToAll(pod.DevicePath());
  const Port1Place port1;
  std::ofstream(PORT1).put('\n');
  const Ran ran = RunFinder({"--find-pod", QString::fromStdString(pod.DevicePath())});
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_THAT(ran.out, HasSubstr("Port 1 of this build is the device " PORT1 " itself, not a link: a station built "
                                 "with -DBRENMOOR_PORT1=" +
                                 pod.DevicePath() + " opens " + pod.DevicePath() + ".\n"));
  EXPECT_EQ(ran.out.find("udev"), std::string::npos) << ran.out;
}

// The rule picks the adapter by what is stable about it: its USB ids and
// serial number, else its by-id name, else the kernel's name.
TEST(Port1Rule, NamesTheAdapterByWhatStaysTheSame) {
  struct Case {
    ports::SerialPort port;
    const char* rule;
  };
  const Case cases[] = {
      {{.device = "/dev/ttyUSB0", .serialNumber = "A10K1234", .vendorId = 0x0403, .productId = 0x6001},
       R"(SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", ATTRS{serial}=="A10K1234", )"
       R"(SYMLINK+="brenmoor-port1", OPTIONS+="link_priority=10")"},
      {{.device = "/dev/ttyUSB1",
        .serialNumber = "has \"quotes\"",
        .vendorId = 0x067b,
        .productId = 0x2303,
        .byId = "/dev/serial/by-id/usb-Maker_USB_Serial-if00-port0"},
       R"(SUBSYSTEM=="tty", SYMLINK=="serial/by-id/usb-Maker_USB_Serial-if00-port0", )"
       R"(SYMLINK+="brenmoor-port1", OPTIONS+="link_priority=10")"},
      {{.device = "/dev/ttyS1"},
       R"(SUBSYSTEM=="tty", KERNEL=="ttyS1", SYMLINK+="brenmoor-port1", OPTIONS+="link_priority=10")"},
  };
  for (const Case& c : cases) {
    const std::string rule = ports::Port1UdevRule(c.port, "/dev/brenmoor-port1");
    EXPECT_EQ(rule, c.rule) << c.port.device;
    EXPECT_TRUE(UdevLoads(rule)) << rule;
  }
}

TEST(FindPod, DevicesOnlyWithTheOption) {
  testsupport::PtyPeer peer;
  const Ran ran = RunFinder({QString::fromStdString(peer.Path())});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(peer.Receive(1, std::chrono::milliseconds(0)), "");
}

// Without the option the finder lists the system's ports, port 1 marked,
// and sends nothing. The listing opens the machine's 8250 ports for a
// moment, so it runs in a mount namespace of its own where /dev/ttyS0 is a
// pseudo-terminal, any other ttyS is /dev/null and the lock files are its
// own; the finder runs only if every mount was made.
TEST(ListPorts, ListsTheSystemsPortsWithPort1MarkedAndSendsNothing) {
  if (!fs::exists("/sys/class/tty/ttyS0") || !fs::exists("/dev/ttyS0")) GTEST_SKIP() << "no ttyS0 here";
  testsupport::PtyPeer ttyS0;
  const Port1Link port1("/dev/ttyS0");
  QStringList args = {"--mount", "--propagation", "private"};
  if (::getuid() != 0) args << "--map-root-user";
  args << "sh"
       << "-c"
       << R"(mount -t tmpfs tmpfs /var/lock && mount --bind "$1" /dev/ttyS0 &&
             for t in /dev/ttyS[1-9]*; do [ ! -e "$t" ] || mount --bind /dev/null "$t" || exit 1; done && exec "$2")"
       << "sh" << QString::fromStdString(ttyS0.Path()) << FINDER;
  QProcess finder;
  finder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  finder.start("unshare", args);
  ASSERT_TRUE(finder.waitForFinished(60000));
  const std::string out = finder.readAllStandardOutput().toStdString();
  EXPECT_EQ(finder.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(finder.exitCode(), 0) << out;
  EXPECT_THAT(out, HasSubstr("/dev/ttyS0: port 1 now (" PORT1 ")\n  free\n"));
  EXPECT_EQ(ttyS0.Receive(1, std::chrono::milliseconds(0)), "") << "the listing sent a byte";
}

}  // namespace
}  // namespace brenmoor
