#include "boardtest/port_pairs.h"

#include <vector>

#include "link/commands.h"
#include "link/waitfor.h"

namespace brenmoor::boardtest {
namespace {

namespace cmd = link::cmd;

constexpr std::string_view kConnectionProblem = "Connection Problem";

constexpr MemoryWrite kSetupTJ[] = {{"29", "ff"}, {"af", "00"}, {"28", "00"}};
constexpr MemoryWrite kSetupADH[] = {{"25", "ff"}, {"24", "00"}};
constexpr MemoryWrite kSetupAB[] = {{"02", "ff"}, {"03", "00"}, {"00", "00"}};
constexpr MemoryWrite kSetupCD[] = {{"06", "ff"}, {"07", "00"}, {"04", "00"}};
constexpr MemoryWrite kSetupFG[] = {{"33", "3f"}, {"a", "0"}, {"a", "0"}, {"09", "fc"}, {"08", "03"}};

constexpr ExtraLineCheck kPortEToPortF = {{"08", "B"}, {"31", "0"}, 0x40, {39, 74}};

// clang-format off: one row a pair reads better than one field a line.
const std::array<PortPair, 5> kPortPairs = {{
    {1,
     "PortT and PortJ -> Unknow",
     kSetupTJ,
     "28",
     "ae",
     8,
     {{{3, 105}, {4, 106}, {5, 107}, {6, 108}, {7, 109}, {8, 110}, {9, 111}, {10, 112}}},
     "Error on PortJ and PortT ",
     "PortT and PortJ-> Okay",
     "PortT and PortJ-> Failed",
     nullptr},
    {2,
     "PortAD and PortH -> Unknow",
     kSetupADH,
     "24",
     "6f",
     8,
     {{{75, 87}, {76, 88}, {77, 89}, {78, 90}, {81, 91}, {82, 92}, {83, 93}, {84, 94}}},
     "Error on PortAD and PortH ",
     "PortAD and PortH -> Okay",
     "PortAD and PortH -> Failed",
     nullptr},
    {3,
     "PortA and PortB -> Unknow",
     kSetupAB,
     "00",
     "01",
     8,
     {{{52, 60}, {53, 61}, {54, 62}, {55, 63}, {56, 64}, {57, 65}, {58, 66}, {59, 67}}},
     "Error on PortA and PortB ",
     "PortA and PortB-> Okay",
     "PortA and PortB-> Failed",
     nullptr},
    {4,
     "PortC and PortD -> Unknow",
     kSetupCD,
     "04",
     "05",
     8,
     {{{20, 28}, {21, 29}, {22, 30}, {23, 31}, {24, 32}, {25, 33}, {26, 34}, {27, 35}}},
     "Error on PortC and PortD ",
     "PortC and PortD-> Okay",
     "PortC and PortD-> Failed",
     nullptr},
    {5,
     "PortF and PortG -> Unknow",
     kSetupFG,
     "31",
     "30",
     6,
     {{{11, 68}, {12, 69}, {13, 70}, {16, 71}, {17, 72}, {18, 73}}},
     "",
     "PortF and PortG -> Okay",
     "PortF and PortG -> Failed",
     &kPortEToPortF},
}};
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

std::int16_t& ErrorsOf(const PortPair& pair, RunState& run) {
  return run.pairErrors[static_cast<std::size_t>(pair.statusLine - 1)];
}

StepEnd ConnectionProblem(RunState& run) {
  run.view.ShowMessage(std::string(kConnectionProblem), Icon::None, Title::None);
  run.view.EndProgram();
  return StepEnd::ProgramEnded;
}

// A command whose prompt must come, or the connection is lost.
bool SendPrompted(RunState& run, std::string_view command) {
  run.Send(command);
  return run.Await(cmd::kStoppedPrompt) == link::kSeen;
}

void CheckPattern(const PortPair& pair, const Pattern& pattern, RunState& run) {
  run.Send(cmd::MemoryWrite(pair.writeAddress, cmd::Hex(pattern.value)));
  run.Await(cmd::kStoppedPrompt);
  run.Send(cmd::MemoryExamine(pair.examineAddress));
  if (run.Await(cmd::ExamineEcho(pair.examineAddress, pattern.value)) != link::kSeen) {
    std::int16_t& errors = ErrorsOf(pair, run);
    errors = AddSaturated(errors, 1);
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
  run.progress = AddSaturated(run.progress, 1);
  run.view.SetProgress(run.progress);
}

StepEnd CheckExtraLine(const PortPair& pair, const ExtraLineCheck& check, RunState& run) {
  if (!SendPrompted(run, cmd::MemoryWrite(check.drive.address, check.drive.value))) return ConnectionProblem(run);
  if (!SendPrompted(run, cmd::MemoryWrite(check.clear.address, check.clear.value))) return ConnectionProblem(run);
  run.Send(cmd::MemoryExamine(pair.examineAddress));
  if (run.Await(cmd::ExamineEcho(pair.examineAddress, check.expected)) != link::kSeen) {
    run.view.MarkPin(check.pins.first);
    run.view.MarkPin(check.pins.second);
    std::int16_t& errors = ErrorsOf(pair, run);
    errors = AddSaturated(errors, 1);
  }
  if (!SendPrompted(run, cmd::kEndExamine)) return ConnectionProblem(run);
  // The bar moves on; the count of pattern checks does not.
  run.view.SetProgress(AddSaturated(run.view.GetProgress(), 1));
  return StepEnd::Done;
}

}  // namespace

const std::array<PortPair, 5>& PortPairs() { return kPortPairs; }

StepEnd PortPairTest(const PortPair& pair, RunState& run) {
  for (const MemoryWrite& write : pair.setup) {
    if (!SendPrompted(run, cmd::MemoryWrite(write.address, write.value))) return ConnectionProblem(run);
  }
  for (const Pattern& pattern : PatternsOf(pair)) {
    CheckPattern(pair, pattern, run);
    // The extra line is checked after the walking zero, F/G having no
    // alternating phase.
    const bool walkingZeroDone = pattern.phase == Phase::WalkingZero && pattern.bit == pair.bits - 1;
    if (walkingZeroDone && pair.extraCheck) {
      if (const StepEnd end = CheckExtraLine(pair, *pair.extraCheck, run); end != StepEnd::Done) return end;
    }
  }
  const bool passed = ErrorsOf(pair, run) == 0;
  run.view.SetPairStatus(pair.statusLine, std::string(passed ? pair.okayText : pair.failedText));
  return StepEnd::Done;
}

}  // namespace brenmoor::boardtest
