// The CPU a station spends, idle, once its line has died: the pod hangs up
// before any run, at "device 812a4" (the run is abandoned), in the pattern
// tests, in the download, or after the verdict. The link lives on a thread
// with its own event loop, as in the station, and the process is measured
// while that thread waits for the next run.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "bench/bench_command_line.h"
#include "support/clocks.h"
#include "support/demo_file.h"
#include "support/good_run.h"
#include "support/process_stats.h"
#include "support/run_thread.h"
#include "support/station.h"

namespace {

using brenmoor::testsupport::NumberOf;
using brenmoor::testsupport::ProcessCpuSeconds;
using brenmoor::testsupport::Station;

struct Death {
  const char* name;
  std::optional<int> hangupAt;  // none: the pod goes away between runs
  bool runFirst;                // a run before the pod goes away
};

void Measure(const Death& death, double seconds) {
  brenmoor::sim::PodConfig config;
  if (death.hangupAt) config.hangupAt = *death.hangupAt;
  Station station(config, {true, true, true});
  station.WriteDemoFile(brenmoor::testsupport::DemoFile());
  brenmoor::testsupport::RunThread thread;
  if (!thread.Call([&] { return station.line.PortOpen(true).ok(); })) {
    std::printf("  %-28s cannot open the line\n", death.name);
    return;
  }
  brenmoor::testsupport::FastClock clock(40);
  if (death.hangupAt || death.runFirst) {
    thread.Call([&] { station.Run(clock); });
  }
  if (!death.hangupAt) station.pod.Stop();  // the pod closes the line

  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the thread is back in its event loop
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  const bool open = thread.Call([&] { return station.line.IsOpen(); });
  std::printf("  %-28s %8.3f s CPU in %5.1f s: %7.3f %% of a core, line %s\n", death.name, cpu, wall,
              100.0 * cpu / wall, open ? "still open" : "closed");
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = brenmoor::bench::BenchCommandLine(
          argc, argv, "dead_line_bench",
          "The CPU a station spends, idle, once its line has died, at each place a pod can hang up.",
          brenmoor::bench::Argument{"SECONDS", "how long each is measured (10 unless given)"})) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const Death deaths[] = {
      {"hang-up before a run", std::nullopt, false},
      {"hang-up at \"device 812a4\"", NumberOf("device 812a4"), false},
      {"hang-up in the pattern tests", NumberOf("mm 08 B"), false},
      {"hang-up in the download", NumberOf("load"), false},
      {"hang-up after the verdict", std::nullopt, true},
  };
  std::printf("idle CPU after the line died (goal: below 0.1 %% of a core)\n");
  for (const Death& death : deaths) Measure(death, seconds);
  return 0;
}
