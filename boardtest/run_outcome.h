#pragma once

#include <string>

namespace brenmoor::boardtest {

// How a run ended, and how far each of its steps got: a step that finished
// lets the run go on to the next.
enum class RunEnd {
  Finished,         // a step: done, go on; the run: its verdict given (and the demo loaded on a pass)
  Abandoned,        // the pod did not answer "stop", "device" or "reset"
  ProgramEnded,     // "Connection Problem": EndProgram was called
  PlatformFailure,  // the line or the demo file failed: report shown, EndProgram called
};

// The run's judgement of the board, given once the selected pairs are tested.
enum class Verdict {
  None,         // the run ended before it judged the board
  BoardPassed,  // no pair had an error
  BoardFailed,  // some pair had one: "Board Failed" was shown
};

// What a run came to, for its caller. The window has already been told.
struct RunOutcome {
  RunEnd end = RunEnd::Finished;
  Verdict verdict = Verdict::None;  // a passed board stays passed if the download then fails
  std::string failure;              // the platform's report, for PlatformFailure
};

}  // namespace brenmoor::boardtest
