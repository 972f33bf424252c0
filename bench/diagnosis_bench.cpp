// The diagnosis over the simulated board's whole fault space: every single
// fault through the real run on the simulated pod, the table of what the
// diagnosis made of them, a sampled table of double faults, and the time the
// diagnosis adds to a run.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/bench_command_line.h"
#include "diagnosis/diagnosis.h"
#include "support/fault_space.h"

namespace {

using brenmoor::testsupport::BoardFault;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs and tables `faults`; returns their outcomes.
std::vector<brenmoor::boardtest::RunOutcome> Table(const std::vector<BoardFault>& faults, const char* title) {
  constexpr int kThreads = 12;
  const auto start = std::chrono::steady_clock::now();
  auto outcomes = brenmoor::testsupport::RunAll(faults, kThreads);
  const double runs = SecondsSince(start);
  const auto tally = brenmoor::testsupport::JudgeAll(faults, outcomes);
  tally.Print(stdout, title);
  std::printf("%zu runs on the simulated pod in %.1f s (%d at a time)\n", faults.size(), runs, kThreads);
  for (const auto& wrong : tally.Wrongs()) std::printf("WRONG %s", wrong.c_str());
  std::printf("\n");
  return outcomes;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end =
          brenmoor::bench::BenchCommandLine(argc, argv, "diagnosis_bench",
                                            "The diagnosis over the simulated board's whole fault space: what it made "
                                            "of each fault, and the time it adds to a run.")) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  const auto singles = brenmoor::testsupport::SingleFaults();
  const auto outcomes = Table(singles, "Every single fault of the simulated board:");
  Table(brenmoor::testsupport::DoubleFaults(400), "400 double faults, drawn from the single ones:");

  // What the diagnosis adds to a run: the diagnosis, made once as the run
  // ends, and the printed lines read from it, for each single fault's outcome.
  constexpr int kRounds = 20;
  std::vector<double> each;
  each.reserve(outcomes.size());
  std::size_t lines = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& outcome : outcomes) {
    const auto one = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
      const auto run = brenmoor::diagnosis::Diagnosed(outcome);
      lines += brenmoor::diagnosis::FailedPairLines(run).size();
    }
    each.push_back(SecondsSince(one) / kRounds);
  }
  const double total = SecondsSince(start);
  std::sort(each.begin(), each.end());
  std::printf(
      "diagnosis and printed lines of a run: mean %.3f ms, median %.3f ms, slowest %.3f ms "
      "(%zu runs x %d, %zu lines; goal: under 1 ms)\n",
      1e3 * total / static_cast<double>(outcomes.size() * kRounds), 1e3 * each[each.size() / 2], 1e3 * each.back(),
      outcomes.size(), kRounds, lines);
  return 0;
}
