#include "boardtest/run.h"

#include <array>
#include <numeric>

#include "boardtest/demo_download.h"
#include "boardtest/port_pairs.h"
#include "boardtest/run_state.h"
#include "link/commands.h"
#include "link/waitfor.h"

namespace brenmoor::boardtest {
namespace {

namespace cmd = link::cmd;

constexpr std::string_view kResetPod = "RESET BDM POD";
constexpr std::string_view kConnectionOk = "BDM POD CONNECTION OK";
constexpr std::string_view kNoAnswer = "Either Connection Problem or Reset BDM POD and Try Again";
constexpr std::string_view kBoardPassed = "BOARD PASSED";
constexpr std::string_view kPinsHighlighted = "Pins with possible error are highlighted!";
constexpr std::string_view kBoardFailed = "Board Failed";

// Progress steps each option adds to the bar's maximum: one per line of the
// demo file, one per pattern check (and F/G's extra line).
constexpr int kDemoSteps = 177;
constexpr int kH1Steps = 36;
constexpr int kH2Steps = 49;

RunOutcome OutcomeOf(StepEnd end, const RunState& run) {
  switch (end) {
    case StepEnd::ProgramEnded:
      return {RunEnd::ProgramEnded, {}};
    case StepEnd::PlatformFailure:
      return {RunEnd::PlatformFailure, run.failure};
    case StepEnd::Done:
      break;
  }
  return {RunEnd::Finished, {}};
}

StepEnd ReopenLine(RunState& run) {
  if (const auto closed = run.link.PortOpen(false); !closed.ok()) return run.Fatal(closed.error);
  if (const auto set = run.link.Settings(cmd::kRunSettings); !set.ok()) return run.Fatal(set.error);
  if (const auto opened = run.link.PortOpen(true); !opened.ok()) return run.Fatal(opened.error);
  return StepEnd::Done;
}

void SetBudget(RunState& run) {
  int budget = 0;
  if (run.view.IsTicked(Option::LoadDemo)) budget += kDemoSteps;
  if (run.view.IsTicked(Option::H1)) budget += kH1Steps;
  if (run.view.IsTicked(Option::H2)) budget += kH2Steps;
  if (budget == 0) return;
  run.view.SetProgressMax(static_cast<std::int16_t>(budget));
  run.view.SetProgress(0);
}

// A pod that shows no ">" after its reset asks its start-up questions instead.
void Connect(RunState& run) {
  if (run.Await(cmd::kReadyPrompt) == link::kSeen) {
    run.view.SetLog(std::string(kConnectionOk) + std::string(cmd::kCrLf));
    return;
  }
  run.Write(cmd::kDialogueChoice);
  run.Await(cmd::kDialoguePrompt);
  run.Send(cmd::kDialogueClock);
}

bool HaltTarget(RunState& run) {
  for (const std::string_view command : {cmd::kStop, cmd::kDevice, cmd::kReset}) {
    run.Send(command);
    if (run.Await(cmd::kStoppedPrompt) != link::kSeen) return false;
  }
  return true;
}

StepEnd TestPairs(RunState& run) {
  const auto& pairs = PortPairs();
  // H1 selects T/J and AD/H, H2 the other three.
  const std::array<Option, 5> selectedBy = {Option::H1, Option::H1, Option::H2, Option::H2, Option::H2};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!run.view.IsTicked(selectedBy[i])) continue;
    if (const StepEnd end = PortPairTest(pairs[i], run); end != StepEnd::Done) return end;
  }
  return StepEnd::Done;
}

StepEnd GiveVerdict(RunState& run, const RunSetup& setup) {
  const int errors = std::accumulate(run.pairErrors.begin(), run.pairErrors.end(), 0);
  if (errors == 0) {
    run.view.AppendLog(std::string(kBoardPassed));
    if (run.view.IsTicked(Option::LoadDemo)) return DemoDownload(run, setup.programFolder);
    return StepEnd::Done;
  }
  run.view.AppendLog(std::string(kPinsHighlighted));
  run.view.ShowMessage(std::string(kBoardFailed), Icon::Critical, Title::Brenmoor);
  for (int beep = 0; beep < 3; ++beep) run.view.Beep();
  return StepEnd::Done;
}

}  // namespace

RunOutcome TestRun(link::PodLink& link, OperatorView& view, const RunSetup& setup) {
  RunState run{link, view, *setup.clock, {}, 0, {}};

  view.ClearPinMarks();
  view.SetLog("");
  if (const StepEnd end = ReopenLine(run); end != StepEnd::Done) return OutcomeOf(end, run);
  run.Write(cmd::kCrLf);
  view.ShowMessage(std::string(kResetPod), Icon::None, Title::None);
  SetBudget(run);
  for (const PortPair& pair : PortPairs()) view.SetPairStatus(pair.statusLine, std::string(pair.unknownText));

  Connect(run);
  if (!HaltTarget(run)) {
    view.ShowMessage(std::string(kNoAnswer), Icon::None, Title::None);
    return {RunEnd::Abandoned, {}};
  }
  if (const StepEnd end = TestPairs(run); end != StepEnd::Done) return OutcomeOf(end, run);
  return OutcomeOf(GiveVerdict(run, setup), run);
}

}  // namespace brenmoor::boardtest
