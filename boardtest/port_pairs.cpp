#include "boardtest/port_pairs.h"

#include <vector>

#include "link/commands.h"
#include "link/waitfor.h"

namespace brenmoor::boardtest {
namespace {

namespace cmd = link::cmd;

constexpr std::string_view kConnectionProblem = "Connection Problem";

// clang-format off: one row a pair reads better than one field a line.
const std::vector<PortPair> kPortPairs = {
    {Option::H1,
     1,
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
    {Option::H1,
     2,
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
    {Option::H2,
     3,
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
    {Option::H2,
     4,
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
    {Option::H2,
     5,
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

enum class Phase { WalkingOne, WalkingZero, Alternating };

struct Pattern {
  Phase phase;
  int bit;  // the pass number within its phase
  std::uint8_t value;
};

// Walking one, walking zero over the pair's lines, then (eight-bit pairs)
// the two alternating patterns 170 and 85.
std::vector<Pattern> PatternsOf(const PortPair& pair) {
  std::vector<Pattern> patterns;
  const int all = (1 << pair.bits) - 1;
  for (int bit = 0; bit < pair.bits; ++bit)
    patterns.push_back({Phase::WalkingOne, bit, static_cast<std::uint8_t>(1 << bit)});
  for (int bit = 0; bit < pair.bits; ++bit)
    patterns.push_back({Phase::WalkingZero, bit, static_cast<std::uint8_t>(all - (1 << bit))});
  if (!pair.alternatingErrorLog.empty()) {
    for (const int u : {85, 170}) patterns.push_back({Phase::Alternating, 0, static_cast<std::uint8_t>(255 - u)});
  }
  return patterns;
}

RunEnd ConnectionProblem(RunState& run) {
  run.view.ShowMessage(std::string(kConnectionProblem), Icon::None, Title::None);
  run.view.EndProgram();
  return RunEnd::ProgramEnded;
}

void CountError(PairResult& result) { result.errors = AddSaturated(result.errors, 1); }

// A command whose prompt must come, or the connection is lost.
bool SendPrompted(RunState& run, std::string_view command) {
  run.Send(command);
  return run.Await(cmd::kStoppedPrompt) == link::kSeen;
}

void CheckPattern(const PortPair& pair, const Pattern& pattern, RunState& run, PairResult& result) {
  run.Send(cmd::MemoryWrite(pair.writeAddress, cmd::Hex(pattern.value)));
  run.Await(cmd::kStoppedPrompt);
  run.Send(cmd::MemoryExamine(pair.examineAddress));
  if (run.Await(cmd::ExamineEcho(pair.examineAddress, pattern.value)) != link::kSeen) {
    CountError(result);
    if (pattern.phase == Phase::Alternating) {
      run.view.AppendLog(std::string(pair.alternatingErrorLog));
    } else {
      const auto [first, second] = pair.pins[static_cast<std::size_t>(pattern.bit)];
      run.view.MarkPin(first);
      run.view.MarkPin(second);
    }
  }
  run.Send(cmd::kEndExamine);
  run.Await(cmd::kStoppedPrompt);
  run.AdvanceProgress();
}

RunEnd CheckExtraLine(const PortPair& pair, const ExtraLineCheck& check, RunState& run, PairResult& result) {
  if (!SendPrompted(run, cmd::MemoryWrite(check.drive.address, check.drive.value))) return ConnectionProblem(run);
  if (!SendPrompted(run, cmd::MemoryWrite(check.clear.address, check.clear.value))) return ConnectionProblem(run);
  run.Send(cmd::MemoryExamine(pair.examineAddress));
  if (run.Await(cmd::ExamineEcho(pair.examineAddress, check.expected)) != link::kSeen) {
    run.view.MarkPin(check.pins.first);
    run.view.MarkPin(check.pins.second);
    CountError(result);
  }
  if (!SendPrompted(run, cmd::kEndExamine)) return ConnectionProblem(run);
  run.AdvanceProgress();
  return RunEnd::Finished;
}

}  // namespace

std::span<const PortPair> PortPairs() { return kPortPairs; }

std::int16_t ProgressSteps(const PortPair& pair) {
  return static_cast<std::int16_t>(PatternsOf(pair).size() + (pair.extraCheck ? 1 : 0));
}

PairResult PortPairTest(const PortPair& pair, RunState& run) {
  PairResult result;
  for (const MemoryWrite& write : pair.setup) {
    if (!SendPrompted(run, cmd::MemoryWrite(write.address, write.value))) return {ConnectionProblem(run)};
  }
  for (const Pattern& pattern : PatternsOf(pair)) {
    CheckPattern(pair, pattern, run, result);
    // The extra line is checked after the walking zero, F/G having no
    // alternating phase.
    const bool walkingZeroDone = pattern.phase == Phase::WalkingZero && pattern.bit == pair.bits - 1;
    if (walkingZeroDone && pair.extraCheck) {
      result.end = CheckExtraLine(pair, *pair.extraCheck, run, result);
      if (result.end != RunEnd::Finished) return result;
    }
  }
  run.view.SetPairStatus(pair.statusLine, std::string(result.errors == 0 ? pair.okayText : pair.failedText));
  return result;
}

}  // namespace brenmoor::boardtest
