#include "boardtest/run_state.h"

#include <algorithm>

#include "link/commands.h"
#include "link/waitfor.h"

namespace brenmoor::boardtest {

std::int16_t AddSaturated(std::int16_t count, int addend) {
  return static_cast<std::int16_t>(std::clamp(count + addend, 0, static_cast<int>(INT16_MAX)));
}

// A write the line did not take shows up as a silent pod at the next wait,
// which is how every step already deals with a dead line.
bool RunState::Send(std::string_view command) { return Write(link::cmd::Line(command)); }

bool RunState::Write(std::string_view text) {
  if (!link.Output(text)) {
    ++writesRefused;
    return false;
  }
  charactersTaken += static_cast<std::int64_t>(text.size());
  return true;
}

std::int16_t RunState::Await(std::string_view text) { return link::waitfor(link, text, clock); }

void RunState::AdvanceProgress() {
  progress = AddSaturated(progress, 1);
  view.SetProgress(progress);
}

RunEnd RunState::Fatal(std::string report) {
  outcome.failure = std::move(report);
  view.ShowMessage(outcome.failure, Icon::Critical, Title::Brenmoor);
  view.EndProgram();
  return RunEnd::PlatformFailure;
}

}  // namespace brenmoor::boardtest
