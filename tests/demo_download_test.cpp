// The demo download at 1200 baud into the simulated EEPROM.
#include "boardtest/demo_download.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "boardtest/demo_file.h"
#include "support/demo_file.h"
#include "support/eeprom_image.h"
#include "support/station.h"

namespace brenmoor {
namespace {

using ::testing::HasSubstr;
using testsupport::ImageBySrecCat;
using testsupport::Station;
using testsupport::Ticked;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const std::string& kDemo = testsupport::DemoFile();

std::string WithoutLineEnds(std::string text) {
  std::erase(text, '\r');
  std::erase(text, '\n');
  return text;
}

TEST(DemoDownload, PassedRunLoadsOurDemoByteForByteAt1200Baud) {
  Station station({}, {true, true, true});
  station.WriteDemoFile(kDemo);
  EXPECT_EQ(station.Run().end, boardtest::RunEnd::Finished);

  EXPECT_EQ(station.pod.Eeprom(), ImageBySrecCat(BRENMOOR_DEMO_FILE));
  const sim::LoadReport load = station.pod.Load();
  EXPECT_TRUE(load.ended);
  EXPECT_EQ(load.records, boardtest::kDemoFileSteps);
  EXPECT_EQ(load.badChecksums, 0);
  EXPECT_EQ(load.outsideEeprom, 0);
  EXPECT_EQ(load.beforeErase, 0);
  EXPECT_EQ(load.strayCharacters, 0);  // back to back, no line ends

  EXPECT_EQ(station.pod.WrongSpeedCharacters(), 0u);
  EXPECT_THAT(station.ReceivedAt(1200), HasSubstr(WithoutLineEnds(kDemo)));
  EXPECT_EQ(station.pod.LineSpeed(), 38400);
  EXPECT_EQ(station.line.CurrentSettings().baud, 38400);

  std::string types;
  for (const auto& type : load.types) types += type + "\r\n";
  EXPECT_TRUE(station.view.log.ends_with("BOARD PASSED\r\n" + types)) << station.view.log;
  EXPECT_EQ(load.types.front(), "S0");
  EXPECT_EQ(load.types.back(), "S9");
  EXPECT_EQ(station.view.progressMax, 262);
  EXPECT_EQ(station.view.progress, 262);
  EXPECT_EQ(station.view.messages.back(),
            (testsupport::Message{"Demo & Boot loaded", boardtest::Icon::Information, boardtest::Title::Brenmoor}));
}

// The pod takes characters off the line at 1200 baud, as from a UART, and
// the program writes the file through the real link (about 28 s).
TEST(DemoDownload, AtTheLinesSpeedTheBarFollowsTheRecordsThePodTakes) {
  Station station({.readLineSpeed = true}, {true, false, false});
  station.WriteDemoFile(kDemo);
  EXPECT_EQ(station.Run().end, boardtest::RunEnd::Finished);

  const auto taken = station.pod.RecordsTakenAt();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(boardtest::kDemoFileSteps));
  const auto& steps = station.view.progressTimes;
  ASSERT_EQ(steps.back().value, boardtest::kDemoFileSteps);  // no port pairs ticked: the bar is the download's alone
  for (std::size_t k = 1; k <= taken.size(); ++k) {
    // The bar when record k had been taken whole: k, or k + 1 once the next
    // record is on its way.
    int bar = 0;
    for (const auto& step : steps) {
      if (step.at <= taken[k - 1]) bar = step.value;
    }
    EXPECT_GE(bar, static_cast<int>(k)) << "record " << k;
    EXPECT_LE(bar, static_cast<int>(k) + 1) << "record " << k;
  }

  EXPECT_EQ(station.pod.Eeprom(), ImageBySrecCat(BRENMOOR_DEMO_FILE));
  EXPECT_TRUE(station.pod.Load().ended);
  EXPECT_EQ(station.pod.Load().strayCharacters, 0);
  EXPECT_EQ(station.pod.WrongSpeedCharacters(), 0u);
  EXPECT_THAT(station.ReceivedAt(1200), HasSubstr(WithoutLineEnds(kDemo)));

  // The wait after the records saw the pod's "S>" that follows the end
  // record: "baud 38400" came at once, not after a second's timeout.
  const auto commands = station.CommandTexts();
  const auto commandTimes = station.pod.CommandsTakenAt();
  ASSERT_EQ(commands.size(), commandTimes.size());
  const auto baud = std::find(commands.begin(), commands.end(), "baud 38400");
  ASSERT_NE(baud, commands.end());
  const auto afterEnd = commandTimes[static_cast<std::size_t>(baud - commands.begin())] - taken.back();
  EXPECT_GT(afterEnd, std::chrono::seconds(0));
  EXPECT_LT(afterEnd, std::chrono::milliseconds(500));
}

TEST(DemoDownload, CommandsAroundTheRecords) {
  Station station({}, {true, false, false});
  station.WriteDemoFile(kDemo);
  station.Run();
  std::vector<std::string> commands;
  for (const auto& command : station.pod.Commands())
    commands.push_back(command.text + "@" + std::to_string(command.baud));
  EXPECT_THAT(commands, ::testing::ElementsAre("@38400", "stop@38400", "device 812a4@38400", "reset@38400",
                                               "baud 1200@38400", "@1200", "eebase f000@1200", "mm f1 00@1200",
                                               "bulk@1200", "load@1200", "baud 38400@1200", "@38400"));
}

std::string Lines(int count, const std::string& end) {
  std::string text = "S00600004844521B" + end;
  for (int i = 1; i < count - 1; ++i) text += "S104F000010A" + end;
  return text + "S9030000FC" + end;
}

TEST(DemoDownload, TheBarCountsOneStepPerLine) {
  struct Case {
    int lines;
    std::int16_t progress;
  } cases[] = {{boardtest::kDemoFileSteps, boardtest::kDemoFileSteps},
               {boardtest::kDemoFileSteps + 23, boardtest::kDemoFileSteps},
               {100, 100},
               {3, 3}};
  for (const Case& c : cases) {
    Station station({}, {true, false, false});
    station.WriteDemoFile(Lines(c.lines, "\r\n"));
    station.Run();
    EXPECT_EQ(station.view.progressMax, boardtest::kDemoFileSteps);
    EXPECT_EQ(station.view.progress, c.progress) << c.lines << " lines";
    EXPECT_EQ(station.pod.Load().records, c.lines) << "every record still sent";
    EXPECT_EQ(station.view.messages.back().text, "Demo & Boot loaded");
  }
}

TEST(DemoDownload, EmptyFileSendsNothingAndStillEndsLoaded) {
  Station station({}, {true, false, false});
  station.WriteDemoFile("");
  EXPECT_EQ(station.Run().end, boardtest::RunEnd::Finished);
  EXPECT_EQ(station.view.progress, 0);
  EXPECT_TRUE(station.view.log.ends_with("BOARD PASSED\r\n"));
  EXPECT_TRUE(station.pod.Load().types.empty());
  EXPECT_EQ(station.view.messages.back().text, "Demo & Boot loaded");
  EXPECT_EQ(station.pod.LineSpeed(), 38400);
}

TEST(DemoDownload, AnyLineEndGivesTheSameRecords) {
  const std::string records[] = {"S00600004844521B", "", "S107F00001020304FE", "S9030000FC"};
  for (const std::string end : {"\r\n", "\r", "\n"}) {
    for (const bool lastEnded : {true, false}) {
      std::string file;
      for (const auto& record : records) file += record + end;
      if (!lastEnded) file.resize(file.size() - end.size());
      Station station({}, {true, false, false});
      station.WriteDemoFile(file);
      station.Run();
      const std::string label = (end == "\r\n" ? "CR LF"
                                 : end == "\r" ? "CR"
                                               : "LF") +
                                std::string(lastEnded ? "" : ", last unended");
      EXPECT_EQ(station.pod.Load().types, (std::vector<std::string>{"S0", "S1", "S9"})) << label;
      EXPECT_EQ(station.pod.Eeprom()[0], 0x01) << label;
      EXPECT_TRUE(station.view.log.ends_with("BOARD PASSED\r\nS0\r\n\r\nS1\r\nS9\r\n"))
          << label;  // the empty line logged empty
      EXPECT_EQ(station.view.progress, 4) << label;
    }
  }
}

// The lines the reader makes of `content`, read in pieces of `pieceSize`,
// each line's pieces joined, every piece checked for where it stands.
std::vector<std::string> ReadLines(const std::string& content, std::size_t pieceSize) {
  QTemporaryDir folder;
  const std::string path = folder.filePath("lines").toStdString();
  std::ofstream(path, std::ios::binary) << content;
  boardtest::DemoFileReader reader(pieceSize);
  const Status opened = reader.Open(path);
  EXPECT_TRUE(opened.ok()) << opened.error;
  std::vector<std::string> lines;
  bool inLine = false;
  boardtest::LinePiece piece;
  while (reader.Next(piece)) {
    EXPECT_EQ(piece.starts, !inLine);
    EXPECT_LE(piece.bytes.size(), pieceSize);
    if (piece.starts) lines.emplace_back();
    lines.back() += piece.bytes;
    inLine = !piece.ends;
  }
  EXPECT_FALSE(inLine) << "the last line ended";
  EXPECT_TRUE(reader.ReadStatus().ok()) << reader.ReadStatus().error;
  return lines;
}

TEST(DemoDownload, LinesKeepTheirBytesExactlyWhateverThePieces) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\r\nb\r\r", {"a", "", "b", ""}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
      {"", {}},
      {"\n", {""}},
      {"S00600004844521B\r\nS9030000FC", {"S00600004844521B", "S9030000FC"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t pieceSize : {1, 2, 3, 7, 64 * 1024}) {  // line ends split across pieces, or not
      EXPECT_EQ(ReadLines(c.content, pieceSize), c.lines) << '"' << c.content << "\" in pieces of " << pieceSize;
    }
  }
}

TEST(DemoDownload, FilePathJoinsWithOneSeparator) {
  EXPECT_EQ(boardtest::DemoFilePath("/opt/brenmoor"), "/opt/brenmoor/812demoBoot.S19");
  EXPECT_EQ(boardtest::DemoFilePath("/opt/brenmoor/"), "/opt/brenmoor/812demoBoot.S19");
}

// Anything but a readable regular file in the demo file's place: the
// platform's report naming the path and what is there, nothing sent after
// "load", and a run that returns (a named pipe without a writer would hold
// an ordinary open for ever).
TEST(DemoDownload, NoFileOrNotAFileIsThePlatformsReport) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> prepare;
    const char* reason;
  } cases[] = {
      {"absent", [](const std::string&) {}, "No such file or directory"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "it is a folder"},
      {"a named pipe without a writer", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "it is a named pipe (FIFO)"},
      {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "it is a device"},
      {"a link to /dev/urandom", [](const std::string& path) { std::filesystem::create_symlink("/dev/urandom", path); },
       "it is a device"},
      {"a socket",
       [](const std::string& path) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(path.size(), sizeof address.sun_path);
         path.copy(address.sun_path, path.size());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);  // the socket's name stays
       },
       "it is a socket"},
  };
  for (const Case& c : cases) {
    Station station({}, {true, false, false});
    const std::string path = boardtest::DemoFilePath(station.folder.path().toStdString());
    c.prepare(path);
    // Should the open block, the watch lets it go on, by opening the pipe's
    // other end, and the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    std::thread watch([&] {
      std::unique_lock lock(mutex);
      if (done.wait_for(lock, std::chrono::seconds(60), [&] { return returned; })) return;
      ADD_FAILURE() << c.name << ": the run blocked";
      ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    });
    const boardtest::RunOutcome outcome = station.Run();
    {
      std::lock_guard lock(mutex);
      returned = true;
    }
    done.notify_all();
    watch.join();
    EXPECT_EQ(outcome.end, boardtest::RunEnd::PlatformFailure) << c.name;
    EXPECT_EQ(outcome.verdict, boardtest::Verdict::BoardPassed) << c.name << ": judged before the download";
    EXPECT_EQ(outcome.failure.rfind("Cannot open " + path + ": ", 0), 0u) << c.name << ": " << outcome.failure;
    EXPECT_THAT(outcome.failure, HasSubstr(c.reason)) << c.name;
    EXPECT_EQ(station.view.messages.back(),
              (testsupport::Message{outcome.failure, boardtest::Icon::Critical, boardtest::Title::Brenmoor}));
    EXPECT_EQ(station.view.calls.back(), "EndProgram");
    station.AwaitPodTookAll();
    std::string received;
    for (const auto& piece : station.pod.Transcript()) received += piece.text;
    EXPECT_TRUE(received.ends_with("load\r\n\r")) << c.name << ": something sent after \"load\"";
  }
}

TEST(DemoDownload, FileWithoutReadPermissionIsThePlatformsReport) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  Station station({}, {true, false, false});
  station.WriteDemoFile(kDemo);
  const std::string path = boardtest::DemoFilePath(station.folder.path().toStdString());
  std::filesystem::permissions(path, std::filesystem::perms::none);
  const boardtest::RunOutcome outcome = station.Run();
  EXPECT_EQ(outcome.end, boardtest::RunEnd::PlatformFailure);
  EXPECT_THAT(outcome.failure, HasSubstr("Permission denied"));
}

// Under strace: before each change of speed on the open line, the drain
// (ioctl TCSBRK) stands after the last write.
TEST(DemoDownload, DrainPrecedesEveryChangeOfSpeed) {
  QTemporaryDir dir;
  const QString trace = dir.filePath("trace.txt");
  QProcess strace;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");  // the leak checker cannot work under ptrace
  strace.setProcessEnvironment(environment);
  strace.setProcessChannelMode(QProcess::ForwardedChannels);
  strace.start("strace", {"-f", "-e", "trace=openat,write,ioctl", "-o", trace, DOWNLOAD_RUN});
  ASSERT_TRUE(strace.waitForFinished(60000));
  ASSERT_EQ(strace.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(strace.exitCode(), 0);
  std::istringstream lines(ReadFile(trace.toStdString()));
  std::string fd;  // the program's line: the last /dev/pts opened with O_NONBLOCK
  std::vector<std::string> events;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("openat(") != std::string::npos && line.find("/dev/pts/") != std::string::npos &&
        line.find("O_NONBLOCK") != std::string::npos) {
      fd = line.substr(line.rfind("= ") + 2);
      events.clear();
      continue;
    }
    if (fd.empty()) continue;
    if (line.find("write(" + fd + ",") != std::string::npos) events.push_back("write");
    if (line.find("ioctl(" + fd + ", TCSBRK") != std::string::npos) events.push_back("drain");
    if (line.find("ioctl(" + fd + ", ") != std::string::npos && line.find("TCSETS") != std::string::npos) {
      if (line.find("B1200") != std::string::npos) events.push_back("1200");
      if (line.find("B38400") != std::string::npos) events.push_back("38400");
    }
  }
  ASSERT_FALSE(events.empty()) << "no trace of the line";
  int changes = 0;
  std::string speed;
  std::string previous;
  for (const std::string& event : events) {
    if (event == "1200" || event == "38400") {
      if (!speed.empty() && event != speed) {
        ++changes;
        EXPECT_EQ(previous, "drain") << "change to " << event << " not after a drain";
      }
      speed = event;
    }
    previous = event;
  }
  EXPECT_EQ(changes, 2);  // to 1200 and back
}

}  // namespace
}  // namespace brenmoor
