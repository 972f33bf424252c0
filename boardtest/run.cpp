#include "boardtest/run.h"

#include "boardtest/demo_download.h"
#include "boardtest/interconnect.h"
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

RunEnd ReopenLine(RunState& run) {
  if (const auto closed = run.link.PortOpen(false); !closed.ok()) return run.Fatal(closed.error);
  if (const auto set = run.link.Settings(cmd::kRunSettings); !set.ok()) return run.Fatal(set.error);
  if (const auto opened = run.link.PortOpen(true); !opened.ok()) return run.Fatal(opened.error);
  return RunEnd::Finished;
}

// The bar's maximum: the steps of the download and of each selected pair.
// The options are read here for the outcome too: the window takes no input
// while a run goes on.
void SetBudget(RunState& run, const RunSetup& setup) {
  run.outcome.options = {run.view.IsTicked(Option::LoadDemo), run.view.IsTicked(Option::H1),
                         run.view.IsTicked(Option::H2), setup.interconnect};
  int budget = 0;
  if (run.view.IsTicked(Option::LoadDemo)) budget = kDemoFileSteps + (setup.verify ? kReadBackSteps : 0);
  for (const PortPair& pair : PortPairs()) {
    if (run.view.IsTicked(pair.selectedBy)) budget += ProgressSteps(pair);
  }
  if (setup.interconnect) budget += InterconnectSteps();
  if (budget == 0) return;
  run.view.SetProgressMax(static_cast<std::int16_t>(budget));
  run.view.SetProgress(0);
}

// The log's first line names the board, where the run was given one, so
// the log on the screen and any copy of it say which board they are about.
std::string LogHead(const RunSetup& setup) {
  return setup.board.empty() ? std::string() : "Board " + setup.board + std::string(cmd::kCrLf);
}

// A pod that shows no ">" after its reset asks its start-up questions instead.
void Connect(RunState& run, const RunSetup& setup) {
  if (run.Await(cmd::kReadyPrompt) == link::kSeen) {
    run.view.SetLog(LogHead(setup) + std::string(kConnectionOk) + std::string(cmd::kCrLf));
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

// The selected pairs in order, then the interconnect step when it is on: the
// errors of all of them, or the end of the program that one of them called.
PairResult TestPairs(RunState& run, const RunSetup& setup) {
  PairResult board;
  for (const PortPair& pair : PortPairs()) {
    if (!run.view.IsTicked(pair.selectedBy)) continue;
    const PairResult result = PortPairTest(pair, run);
    board.errors = AddSaturated(board.errors, result.errors);
    if (result.end != RunEnd::Finished) return {result.end, board.errors};
  }
  if (!setup.interconnect) return board;
  const PairResult step = InterconnectTest(run);
  return {step.end, AddSaturated(board.errors, step.errors)};
}

RunEnd GiveVerdict(RunState& run, const RunSetup& setup, std::int16_t errors) {
  if (errors == 0) {
    run.outcome.verdict = Verdict::BoardPassed;
    run.view.AppendLog(std::string(kBoardPassed));
    if (run.view.IsTicked(Option::LoadDemo)) return DemoDownload(run, setup.programFolder, setup.verify);
    return RunEnd::Finished;
  }
  run.outcome.verdict = Verdict::BoardFailed;
  run.view.AppendLog(std::string(kPinsHighlighted));
  run.view.ShowMessage(std::string(kBoardFailed), Icon::Critical, Title::Brenmoor);
  for (int beep = 0; beep < 3; ++beep) run.view.Beep();
  return RunEnd::Finished;
}

RunEnd RunSteps(RunState& run, const RunSetup& setup) {
  run.view.ClearPinMarks();
  run.view.SetLog(LogHead(setup));
  if (const RunEnd end = ReopenLine(run); end != RunEnd::Finished) return end;
  run.Write(cmd::kCrLf);
  run.view.ShowMessage(std::string(kResetPod), Icon::None, Title::None);
  SetBudget(run, setup);
  for (const PortPair& pair : PortPairs()) run.view.SetPairStatus(StatusLine(pair), std::string(pair.unknownText));
  if (setup.interconnect) {
    run.view.SetPairStatus(InterconnectStatusLine(), std::string(InterconnectStatus().unknownText));
  }

  Connect(run, setup);
  if (!HaltTarget(run)) {
    run.view.ShowMessage(std::string(kNoAnswer), Icon::None, Title::None);
    return RunEnd::Abandoned;
  }
  const PairResult pairs = TestPairs(run, setup);
  if (pairs.end != RunEnd::Finished) return pairs.end;
  return GiveVerdict(run, setup, pairs.errors);
}

}  // namespace

std::vector<StatusLineRow> StatusLines(bool interconnect) {
  std::vector<StatusLineRow> lines;
  for (const PortPair& pair : PortPairs()) lines.push_back({StatusLine(pair), pair.caption});
  if (interconnect) lines.push_back({InterconnectStatusLine(), InterconnectStatus().caption});
  return lines;
}

RunOutcome TestRun(link::PodLink& link, OperatorView& view, const RunSetup& setup) {
  RunState run{link, view, *setup.clock, 0, {}};
  run.outcome.board = setup.board;
  run.outcome.boardSource = setup.board.empty() ? BoardSource::None : setup.boardSource;
  run.outcome.started = std::chrono::system_clock::now();
  const auto start = std::chrono::steady_clock::now();
  run.outcome.end = RunSteps(run, setup);
  run.outcome.duration = std::chrono::steady_clock::now() - start;
  return run.outcome;
}

}  // namespace brenmoor::boardtest
