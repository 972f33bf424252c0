// Bad input from the pod and from the demo file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "boardtest/demo_download.h"
#include "link/waitfor.h"
#include "support/clocks.h"
#include "support/counting_view.h"
#include "support/demo_file.h"
#include "support/draining_peer.h"
#include "support/process_stats.h"
#include "support/pty_peer.h"
#include "support/station.h"
#include "support/status_check.h"

namespace brenmoor {
namespace {

using testsupport::IsOk;

using ::testing::HasSubstr;
using testsupport::ResidentKiB;
using testsupport::Station;

// The wait's clock stands still until `runFrom` first says yes, then runs in
// real time: a wait sees as much of a flood as the test asks, however fast
// the machine carries it.
class HeldClock final : public link::Clock {
 public:
  explicit HeldClock(std::function<bool()> runFrom) : runFrom_(std::move(runFrom)) {}
  double Now() override {
    if (!running_ && runFrom_()) {
      running_ = true;
      from_ = std::chrono::steady_clock::now();
    }
    return running_ ? std::chrono::duration<double>(std::chrono::steady_clock::now() - from_).count() : 0;
  }
  std::chrono::milliseconds RealTimeFor(double seconds) override {
    if (!running_) return std::chrono::milliseconds(10);  // look again soon
    return link::Clock::RealTimeFor(seconds);
  }
  std::chrono::steady_clock::time_point RunningFrom() const { return from_; }

 private:
  std::function<bool()> runFrom_;
  bool running_ = false;
  std::chrono::steady_clock::time_point from_;
};

TEST(BadPodInput, AFloodOfMegabytesKeepsMemoryBoundedAndTheWaitOnTime) {
  testsupport::PtyPeer peer;
  link::PodLink line(peer.Path());
  ASSERT_TRUE(IsOk(line.PortOpen(true)));
  std::atomic<bool> flooding = true;
  std::atomic<bool> done = false;
  std::atomic<long> sent = 0;
  std::thread pod([&] {
    const std::string junk(std::size_t{64} * 1024, 'x');
    while (flooding) {
      peer.Send(junk);
      sent += static_cast<long>(junk.size());
    }
    done = true;
  });
  while (sent < 1024L * 1024) {  // the flood is under way
    line.WaitForInput(std::chrono::milliseconds(10));
    line.Input();
  }
  const long before = ResidentKiB();
  const long sentBefore = sent;
  // Eight megabytes cross during the wait before its second starts to run.
  HeldClock clock([&] { return sent - sentBefore > 8L * 1024 * 1024; });
  EXPECT_EQ(link::waitfor(line, "S>", clock), link::kTimedOut);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock.RunningFrom()).count();
  flooding = false;
  while (!done) {  // the pod may be blocked on a full line: take what it sends
    line.WaitForInput(std::chrono::milliseconds(10));
    line.Input();
  }
  pod.join();
  EXPECT_LT(elapsed, 1.5) << "the wait's second, in the flood";
#if !defined(__SANITIZE_ADDRESS__)  // its quarantine keeps freed reads resident on purpose
  EXPECT_LT(ResidentKiB() - before, 8 * 1024) << "what the wait kept of the flood";
#else
  static_cast<void>(before);
#endif
}

TEST(BadPodInput, NoiseInPlaceOfEchoesIsTestErrorsOnly) {
  Station station({.scrambleEchoes = true}, {false, true, true});
  EXPECT_EQ(station.Run(station.settled).end, boardtest::RunEnd::Finished);
  EXPECT_EQ(station.view.messages.back().text, "Board Failed");
  EXPECT_EQ(station.view.beeps, 3);
  for (const auto& status : station.view.status) EXPECT_THAT(status, HasSubstr("Failed"));
  EXPECT_EQ(station.view.marked.size(), 16u * 4 + 12 + 2);  // every pin of every pair, and the extra line
}

TEST(BadPodInput, RepliesLongerThanAnyBufferAreTakenWhole) {
  Station station({.garbage = std::string(std::size_t{64} * 1024, '\0') + std::string(1000, '#')},
                  {false, true, false});
  EXPECT_EQ(station.Run().end, boardtest::RunEnd::Finished);
  EXPECT_TRUE(station.view.marked.empty());
  EXPECT_THAT(station.view.log, HasSubstr("BOARD PASSED"));
}

// A demo file is sent exactly as read, line ends aside, whatever it holds.
TEST(BadDemoFile, ContentIsSentExactlyAsRead) {
  std::string binary;
  for (int i = 0; i < 512; ++i) binary += static_cast<char>(i % 256 == '\r' || i % 256 == '\n' ? 0 : i % 256);
  std::string manyLines;
  for (int i = 0; i < 5000; ++i) manyLines += "S104F000010A\r\n";
  struct Case {
    const char* name;
    std::string content;
    std::string sent;  // what must cross the line, back to back
    int lines;
  } cases[] = {
      {"binary with NUL bytes", binary + "\n" + binary, binary + binary, 2},
      {"one very long line", std::string(1 << 20, '7'), std::string(1 << 20, '7'), 1},
      {"thousands of lines", manyLines,
       [&] {
         std::string all;
         for (int i = 0; i < 5000; ++i) all += "S104F000010A";
         return all;
       }(),
       5000},
  };
  for (const Case& c : cases) {
    Station station({}, {true, false, false});
    station.WriteDemoFile(c.content);
    EXPECT_EQ(station.Run(station.settled).end, boardtest::RunEnd::Finished) << c.name;
    // Exactly as read; the speed of a download is the download tests' matter.
    EXPECT_THAT(station.Received(), HasSubstr(c.sent)) << c.name;
    EXPECT_EQ(station.view.Count("AppendLog"), 1 + c.lines) << c.name;  // BOARD PASSED, then one per line
    EXPECT_EQ(station.view.progress, std::min(c.lines, boardtest::kDemoFileSteps)) << c.name;
    EXPECT_EQ(station.view.messages.back().text, "Demo & Boot loaded") << c.name;
  }
}

// FNV-1a over everything it is given, piece by piece.
struct StreamHash {
  void Add(std::string_view bytes) {
    for (const char c : bytes) value = (value ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    size += static_cast<long long>(bytes.size());
  }
  std::uint64_t value = 14695981039346656037ULL;
  long long size = 0;
};

// What the download sends around the records, after its first wait.
constexpr char kBeforeRecords[] = "baud 1200\r\n\reebase f000\r\nmm f1 00\r\nbulk\r\nload\r\n\r";
constexpr char kAfterRecords[] = "baud 38400\r\n\r";

// The download alone, to a pod that drains the line and keeps only a hash
// of it: whatever the file, what crossed is exactly its records, and the
// peak memory of the download, above its start, in KiB.
struct Download {
  StreamHash crossed;
  long peakKiB = 0;
  long logLines = 0;
  std::string message;
};

Download DownloadFile(const std::string& folder, long long expectedSize) {
  Download result;
  std::mutex mutex;
  std::condition_variable arrived;
  StreamHash crossed;  // guarded by mutex
  testsupport::DrainingPeer peer([&](const std::string& piece) {
    std::lock_guard lock(mutex);
    crossed.Add(piece);
    arrived.notify_all();
  });
  testsupport::SkippingClock wire;  // the pod takes everything at once
  link::PodLink line(peer.Path(), wire);
  EXPECT_TRUE(IsOk(line.Settings("38400,n,8,1")));
  EXPECT_TRUE(IsOk(line.PortOpen(true)));
  testsupport::CountingView view;
  testsupport::FastClock clock(40);
  boardtest::RunState run{line, view, clock};
  testsupport::ResetPeakResident();
  const long before = testsupport::ResidentKiB();
  EXPECT_EQ(boardtest::DemoDownload(run, folder), boardtest::RunEnd::Finished);
  result.peakKiB = testsupport::PeakResidentKiB() - before;
  result.logLines = view.logLines;
  result.message = view.lastMessage;
  std::unique_lock lock(mutex);  // the line may still hold the end
  arrived.wait_for(lock, std::chrono::seconds(10), [&] { return crossed.size >= expectedSize; });
  result.crossed = crossed;
  return result;
}

// Large demo files, made here as they are hashed: one line of NULs without
// an end (what a link to /dev/zero gives, as a regular file) and a text file
// of many lines. Each is sent exactly, while the download's memory stays
// within a few MB of the committed demo's.
TEST(BadDemoFile, ALargeFileIsSentExactlyInBoundedMemory) {
  constexpr long long kMegabyte = 1024LL * 1024;
  struct Case {
    const char* name;
    std::function<void(const std::function<void(std::string_view line, std::string_view end)>&)> lines;
    long lineCount;
  } cases[] = {
      {"48 MB of NULs without a line end",
       [](const auto& line) {
         const std::string zeros(kMegabyte, '\0');
         for (int i = 0; i < 48; ++i) line(zeros, "");
       },
       1},
      {"32 MB of records",
       [](const auto& line) {
         for (long i = 0; i < 160000; ++i) line("S1" + std::to_string(1000000 + i) + std::string(190, 'A'), "\r\n");
       },
       160000},
  };
  QTemporaryDir small;
  std::ofstream(boardtest::DemoFilePath(small.path().toStdString()), std::ios::binary) << testsupport::DemoFile();
  const long smallPeak = DownloadFile(small.path().toStdString(), 0).peakKiB;
  for (const Case& c : cases) {
    QTemporaryDir folder;
    StreamHash expected;
    expected.Add(kBeforeRecords);
    {
      std::ofstream file(boardtest::DemoFilePath(folder.path().toStdString()), std::ios::binary);
      c.lines([&](std::string_view line, std::string_view end) {
        file << line << end;
        expected.Add(line);
      });
    }
    expected.Add(kAfterRecords);
    const Download download = DownloadFile(folder.path().toStdString(), expected.size);
    EXPECT_EQ(download.crossed.size, expected.size) << c.name;
    EXPECT_EQ(download.crossed.value, expected.value) << c.name;
    EXPECT_EQ(download.logLines, c.lineCount) << c.name;
    EXPECT_EQ(download.message, "Demo & Boot loaded") << c.name;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their allocators keep freed memory
    EXPECT_LT(download.peakKiB, smallPeak + 4L * 1024) << c.name << ": the committed demo took " << smallPeak << " KiB";
#else
    static_cast<void>(smallPeak);
#endif
  }
}

}  // namespace
}  // namespace brenmoor
