#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "boardtest/run_outcome.h"
#include "diagnosis/diagnosis.h"
#include "diagnosis/pair_faults.h"
#include "sim/board.h"

// The simulated board's fault space, each fault run through the real run on
// the simulated pod and its diagnosis judged against the truth: for the
// diagnosis suite and its benchmark.
namespace brenmoor::testsupport {

// One fault (or two) of the simulated board, with its name.
struct BoardFault {
  std::string name;  // "--short=54:55"
  sim::BoardFaults faults;
};

// Every single fault the simulator can put on the pairs' lines: each pin of
// each line cut (reading either level) or stuck (at either level), and each
// two pins of different lines shorted, within a pair or across pairs.
// With `everyResolution`, each short also with the higher level winning and
// with either pin's driver winning.
std::vector<BoardFault> SingleFaults(bool everyResolution = false);

// `count` double faults drawn from the single ones (a fixed draw).
std::vector<BoardFault> DoubleFaults(int count, bool everyResolution = false);

// Where a fault of the board shows.
enum class Judgement {
  Exact,       // one fault named, the true one
  Ambiguous,   // several named, the true one among them
  Unseen,      // no check can see it: every check read what it should
  Several,     // double faults: "more than one fault" where two show on one pair
  ReadsAsOne,  // double faults that read, check for check, as a single fault does
  Wrong,       // anything else
};

const char* NameOf(Judgement judgement);

// The run of a board with all pairs ticked (no download), on the simulated
// pod, with waits that no answer can end skipped.
// With `interconnect`, the run takes the interconnect step after the pairs.
boardtest::RunOutcome RunOn(const sim::BoardFaults& faults, bool interconnect = false);

// What the run's diagnosis makes of `fault`, and why (for the wrong ones).
struct Verdict {
  Judgement judgement = Judgement::Wrong;
  std::string row;                   // the table's row: the pair whose lines it is on, or "across"
  std::string why;                   // for a wrong one (or one read as another): what was said and what is true
  std::string reason;                // for an ambiguous one: the kinds of fault the checks cannot tell apart
  std::vector<std::string> printed;  // the printed diagnosis lines
};
Verdict Judge(const BoardFault& fault, const boardtest::RunOutcome& outcome);

// What the interconnect step's diagnosis, the run's when the step names one
// fault, makes of `fault`: exact when it names the fault the board has.
Verdict JudgeStep(const BoardFault& fault, const boardtest::RunOutcome& outcome);

// Counts by row and judgement, printed as a table.
class Tally {
 public:
  void Add(const Verdict& verdict);
  void Merge(const Tally& other);
  int Count(Judgement judgement) const;  // in all
  int Total() const;
  void Print(std::FILE* out, const std::string& title) const;
  const std::vector<std::string>& Wrongs() const { return wrongs_; }
  const std::vector<std::string>& ReadAsOne() const { return readAsOne_; }

 private:
  std::map<std::string, std::map<Judgement, int>> rows_;
  std::map<std::string, std::pair<int, std::string>> reasons_;  // count and an example
  std::vector<std::string> wrongs_;
  std::vector<std::string> readAsOne_;
};

// Runs each fault, `threads` at a time: their outcomes in the same order.
std::vector<boardtest::RunOutcome> RunAll(const std::vector<BoardFault>& faults, int threads,
                                          bool interconnect = false);

// The verdicts on the outcomes of RunAll, tallied: the pairs' diagnosis
// judged, or with `step` the interconnect step's.
Tally JudgeAll(const std::vector<BoardFault>& faults, const std::vector<boardtest::RunOutcome>& outcomes,
               bool step = false);

// One line of the fault space's table: faults, unseen, named exactly,
// ambiguous with the truth among them, more than one, read as one, wrong.
void PrintSpaceHeader(std::FILE* out);
void PrintSpaceRow(std::FILE* out, const std::string& name, const Tally& tally);

}  // namespace brenmoor::testsupport
