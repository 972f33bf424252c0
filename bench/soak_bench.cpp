// 500 runs back to back in one process, good and faulty boards mixed, each
// board on its own line kept open as a station keeps port 1: resident memory
// and open descriptors must stay flat.
#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_command_line.h"
#include "support/clocks.h"
#include "support/process_stats.h"
#include "support/station.h"

namespace {

using brenmoor::testsupport::ResidentKiB;

long OpenDescriptors() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = brenmoor::bench::BenchCommandLine(
          argc, argv, "soak_bench",
          "500 runs in one process, good and faulty boards mixed: memory and descriptors stay flat.")) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  constexpr int kRuns = 500;
  using brenmoor::testsupport::Station;
  Station good({}, {false, true, true});
  Station stuck({.board = {.stuck = {{108, 1}}}}, {false, true, true});
  Station shorted({.board = {.shorts = {{54, 55}}}}, {false, true, true});
  Station silent({.unanswered = {9, 40, 120}}, {false, true, true});
  Station* boards[] = {&good, &stuck, &good, &shorted, &good, &silent};
  brenmoor::testsupport::FastClock clock(50);

  long startRss = 0, startFds = 0;
  int failed = 0, passed = 0;
  for (int run = 0; run < kRuns; ++run) {
    Station& station = *boards[run % 6];
    station.view.calls.clear();  // the test's records, not the program's
    station.view.messages.clear();
    station.pod.ForgetTranscript();
    const bool pass = station.Run(clock).verdict == brenmoor::boardtest::Verdict::BoardPassed;
    pass ? ++passed : ++failed;
    if (run == 5) {  // every board has run once
      startRss = ResidentKiB();
      startFds = OpenDescriptors();
    }
  }
  std::printf("soak: %d runs (%d passed, %d failed boards)\n", kRuns, passed, failed);
  std::printf("  resident memory  after 6 runs %6ld KiB, after %d runs %6ld KiB\n", startRss, kRuns, ResidentKiB());
  std::printf("  open descriptors after 6 runs %6ld,     after %d runs %6ld\n", startFds, kRuns, OpenDescriptors());
  return 0;
}
