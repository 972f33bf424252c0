// A full H1 + H2 pair test against a pod that answers at once: how much of
// the run's time is the program's own?
#include <sys/resource.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "bench/bench_command_line.h"
#include "support/process_stats.h"
#include "support/station.h"

namespace {

using brenmoor::testsupport::Seconds;

// Both in seconds and counted from the thread's start, so a figure for one run is the difference
// of two readings.
struct CpuTimes {
  double user = 0;
  double system = 0;
};

// The run's thread only: the simulated pod has a thread of its own.
CpuTimes ThreadCpu() {
  rusage usage{};
  // RUSAGE_THREAD reads the calling thread, so this has to be called on the thread that calls
  // station.Run().
  getrusage(RUSAGE_THREAD, &usage);
  return {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = brenmoor::bench::BenchCommandLine(argc, argv, "pair_test_bench",
                                                         "A full H1 + H2 pair test against a pod that answers at once: "
                                                         "how much of the run's time is the program's own.")) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  constexpr int kRuns = 20;
  double wallTotal = 0, userTotal = 0, systemTotal = 0, podTotal = 0;
  for (int i = 0; i < kRuns; ++i) {
    // A new station for each run, built before the first readings, so that its setup stays out of
    // the wall and CPU figures.
    brenmoor::testsupport::Station station({}, {false, true, true});
    const CpuTimes before = ThreadCpu();
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = station.Run();
    wallTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const CpuTimes after = ThreadCpu();
    userTotal += after.user - before.user;
    systemTotal += after.system - before.system;
    podTotal += station.pod.BusySeconds();
    // A run that did not finish, or that marked anything on the board, ends the benchmark before a
    // figure is printed, so the means cover complete, clean runs only.
    if (outcome.end != brenmoor::boardtest::RunEnd::Finished || !station.view.marked.empty()) return 1;
  }
  // The 85 and 259 are fixed text, not counted from the runs.
  std::printf("full H1+H2 run (85 checks, 259 commands), mean of %d runs:\n", kRuns);
  // Totals are in seconds: 0.5 s over 20 runs prints as 25 ms.
  std::printf("  wall time            %8.2f ms\n", 1000 * wallTotal / kRuns);
  // The share divides total by total, as the number of runs cancels out.
  std::printf("  program's CPU, user  %8.2f ms (%.1f%% of the wall time)\n", 1000 * userTotal / kRuns,
              100 * userTotal / wallTotal);
  std::printf("  program's CPU, kernel%8.2f ms (%.1f%%: the line's system calls)\n", 1000 * systemTotal / kRuns,
              100 * systemTotal / wallTotal);
  std::printf("  pod's handling time  %8.2f ms\n", 1000 * podTotal / kRuns);
  return 0;
}
