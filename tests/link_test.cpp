// The serial link and waitfor over a real pseudo-terminal.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "link/commands.h"
#include "link/line_pacer.h"
#include "link/line_settings.h"
#include "link/pod_link.h"
#include "link/process_runs.h"
#include "link/waitfor.h"
#include "support/as_a_user.h"
#include "support/clocks.h"
#include "support/process_stats.h"
#include "support/pty_peer.h"
#include "support/run_thread.h"
#include "support/stale_lock.h"
#include "support/status_check.h"
#include "support/status_kinds.h"

namespace brenmoor {
namespace {

using testsupport::IsOk;

using link::kSeen;
using link::kTimedOut;
using link::waitfor;
using testsupport::ProcessCpuSeconds;
using namespace std::chrono_literals;

struct LinkOnPty : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(IsOk(line.Settings("38400,n,8,1")));
    ASSERT_TRUE(IsOk(line.PortOpen(true)));
  }
  testsupport::PtyPeer peer;
  link::PodLink line{peer.Path()};
  testsupport::FastClock fast{20};  // timeouts in 50 ms
};

TEST(LineSettings, ParsesTheProgramsStrings) {
  EXPECT_EQ(link::ParseSettings("38400,n,8,1"), (link::LineSettings{38400, 'n', 8, 1}));
  EXPECT_EQ(link::ParseSettings("1200,n,8,1"), (link::LineSettings{1200, 'n', 8, 1}));
  EXPECT_EQ(link::ParseSettings("9600,e,7,2"), (link::LineSettings{9600, 'e', 7, 2}));
}

TEST(LineSettings, MalformedStringIsAProgrammingError) {
  for (const char* bad : {"", "38400", "38400,n,8", "38400,n,8,1,", "fast,n,8,1", "38400,x,8,1", "38400,n,9,1",
                          "38400,n,8,3", "-1,n,8,1", "38400,N,8,1", "38400, n,8,1"}) {
    EXPECT_THROW(link::ParseSettings(bad), std::invalid_argument) << '"' << bad << '"';
  }
}

TEST(PodLink, StartsClosedAt9600n81) {
  link::PodLink line("/dev/null");
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.CurrentSettings(), (link::LineSettings{9600, 'n', 8, 1}));
  EXPECT_EQ(line.Device(), "/dev/null");
}

TEST(PodLink, OpeningAMissingDeviceNamesItAndTheReason) {
  link::PodLink line("/dev/no-such-serial-port");
  const Status status = line.PortOpen(true);
  EXPECT_FALSE(IsOk(status));
  EXPECT_NE(status.error.find("/dev/no-such-serial-port"), std::string::npos) << status.error;
  EXPECT_NE(status.error.find("No such file or directory"), std::string::npos) << status.error;
  EXPECT_EQ(status.error.find("link"), std::string::npos) << "a device, not the package's link: " << status.error;
  EXPECT_FALSE(line.IsOpen());
}

// Port 1 opened by a link: the report names the link and where it points,
// or that it points nowhere and how to make it point; a link's port is
// locked by the link's name.
TEST(PodLink, OpeningByALinkSaysWhereItLeads) {
  testsupport::PtyPeer peer;
  QTemporaryDir folder;
  const std::string port1 = folder.filePath("port1").toStdString();
  const std::string howToPoint =
      "brenmoor-ports --find-pod finds the pod's port and prints the udev rule that makes this link point to it";
  struct Case {
    std::string target;
    std::string said;  // after "Cannot open serial port " and the link
  };
  const Case cases[] = {
      {"/dev/null", " (a link to /dev/null): Inappropriate ioctl for device"},
      {folder.filePath("ttyUSB7").toStdString(), " (a link to " + folder.filePath("ttyUSB7").toStdString() +
                                                     ", which is not there: " + howToPoint +
                                                     "): No such file or directory"},
      {peer.Path(), " (a link to " + peer.Path() + "): it is in use by another program (process " +
                        std::to_string(::getpid()) + ")"},
  };
  link::PodLink holder(port1);
  for (const Case& c : cases) {
    std::filesystem::remove(port1);
    std::filesystem::create_symlink(c.target, port1);
    if (c.target == peer.Path()) {
      ASSERT_TRUE(IsOk(holder.PortOpen(true)));
    }
    link::PodLink line(port1);
    EXPECT_EQ(line.PortOpen(true).error, "Cannot open serial port " + port1 + c.said) << c.target;
  }
}

// The group that owns `device`, whose membership the report asks for.
std::string GroupOf(const std::string& device) {
  struct stat status {};
  if (::stat(device.c_str(), &status) != 0) return "?";
  const group* owners = ::getgrgid(status.st_gid);
  return owners != nullptr ? owners->gr_name : "?";
}

// What opening `device` says to an ordinary user, and its kind.
Status OpenedAsAUser(const std::string& device) {
  const QTemporaryDir folder;
  QProcess open;
  testsupport::StartAsAUser(open, folder, OPEN_LINE, {QString::fromStdString(device)});
  EXPECT_TRUE(open.waitForFinished(30000));
  return {open.readAllStandardOutput().toStdString(),
          testsupport::KindNamed(open.readAllStandardError().trimmed().toStdString())};
}

TEST(PodLink, APortInUseOrForbiddenSaysWhy) {
  testsupport::PtyPeer peer;
  const std::string opening = "Cannot open serial port " + peer.Path() + ": ";

  link::PodLink station(peer.Path());
  ASSERT_TRUE(IsOk(station.PortOpen(true)));
  link::PodLink second(peer.Path());
  EXPECT_EQ(second.PortOpen(true).error,
            opening + "it is in use by another program (process " + std::to_string(::getpid()) + ")");
  ASSERT_TRUE(IsOk(station.PortOpen(false)));
  EXPECT_TRUE(IsOk(second.PortOpen(true))) << "free again once the first closed it";
  ASSERT_TRUE(IsOk(second.PortOpen(false)));

  ASSERT_EQ(::chmod(peer.Path().c_str(), 0), 0);
  EXPECT_EQ(OpenedAsAUser(peer.Path()).error, opening + "Permission denied (the user must be a member of the " +
                                                  GroupOf(peer.Path()) + " group, then log in again)");

  ASSERT_EQ(::chmod(peer.Path().c_str(), 0666), 0);
  peer.HoldExclusively();  // a program that is no station, without a lock file
  EXPECT_EQ(OpenedAsAUser(peer.Path()).error, opening + "it is in use by another program");
}

// `device` opened as the station opens port 1, by another program while it
// lives.
class OpenElsewhere {
 public:
  explicit OpenElsewhere(const std::string& device) {
    holder_.start(OPEN_LINE, {"--hold", QString::fromStdString(device)});
    EXPECT_TRUE(holder_.waitForReadyRead(30000) && holder_.readLine() == "open\n")
        << holder_.readAllStandardOutput().toStdString();
  }
  ~OpenElsewhere() {
    holder_.closeWriteChannel();
    EXPECT_TRUE(holder_.waitForFinished(30000));
  }
  OpenElsewhere(const OpenElsewhere&) = delete;
  OpenElsewhere& operator=(const OpenElsewhere&) = delete;
  qint64 Pid() const { return holder_.processId(); }

 private:
  QProcess holder_;
};

// Each failed open has the kind its callers act on, with the words that go
// with it: a port another station holds (by its lock file), one a program
// holds for itself alone (without one), one this user may not open, nothing
// there, and a device that is no serial port.
TEST(PodLink, AFailedOpenHasItsKind) {
  testsupport::PtyPeer locked;
  testsupport::PtyPeer exclusive;
  testsupport::PtyPeer forbidden;
  const OpenElsewhere station(locked.Path());
  ASSERT_EQ(::chmod(exclusive.Path().c_str(), 0666), 0);
  exclusive.HoldExclusively();  // a program that is no station, without a lock file
  ASSERT_EQ(::chmod(forbidden.Path().c_str(), 0), 0);
  // The serial port library locks a port by its name before it opens it:
  // the other paths are this test's own, so that no other open of them can
  // hold their lock meanwhile.
  const QTemporaryDir folder;
  const std::string absent = folder.filePath("ttyUSB7").toStdString();
  const std::string nowhere = folder.filePath("port1").toStdString();
  std::filesystem::create_symlink(absent, nowhere);
  const std::string notASerialPort = folder.filePath("null").toStdString();
  std::filesystem::create_symlink("/dev/null", notASerialPort);
  struct Case {
    std::string device;
    bool asAUser;  // opened by an ordinary user, whom the system may refuse
    StatusKind kind;
    std::string reason;  // how the report ends
  };
  const Case cases[] = {
      {locked.Path(), false, StatusKind::Busy,
       ": it is in use by another program (process " + std::to_string(station.Pid()) + ")"},
      {exclusive.Path(), true, StatusKind::Busy, ": it is in use by another program"},
      {forbidden.Path(), true, StatusKind::Denied,
       ": Permission denied (the user must be a member of the " + GroupOf(forbidden.Path()) +
           " group, then log in again)"},
      {absent, false, StatusKind::Missing, ": No such file or directory"},
      {nowhere, false, StatusKind::Missing, "): No such file or directory"},
      {notASerialPort, false, StatusKind::Other, "): Inappropriate ioctl for device"},
  };
  for (const Case& c : cases) {
    if (c.asAUser && ::getuid() == 0) testsupport::ClearStaleLock(c.device);
    link::PodLink line(c.device);
    const Status opened = c.asAUser ? OpenedAsAUser(c.device) : line.PortOpen(true);
    EXPECT_EQ(opened.kind, c.kind) << opened.error;
    EXPECT_TRUE(opened.error.starts_with("Cannot open serial port " + c.device) && opened.error.ends_with(c.reason))
        << opened.error;
  }
}

// A pseudo-terminal's number goes to the next one made as soon as both its
// ends are closed. A line whose far end went first must not leave its lock
// file behind for that moment, however short: the next pseudo-terminal,
// made anywhere meanwhile, would be found locked. Here one thread closes
// such lines while another opens new ones, which would now and then get a
// number just freed.
TEST(PodLink, ALineWhoseFarEndWentFirstLeavesTheNextPseudoTerminalFree) {
  constexpr int kLines = 2000;
  std::atomic<bool> closing = true;
  std::thread closer([&] {
    for (int i = 0; i < kLines; ++i) {
      auto peer = std::make_unique<testsupport::PtyPeer>();
      link::PodLink line(peer->Path());
      if (!line.PortOpen(true).ok()) continue;
      peer.reset();  // the far end goes first
      static_cast<void>(line.PortOpen(false));
    }
    closing = false;
  });
  int opened = 0;
  int refused = 0;
  std::string firstRefusal;
  while (closing) {
    const testsupport::PtyPeer peer;
    link::PodLink line(peer.Path());
    const Status status = line.PortOpen(true);
    if (status.ok()) {
      ++opened;
    } else if (refused++ == 0) {
      firstRefusal = status.error;
    }
  }
  closer.join();
  EXPECT_GT(opened, 0);
  EXPECT_EQ(refused, 0) << "of " << opened + refused << " opened, the first (this is process " << ::getpid()
                        << "): " << firstRefusal;
}

TEST(PodLink, OpensAtTheInitialSettings) {
  testsupport::PtyPeer peer;
  link::PodLink line(peer.Path());
  ASSERT_TRUE(IsOk(line.PortOpen(true)));
  EXPECT_EQ(peer.Speed(), static_cast<speed_t>(B9600));
}

TEST_F(LinkOnPty, SettingsWhileOpenTakeEffectAtOnce) {
  EXPECT_EQ(peer.Speed(), static_cast<speed_t>(B38400));
  ASSERT_TRUE(IsOk(line.Settings("1200,n,8,1")));
  EXPECT_EQ(peer.Speed(), static_cast<speed_t>(B1200));
}

TEST_F(LinkOnPty, OutputLosesNothingOfALargeWrite) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "S1130000" + std::to_string(i % 10);  // ~180 KiB, far past the pty's buffer
  std::string received;
  std::thread reader([&] { received = peer.Receive(text.size()); });
  EXPECT_TRUE(line.Output(text));
  reader.join();
  EXPECT_EQ(received, text);
}

TEST_F(LinkOnPty, OutputAddsNoTerminator) {
  EXPECT_TRUE(line.Output("mm 28 FE"));
  EXPECT_EQ(peer.Receive(100, 100ms), "mm 28 FE");
}

TEST_F(LinkOnPty, InputTakesEverythingWaitingByteForByte) {
  const std::string bytes("a\0b\r\n\xff", 6);
  peer.Send(bytes);
  while (line.InBufferCount() < 6) line.WaitForInput(100ms);
  EXPECT_EQ(line.Input(), bytes);
  EXPECT_EQ(line.InBufferCount(), 0);
}

TEST_F(LinkOnPty, ReplyInSeveralPiecesIsMatched) {
  std::thread pod([&] {
    for (const char* piece : {"00", "A", "E 0", "5 "}) {
      std::this_thread::sleep_for(5ms);
      peer.Send(piece);
    }
  });
  EXPECT_EQ(waitfor(line, "00AE 05"), kSeen);
  pod.join();
}

TEST_F(LinkOnPty, PromptThatCameBeforeTheCallIsMatched) {
  peer.Send("S>");
  testsupport::ScriptedClock clock({0.0, 0.0, 0.0});
  EXPECT_EQ(waitfor(line, "S>", clock), kSeen);
}

TEST_F(LinkOnPty, CaseMattersButAnyOccurrenceCounts) {
  struct Case {
    const char* output;
    const char* awaited;
    std::int16_t result;
  } cases[] = {
      {"s>", "S>", kTimedOut},
      {"S>", ">", kSeen},
      {"\r\n0001 aa ", "0001 AA", kTimedOut},
      {"garbage\x01\xff 00AE 05 S>", "00AE 05", kSeen},
      {" S >", "S>", kTimedOut},
  };
  for (const Case& c : cases) {
    peer.Send(c.output);
    EXPECT_EQ(waitfor(line, c.awaited, fast), c.result) << c.output << " for " << c.awaited;
    line.Input();
  }
}

// The wait that keeps what it saw waits as the plain one does, and hands
// back the tail of what came.
TEST_F(LinkOnPty, AWaitThatKeepsWhatItSawWaitsAlike) {
  struct Case {
    std::string output;
    const char* awaited;
    std::int16_t result;
  } cases[] = {
      {"\r\n0001 AA ", "0001 55", kTimedOut},
      {"garbage\x01\xff 00AE 05", "00AE 05", kSeen},                   // the match last: all of it is read
      {std::string(500, 'x') + "\r\n0005 FE ", "0005 FF", kTimedOut},  // a flood: only the tail is kept
  };
  for (const Case& c : cases) {
    peer.Send(c.output);
    std::string seen = "left from before";
    EXPECT_EQ(waitfor(line, c.awaited, fast, seen), c.result) << c.output;
    const std::size_t tail = std::min(c.output.size(), link::kSeenTail);
    EXPECT_EQ(seen, c.output.substr(c.output.size() - tail)) << c.output;
    EXPECT_EQ(line.InBufferCount(), 0) << "everything read is dropped, as by the plain wait";
  }
  // The same passes, the same readings of the clock.
  testsupport::ScriptedClock clock({0.0, 1.0, 1.0, 1.0, 1.5});
  std::string seen;
  EXPECT_EQ(waitfor(line, "S>", clock, seen), kTimedOut);
  EXPECT_EQ(clock.Reads(), 6);
  EXPECT_EQ(seen, "");
}

TEST(ExamineEcho, TheByteIsReadFromThePodsOutput) {
  struct Case {
    const char* address;
    std::string output;
    std::optional<std::uint8_t> read;
  } cases[] = {
      {"ae", "mm ae\r\n00AE 05 ", 0x05},
      {"01", "\x02noise\r\n0001 FF ", 0xFF},
      {"30", "\r\n0030 7F", 0x7F},
      {"01", "\r\n0001 12 \r\n0001 34 ", 0x34},  // the last echo
      {"01", "\r\n0001 12 \r\n0001 3", 0x12},    // the last whole one
      {"ae", "\r\n00AE 0", std::nullopt},        // cut off
      {"ae", "\r\n006F 05 ", std::nullopt},      // another address
      {"01", "\r\n0001 aa ", std::nullopt},      // not the pod's upper-case hex
      {"01",
       std::string("\xd3\0\x91"
                   "0001 \x07\x13",
                   10),
       std::nullopt},  // noise in place of the echo
      {"01", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link::cmd::ReadExamineEcho(c.address, c.output), c.read) << c.address << " in " << c.output;
  }
  EXPECT_EQ(link::cmd::ReadExamineEcho("6f", link::cmd::ExamineEcho("6f", 0xA5)), 0xA5);
}

TEST_F(LinkOnPty, TheClockIsReadAfreshForTheResult) {
  struct Case {
    std::vector<double> readings;  // start, end of the first pass, then the result's reading
    bool textWaiting;
    std::int16_t result;
  } cases[] = {
      {{0.0, 1.5, 1.5}, true, kTimedOut},  // found, but past the second
      {{0.0, 0.9, 1.2}, true, kTimedOut},  // found within, reported after
      {{0.0, 1.0, 1.0}, true, kSeen},      // exactly one second is still within
      {{0.0, 1.0, 1.0, 1.001}, false, kTimedOut},
      {{0.0, 0.2, 0.2}, true, kSeen},
  };
  for (const Case& c : cases) {
    if (c.textWaiting) peer.Send("S>");
    testsupport::ScriptedClock clock(c.readings);
    EXPECT_EQ(waitfor(line, "S>", clock), c.result) << c.readings[1] << ", " << c.readings.back();
  }
}

TEST_F(LinkOnPty, ExactlyOneSecondDoesNotEndTheWait) {
  testsupport::ScriptedClock clock({0.0, 1.0, 1.0, 1.0, 1.5});
  EXPECT_EQ(waitfor(line, "S>", clock), kTimedOut);
  EXPECT_EQ(clock.Reads(), 6);  // the start, four passes (three at exactly 1.0), the result
}

TEST_F(LinkOnPty, TextReadButNotNeededIsGoneForTheNextCall) {
  peer.Send("\r\n00AE 05 ");
  peer.Send("\r\nS>");
  std::this_thread::sleep_for(10ms);  // both pieces are in before the first call
  EXPECT_EQ(waitfor(line, "00AE 05", fast), kSeen);
  EXPECT_EQ(waitfor(line, "S>", fast), kTimedOut);
}

TEST_F(LinkOnPty, ASilentPodGivesTwoJustAfterOneSecond) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitfor(line, ">"), kTimedOut);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(elapsed, 1.0);
  EXPECT_LT(elapsed, 3.0);
}

TEST_F(LinkOnPty, ADeadLineEndsAtTheDeadlineWithoutSpinning) {
  peer.HangUp();  // the adapter is pulled out
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitfor(line, "S>"), kTimedOut);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(elapsed, 1.0);
  EXPECT_LT(elapsed, 3.0);
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.5 * elapsed);  // a spinning loop would use all of it
  EXPECT_FALSE(line.Output("stop\r\n"));
}

// The line's device goes away while the run's thread idles between runs:
// its event loop closes the line, then sleeps; the next run's reopen fails
// with the system's reason, or works if the device is back.
TEST(PodLinkOnItsThread, ALineWhoseDeviceWentAwayIsClosedAndCostsNothing) {
  struct Case {
    const char* name;
    bool deviceStays;
  } cases[] = {{"the far end closed", false}, {"the line hung up, the device stays", true}};
  for (const Case& c : cases) {
    testsupport::PtyPeer peer;
    // The device by a name of its own, as a udev rule names an adapter: a
    // pseudo-terminal's number is soon another program's.
    QTemporaryDir folder;
    const std::string device = folder.filePath("ttyPOD").toStdString();
    ASSERT_EQ(::symlink(peer.Path().c_str(), device.c_str()), 0);
    link::PodLink line(device);
    testsupport::RunThread thread;
    ASSERT_TRUE(IsOk(thread.Call([&] { return line.PortOpen(true); }))) << c.name;
    if (!c.deviceStays) {
      peer.HangUp();  // and the adapter's name goes with it
      ::unlink(device.c_str());
    } else if (!peer.HangUpLine()) {
      GTEST_SKIP() << "hanging up a line needs administrator rights";
    }
    const auto closedBy = std::chrono::steady_clock::now() + 10s;
    while (thread.Call([&] { return line.IsOpen(); }) && std::chrono::steady_clock::now() < closedBy) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(thread.Call([&] { return line.IsOpen(); })) << c.name;

    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.05 * elapsed) << c.name << ": the thread spins";

    EXPECT_FALSE(thread.Call([&] { return line.Output("stop\r\n"); })) << c.name;
    EXPECT_EQ(thread.Call([&] { return line.InBufferCount(); }), 0) << c.name;
    EXPECT_EQ(thread.Call([&] { return waitfor(line, "S>"); }), kTimedOut) << c.name;
    const Status reopened = thread.Call([&] { return line.PortOpen(true); });
    if (c.deviceStays) {
      EXPECT_TRUE(IsOk(reopened)) << c.name;
      peer.Send("S>");
      EXPECT_EQ(thread.Call([&] { return waitfor(line, "S>"); }), kSeen) << c.name;
    } else {
      EXPECT_EQ(reopened.error, "Cannot open serial port " + device + ": No such file or directory") << c.name;
    }
    thread.Call([&] { static_cast<void>(line.PortOpen(false)); });
  }
}

TEST_F(LinkOnPty, AFloodWithoutThePromptEndsOnTime) {
  std::atomic<bool> flooding = true;
  std::atomic<bool> done = false;
  std::thread pod([&] {
    const std::string junk(4096, 'x');
    while (flooding) peer.Send(junk);
    done = true;
  });
  EXPECT_EQ(waitfor(line, "S>", fast), kTimedOut);
  flooding = false;
  while (!done) {  // the pod may be blocked on a full line: take what it sends
    line.WaitForInput(10ms);
    line.Input();
  }
  pod.join();
}

// This process runs, and so does init, which a user who is not root may not
// signal; a child that has ended and been waited for does not.
TEST(ProcessRuns, TellsARunningProcessFromAnEndedOne) {
  EXPECT_TRUE(link::ProcessRuns(QCoreApplication::applicationPid()));
  EXPECT_TRUE(link::ProcessRuns(1)) << "init runs, whether this user may signal it or not";
  QProcess child;
  child.start("true", {});
  ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
  const qint64 pid = child.processId();
  ASSERT_TRUE(child.waitForFinished()) << child.errorString().toStdString();
  EXPECT_FALSE(link::ProcessRuns(pid)) << "pid " << pid << " ended and was waited for";
}

// Each write's turn on a 1200 baud line, 12 characters (0.1 s) each, with
// every sleep ending 3 ms late: the turns stay on one schedule.
TEST(LinePacer, WritesInStepKeepOneScheduleHoweverLateTheSleepsEnd) {
  testsupport::ManualClock clock(0.003);
  link::LinePacer pacer(clock);
  std::vector<double> turns;
  for (int i = 0; i < 50; ++i) {
    pacer.BeforeWrite(12, 1200);
    turns.push_back(clock.now);
  }
  EXPECT_DOUBLE_EQ(turns[0], 0.0);  // an idle line: at once
  for (std::size_t i = 1; i < turns.size(); ++i) EXPECT_NEAR(turns[i], 0.1 * i + 0.003, 1e-9) << i;
  EXPECT_NEAR(pacer.LineFreeAt(), 5.0, 1e-9);
  EXPECT_EQ(clock.sleeps, 49);
}

// A writer that takes its turn before doing anything else (the download's
// bar) keeps the same schedule as one that writes at once.
TEST(LinePacer, TurnTakenBeforeTheWriteKeepsTheSchedule) {
  testsupport::ManualClock clock(0.003);
  link::LinePacer pacer(clock);
  for (int i = 0; i < 10; ++i) {
    pacer.AwaitTurn();
    clock.now += 0.001;  // the writer's own work between its turn and its write
    pacer.BeforeWrite(48, 38400);
  }
  EXPECT_NEAR(pacer.LineFreeAt(), 0.001 + 10 * 48 * link::kBitsPerCharacter / 38400.0,
              1e-9);  // from the first write on
}

TEST(LinePacer, AWriteAfterAnIdleSpellStartsANewSchedule) {
  testsupport::ManualClock clock;
  link::LinePacer pacer(clock);
  pacer.BeforeWrite(12, 1200);  // on the wire until 0.1
  clock.now = 0.5;              // the writer waited for a reply
  pacer.BeforeWrite(12, 1200);
  EXPECT_DOUBLE_EQ(clock.now, 0.5) << "no wait";
  EXPECT_NEAR(pacer.LineFreeAt(), 0.6, 1e-9);

  // Waiting the line out before a change of speed keeps no schedule: the
  // write a second later is booked from its own time.
  pacer.AwaitLineIdle();
  EXPECT_DOUBLE_EQ(clock.now, 0.6);
  clock.now = 1.6;
  pacer.BeforeWrite(1, 38400);
  EXPECT_NEAR(pacer.LineFreeAt(), 1.6 + 10 / 38400.0, 1e-9);
  EXPECT_EQ(clock.sleeps, 1);
}

TEST(Commands, FormsAndHexPad) {
  namespace cmd = link::cmd;
  const std::pair<std::uint16_t, const char*> pads[] = {{5, "05"},   {15, "0F"}, {16, "10"},
                                                        {170, "AA"}, {0, "00"},  {254, "FE"}};
  for (const auto& [value, text] : pads) EXPECT_EQ(cmd::HexPad(value), text) << value;
  EXPECT_EQ(cmd::MemoryWrite("28", cmd::BareHex(254)), "mm 28 FE");
  EXPECT_EQ(cmd::MemoryWrite("28", cmd::BareHex(1)), "mm 28 1");
  EXPECT_EQ(cmd::MemoryExamine("ae"), "mm ae");
  EXPECT_EQ(cmd::ExamineEcho("ae", 5), "00AE 05");
  EXPECT_EQ(cmd::ExamineEcho("6f", 0xAA), "006F AA");
  EXPECT_EQ(cmd::ExamineEcho("01", 0x10), "0001 10");
  EXPECT_EQ(cmd::ExamineEcho("30", 64), "0030 40");
  EXPECT_EQ(cmd::Line("stop"), "stop\r\n");
  EXPECT_EQ(cmd::Baud(1200), "baud 1200");
}

}  // namespace
}  // namespace brenmoor
