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

// Every single fault with each short in each of its three resolutions, and
// a seeded sample of double faults, each run with the interconnect step off
// and on: one table, and the wrong ones and those read as one named.
void FaultSpaceTable() {
  using brenmoor::testsupport::JudgeAll;
  using brenmoor::testsupport::RunAll;
  constexpr int kThreads = 12;
  constexpr int kDoubles = 2000;
  const auto start = std::chrono::steady_clock::now();
  const auto singles = brenmoor::testsupport::SingleFaults(true);
  const auto doubles = brenmoor::testsupport::DoubleFaults(kDoubles, true);
  struct Row {
    const char* name;
    const std::vector<BoardFault>* faults;
    bool step;
  } rows[] = {{"single, step off", &singles, false},
              {"single, step on", &singles, true},
              {"double, step off", &doubles, false},
              {"double, step on", &doubles, true}};
  std::vector<brenmoor::testsupport::Tally> tallies;
  std::size_t runs = 0;
  for (const Row& row : rows) {
    tallies.push_back(JudgeAll(*row.faults, RunAll(*row.faults, kThreads, row.step), row.step));
    runs += row.faults->size();
  }
  std::printf(
      "The fault space with the interconnect step off and on: every single fault (each short settling low, high "
      "and as either pin's driver says) and %d double faults drawn from them:\n",
      kDoubles);
  brenmoor::testsupport::PrintSpaceHeader(stdout);
  for (std::size_t i = 0; i < tallies.size(); ++i)
    brenmoor::testsupport::PrintSpaceRow(stdout, rows[i].name, tallies[i]);
  std::printf("%zu runs on the simulated pod in %.1f s (%d at a time)\n", runs, SecondsSince(start), kThreads);
  for (std::size_t i = 0; i < tallies.size(); ++i) {
    if (!rows[i].step) continue;
    for (const auto& wrong : tallies[i].Wrongs()) std::printf("WRONG with the step on: %s", wrong.c_str());
    for (const auto& one : tallies[i].ReadAsOne()) std::printf("read as one with the step on: %s", one.c_str());
  }
  std::printf("\n");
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
  FaultSpaceTable();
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
