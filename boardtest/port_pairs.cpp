#include "boardtest/port_pairs.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "link/commands.h"
#include "link/waitfor.h"

namespace brenmoor::boardtest {
namespace {

namespace cmd = link::cmd;

// The texts are the system's own, kept exactly as operators know them: the
// typos ("Unknow") and the odd spacing ("PortT and PortJ->", the trailing
// space of "Error on PortJ and PortT ") are on purpose.
// clang-format off: one row a pair reads better than one field a line.
const std::vector<PortPair> kPortPairs = {
    {"T/J",
     Option::H1,
     "PortT and PortJ->",
     "PortT and PortJ -> Unknow",
     {{"29", "ff"}, {"af", "00"}, {"28", "00"}},
     "28",
     "ae",
     8,
     {{{3, 105}, {4, 106}, {5, 107}, {6, 108}, {7, 109}, {8, 110}, {9, 111}, {10, 112}}},
     "Error on PortJ and PortT ",
     "PortT and PortJ-> Okay",
     "PortT and PortJ-> Failed",
     std::nullopt},
    {"AD/H",
     Option::H1,
     "PortAD and PortH ->",
     "PortAD and PortH -> Unknow",
     {{"25", "ff"}, {"24", "00"}},
     "24",
     "6f",
     8,
     {{{75, 87}, {76, 88}, {77, 89}, {78, 90}, {81, 91}, {82, 92}, {83, 93}, {84, 94}}},
     "Error on PortAD and PortH ",
     "PortAD and PortH -> Okay",
     "PortAD and PortH -> Failed",
     std::nullopt},
    {"A/B",
     Option::H2,
     "PortA and PortB ->",
     "PortA and PortB -> Unknow",
     {{"02", "ff"}, {"03", "00"}, {"00", "00"}},
     "00",
     "01",
     8,
     {{{52, 60}, {53, 61}, {54, 62}, {55, 63}, {56, 64}, {57, 65}, {58, 66}, {59, 67}}},
     "Error on PortA and PortB ",
     "PortA and PortB-> Okay",
     "PortA and PortB-> Failed",
     std::nullopt},
    {"C/D",
     Option::H2,
     "PortC and PortD ->",
     "PortC and PortD -> Unknow",
     {{"06", "ff"}, {"07", "00"}, {"04", "00"}},
     "04",
     "05",
     8,
     {{{20, 28}, {21, 29}, {22, 30}, {23, 31}, {24, 32}, {25, 33}, {26, 34}, {27, 35}}},
     "Error on PortC and PortD ",
     "PortC and PortD-> Okay",
     "PortC and PortD-> Failed",
     std::nullopt},
    {"F/G",
     Option::H2,
     "PortG and PortF ->",
     "PortF and PortG -> Unknow",
     {{"33", "3f"}, {"a", "0"}, {"a", "0"}, {"09", "fc"}, {"08", "03"}},
     "31",
     "30",
     6,
     {{{11, 68}, {12, 69}, {13, 70}, {16, 71}, {17, 72}, {18, 73}}},
     "",
     "PortF and PortG -> Okay",
     "PortF and PortG -> Failed",
     ExtraLineCheck{{"08", "B"}, {"31", "0"}, 0x40, {39, 74}}},
};
// clang-format on

// A check whose echo did not come: counted, and its pins marked.
void CountError(PairOutcome& found) { found.errors = AddSaturated(found.errors, 1); }

void MarkPins(RunState& run, PairOutcome& found, std::pair<int, int> pins) {
  for (const int pin : {pins.first, pins.second}) {
    run.view.MarkPin(pin);
    if (std::find(found.pinsMarked.begin(), found.pinsMarked.end(), pin) == found.pinsMarked.end()) {
      found.pinsMarked.push_back(pin);
    }
  }
}

// A command whose prompt must come, or the connection is lost.
bool SendPrompted(RunState& run, std::string_view command) {
  run.Send(command);
  return run.Await(cmd::kStoppedPrompt) == link::kSeen;
}

// Examines the pair's input port: whether its echo shows the check's byte,
// and the byte the echo showed, as far as the wait saw it. The wait is the
// run's like any other; what it saw is only kept.
CheckOutcome Examine(const PortPair& pair, const PlannedCheck& check, RunState& run) {
  run.Send(cmd::MemoryExamine(pair.examineAddress));
  std::string seen;
  const bool echoed =
      link::waitfor(run.link, cmd::ExamineEcho(pair.examineAddress, check.expected), run.clock, seen) == link::kSeen;
  const std::optional<std::uint8_t> read =
      echoed ? std::optional(check.expected) : cmd::ReadExamineEcho(pair.examineAddress, seen);
  return {check.kind, check.bit, check.expected, echoed, read};
}

void CheckPattern(const PortPair& pair, const PlannedCheck& pattern, RunState& run, PairOutcome& found) {
  run.Send(cmd::MemoryWrite(pair.writeAddress, cmd::BareHex(pattern.expected)));
  run.Await(cmd::kStoppedPrompt);
  const CheckOutcome& made = found.checks.emplace_back(Examine(pair, pattern, run));
  if (!made.echoed) {
    CountError(found);
    if (pattern.kind == CheckKind::Alternating) {
      run.view.AppendLog(std::string(pair.alternatingErrorLog));
    } else {
      MarkPins(run, found, pair.pins[static_cast<std::size_t>(pattern.bit)]);
    }
  }
  run.Send(cmd::kEndExamine);
  run.Await(cmd::kStoppedPrompt);
  run.AdvanceProgress();
}

RunEnd CheckExtraLine(const PortPair& pair, const ExtraLineCheck& check, RunState& run, PairOutcome& found) {
  if (!SendPrompted(run, cmd::MemoryWrite(check.drive.address, check.drive.value))) return ConnectionProblem(run);
  if (!SendPrompted(run, cmd::MemoryWrite(check.clear.address, check.clear.value))) return ConnectionProblem(run);
  const CheckOutcome& made = found.checks.emplace_back(Examine(pair, {CheckKind::ExtraLine, 0, check.expected}, run));
  if (!made.echoed) {
    MarkPins(run, found, check.pins);
    CountError(found);
  }
  if (!SendPrompted(run, cmd::kEndExamine)) return ConnectionProblem(run);
  run.AdvanceProgress();
  return RunEnd::Finished;
}

// Times the pair's test into its outcome, however the test ends.
class PairTiming {
 public:
  explicit PairTiming(PairOutcome& found) : found_(found) {}
  PairTiming(const PairTiming&) = delete;
  PairTiming& operator=(const PairTiming&) = delete;
  ~PairTiming() { found_.duration = std::chrono::steady_clock::now() - start_; }

 private:
  PairOutcome& found_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

std::span<const PortPair> PortPairs() { return kPortPairs; }

std::vector<PlannedCheck> ChecksOf(const PortPair& pair) {
  std::vector<PlannedCheck> checks;
  const int all = (1 << pair.bits) - 1;
  for (int bit = 0; bit < pair.bits; ++bit)
    checks.push_back({CheckKind::WalkingOne, bit, static_cast<std::uint8_t>(1 << bit)});
  for (int bit = 0; bit < pair.bits; ++bit)
    checks.push_back({CheckKind::WalkingZero, bit, static_cast<std::uint8_t>(all - (1 << bit))});
  // F/G has no alternating phase; its extra line comes after the walking zero.
  if (!pair.alternatingErrorLog.empty()) {
    for (const int u : {85, 170}) checks.push_back({CheckKind::Alternating, 0, static_cast<std::uint8_t>(255 - u)});
  }
  if (pair.extraCheck) checks.push_back({CheckKind::ExtraLine, 0, pair.extraCheck->expected});
  return checks;
}

bool IsSelected(const PortPair& pair, const RunOptions& options) {
  return pair.selectedBy == Option::H1 ? options.h1 : options.h2;
}

int StatusLine(const PortPair& pair) { return static_cast<int>(&pair - kPortPairs.data()) + 1; }

std::int16_t ProgressSteps(const PortPair& pair) { return static_cast<std::int16_t>(ChecksOf(pair).size()); }

RunEnd ConnectionProblem(RunState& run) {
  run.view.ShowMessage("Connection Problem", Icon::None, Title::None);
  run.view.EndProgram();
  return RunEnd::ProgramEnded;
}

PairResult PortPairTest(const PortPair& pair, RunState& run) {
  PairOutcome& found = run.outcome.pairs.emplace_back();
  found.name = pair.name;
  const PairTiming timing(found);
  for (const MemoryWrite& write : pair.setup) {
    if (!SendPrompted(run, cmd::MemoryWrite(write.address, write.value))) return {ConnectionProblem(run)};
  }
  for (const PlannedCheck& check : ChecksOf(pair)) {
    if (check.kind != CheckKind::ExtraLine) {
      CheckPattern(pair, check, run, found);
      continue;
    }
    const RunEnd end = CheckExtraLine(pair, *pair.extraCheck, run, found);
    if (end != RunEnd::Finished) return {end, found.errors};
  }
  run.view.SetPairStatus(StatusLine(pair), std::string(found.errors == 0 ? pair.okayText : pair.failedText));
  found.finished = true;
  return {RunEnd::Finished, found.errors};
}

}  // namespace brenmoor::boardtest
