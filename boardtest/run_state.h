#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "boardtest/operator_view.h"
#include "link/clock.h"
#include "link/pod_link.h"

namespace brenmoor::boardtest {

// How far a step of the run got.
enum class StepEnd {
  Done,            // carry on
  ProgramEnded,    // "Connection Problem" shown, EndProgram called
  PlatformFailure  // the platform's error report shown, EndProgram called
};

// Counts are 16-bit and never below 0: an addition stops at the top.
std::int16_t AddSaturated(std::int16_t count, int addend);

// What one run works with: the link, the window, the clock of its waits, and
// its own counts. Made afresh by every run.
struct RunState {
  link::PodLink& link;
  OperatorView& view;
  link::Clock& clock;
  std::array<std::int16_t, 5> pairErrors{};  // T/J, AD/H, A/B, C/D, F/G
  std::int16_t progress = 0;                 // pattern checks done
  std::string failure;                       // the platform's report, if any

  // Writes a command and CR LF.
  void Send(std::string_view command);
  // Writes exactly `text`, nothing added.
  void Write(std::string_view text);
  // waitfor on the run's link and clock: link::kSeen or link::kTimedOut.
  std::int16_t Await(std::string_view text);
  // The platform's error report, then the end of the program.
  StepEnd Fatal(std::string report);
};

}  // namespace brenmoor::boardtest
