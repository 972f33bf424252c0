// How fast waitfor notices an awaited text, and what a timed-out wait costs.

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "bench/bench_command_line.h"
#include "bench/timings.h"
#include "link/pod_link.h"
#include "link/waitfor.h"
#include "support/process_stats.h"
#include "support/pty_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using brenmoor::testsupport::ProcessCpuSeconds;

}  // namespace

int main(int argc, char** argv) try {
  if (const auto end = brenmoor::bench::BenchCommandLine(
          argc, argv, "waitfor_bench", "How fast waitfor notices an awaited text, and what a timed-out wait costs.")) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  constexpr int kWaits = 2000;
  brenmoor::testsupport::PtyPeer peer;
  brenmoor::link::PodLink line(peer.Path());
  if (!line.Settings("38400,n,8,1").ok() || !line.PortOpen(true).ok()) return 1;

  // The pod writes "S>" a little after each wait began; the reaction is the
  // time from just before the write of ">" to waitfor's return.
  std::atomic<int> round{-1};
  std::atomic<Clock::rep> sentAt{0};
  // The two threads take turns through round: the pod writes for wait i only once main has
  // announced it, so no prompt can satisfy an earlier wait.
  std::thread pod([&] {
    for (int i = 0; i < kWaits; ++i) {
      while (round.load() != i) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      // All but the last character goes out ahead, so the awaited text is complete only with the
      // ">" timed below.
      peer.Send("\r\nS");
      // Stored before the write, so that main, woken by that ">", reads this round's time and not
      // the last one's.
      sentAt = Clock::now().time_since_epoch().count();
      peer.Send(">");
    }
  });
  std::vector<double> reactions;
  for (int i = 0; i < kWaits; ++i) {
    round = i;
    if (brenmoor::link::waitfor(line, "S>") != brenmoor::link::kSeen) return 1;
    const auto now = Clock::now().time_since_epoch().count();
    reactions.push_back(std::chrono::duration<double, std::milli>(Clock::duration(now - sentAt.load())).count());
  }
  pod.join();
  // At rounds its index down: of 2000 values, 0.5 gives index 999 (from 999.5) and 0.99 gives 1979
  // (from 1979.01).
  const brenmoor::bench::Timings times(std::move(reactions));
  std::printf("waitfor reaction over %d waits on a pseudo-terminal: median %.3f ms, p99 %.3f ms, max %.3f ms\n", kWaits,
              times.At(0.5), times.At(0.99), times.Most());

  const double cpuBefore = ProcessCpuSeconds();
  const auto start = Clock::now();
  // The pod thread has ended and sends nothing more, so this wait runs out its time; its result is
  // not needed.
  brenmoor::link::waitfor(line, "never comes");
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  // CPU time is the whole process's, set against the wall time of the same stretch.
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  std::printf("timed-out waitfor: %.3f s wall, %.4f s CPU (%.2f%% of the wait)\n", wall, cpu, 100.0 * cpu / wall);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
  return 1;
}
