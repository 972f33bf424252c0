// What the interconnect step costs a board on a pod paced at the line's
// speed, 38400 baud: its commands, the characters both ways, and its seconds
// against a run without it. Goal: under 1 s more a board.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_command_line.h"
#include "bench/timings.h"
#include "support/station.h"

namespace {

struct RunCost {
  std::size_t commands = 0;
  std::uint64_t sent = 0;      // characters the pod took
  std::uint64_t answered = 0;  // characters the pod sent
  double seconds = 0;          // the whole run
  double step = 0;             // the step alone, as the run timed it
};

RunCost Run(bool interconnect) {
  brenmoor::testsupport::Station station({.paceLineSpeed = true}, {false, true, true});
  station.interconnect = interconnect;
  const auto outcome = station.Run();
  if (outcome.verdict != brenmoor::boardtest::Verdict::BoardPassed) std::fprintf(stderr, "the good board failed\n");
  RunCost cost;
  cost.commands = station.pod.Commands().size();
  cost.sent = station.Received().size();
  cost.answered = station.pod.CharactersSent();
  cost.seconds = outcome.duration.count();
  cost.step = outcome.interconnect ? outcome.interconnect->duration.count() : 0.0;
  return cost;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = brenmoor::bench::BenchCommandLine(
          argc, argv, "interconnect_bench",
          "What the interconnect step costs a board on a pod paced at 38400 baud: commands, characters, seconds.")) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  constexpr int kRuns = 5;
  std::vector<double> off, on, step;
  RunCost without, with;
  for (int i = 0; i < kRuns; ++i) {
    without = Run(false);
    with = Run(true);
    off.push_back(without.seconds);
    on.push_back(with.seconds);
    step.push_back(with.step);
  }
  const double pairsOnly = brenmoor::bench::Timings(off).Median();
  const double withStep = brenmoor::bench::Timings(on).Median();
  const double stepAlone = brenmoor::bench::Timings(step).Median();
  std::printf("H1 and H2 on a good board, pod paced at 38400 baud, median of %d runs each:\n", kRuns);
  std::printf("%-22s %9s %12s %12s %9s\n", "", "commands", "chars sent", "chars back", "seconds");
  std::printf("%-22s %9zu %12llu %12llu %9.3f\n", "pairs only", without.commands,
              static_cast<unsigned long long>(without.sent), static_cast<unsigned long long>(without.answered),
              pairsOnly);
  std::printf("%-22s %9zu %12llu %12llu %9.3f\n", "pairs and the step", with.commands,
              static_cast<unsigned long long>(with.sent), static_cast<unsigned long long>(with.answered), withStep);
  std::printf("%-22s %9zu %12llu %12llu %9.3f  (the step timed alone: %.3f s)\n", "the step adds",
              with.commands - without.commands, static_cast<unsigned long long>(with.sent - without.sent),
              static_cast<unsigned long long>(with.answered - without.answered), withStep - pairsOnly, stepAlone);
  std::printf("goal: under 1 s more a board: %s\n", stepAlone < 1.0 ? "met" : "NOT MET");
  return 0;
}
