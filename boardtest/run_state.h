#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boardtest/operator_view.h"
#include "boardtest/run_outcome.h"
#include "link/clock.h"
#include "link/pod_link.h"

namespace brenmoor::boardtest {

// Counts are 16-bit and never below 0: an addition stops at the top.
std::int16_t AddSaturated(std::int16_t count, int addend);

// What one run works with: the link, the window, the clock of its waits, and
// what it has done so far. Made afresh by every run.
struct RunState {
  link::PodLink& link;
  OperatorView& view;
  link::Clock& clock;
  // The progress bar's value, which only the run sets: pattern checks, F/G's
  // extra line and demo records done.
  std::int16_t progress = 0;
  RunOutcome outcome;  // what the run found so far; its end once it ends
  // Characters the line took, and writes it refused (a dead line), so far.
  std::int64_t charactersTaken = 0;
  int writesRefused = 0;

  // Writes a command and CR LF. False when the line refused it.
  bool Send(std::string_view command);
  // Writes exactly `text`, nothing added. False when the line refused it.
  bool Write(std::string_view text);
  // waitfor on the run's link and clock: link::kSeen or link::kTimedOut.
  std::int16_t Await(std::string_view text);
  // One more step done: the bar shows it at once.
  void AdvanceProgress();
  // The platform's error report, then the end of the program.
  RunEnd Fatal(std::string report);
};

}  // namespace brenmoor::boardtest
