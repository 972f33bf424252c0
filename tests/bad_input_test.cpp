// Bad input from the pod and from the demo file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "link/waitfor.h"
#include "support/clocks.h"
#include "support/demo_file.h"
#include "support/process_stats.h"
#include "support/pty_peer.h"
#include "support/station.h"

namespace brenmoor {
namespace {

using ::testing::HasSubstr;
using testing::ResidentKiB;
using testing::Station;

TEST(BadPodInput, AFloodOfMegabytesKeepsMemoryBoundedAndTheWaitOnTime) {
  testing::PtyPeer peer;
  link::PodLink line(peer.Path());
  ASSERT_TRUE(line.PortOpen(true).ok());
  std::atomic<bool> flooding = true;
  std::atomic<bool> done = false;
  std::atomic<long> sent = 0;
  std::thread pod([&] {
    const std::string junk(64 * 1024, 'x');
    while (flooding) {
      peer.Send(junk);
      sent += static_cast<long>(junk.size());
    }
    done = true;
  });
  while (sent < 1024 * 1024) {  // the flood is under way
    line.WaitForInput(std::chrono::milliseconds(10));
    line.Input();
  }
  const long before = ResidentKiB();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link::waitfor(line, "S>"), link::kTimedOut);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long sentDuringWait = sent;
  flooding = false;
  while (!done) {  // the pod may be blocked on a full line: take what it sends
    line.WaitForInput(std::chrono::milliseconds(10));
    line.Input();
  }
  pod.join();
  EXPECT_GT(sentDuringWait, 4L * 1024 * 1024) << "megabytes crossed during the wait";
  EXPECT_LT(elapsed, 1.5);
#if !defined(__SANITIZE_ADDRESS__)  // its quarantine keeps freed reads resident on purpose
  EXPECT_LT(ResidentKiB() - before, 8 * 1024) << "what the wait kept of the flood";
#else
  static_cast<void>(before);
#endif
}

TEST(BadPodInput, NoiseInPlaceOfEchoesIsTestErrorsOnly) {
  Station station({.scrambleEchoes = true}, {false, true, true});
  testing::FastClock clock(20);
  EXPECT_EQ(station.Run(clock).end, boardtest::RunEnd::Finished);
  EXPECT_EQ(station.view.messages.back().text, "Board Failed");
  EXPECT_EQ(station.view.beeps, 3);
  for (const auto& status : station.view.status) EXPECT_THAT(status, HasSubstr("Failed"));
  EXPECT_EQ(station.view.marked.size(), 16u * 4 + 12 + 2);  // every pin of every pair, and the extra line
}

TEST(BadPodInput, RepliesLongerThanAnyBufferAreTakenWhole) {
  Station station({.garbage = std::string(64 * 1024, '\0') + std::string(1000, '#')}, {false, true, false});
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
    testing::FastClock clock(20);
    EXPECT_EQ(station.Run(clock).end, boardtest::RunEnd::Finished) << c.name;
    EXPECT_THAT(station.ReceivedAt(1200), HasSubstr(c.sent)) << c.name;
    EXPECT_EQ(station.view.Count("AppendLog"), 1 + c.lines) << c.name;  // BOARD PASSED, then one per line
    EXPECT_EQ(station.view.progress, std::min(c.lines, 177)) << c.name;
    EXPECT_EQ(station.view.messages.back().text, "Demo & Boot loaded") << c.name;
  }
}

}  // namespace
}  // namespace brenmoor
