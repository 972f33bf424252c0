#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boardtest/operator_view.h"
#include "boardtest/run_outcome.h"
#include "link/clock.h"
#include "link/pod_link.h"

namespace brenmoor::boardtest {

// Where a run finds what it needs besides the link and the window.
struct RunSetup {
  link::Clock* clock = &link::DefaultClock();
  std::string programFolder;                           // holds the demo's S-record file
  std::string board;                                   // the board's identity for the outcome, where the caller has one
  bool verify = false;                                 // read the EEPROM back after the download
  BoardSource boardSource = BoardSource::CommandLine;  // of a board given
  bool interconnect = false;                           // the whole-board interconnect test after the pairs
};

// A status line of the window: its number (1 for the first pair) and its
// caption before any run.
struct StatusLineRow {
  int line;
  std::string_view caption;
};

// The run's status lines in order: one a port pair, then the interconnect
// step's when it is on.
std::vector<StatusLineRow> StatusLines(bool interconnect);

// One whole board test, from clearing the window to the verdict and, on a
// pass with Load Demo ticked, the demo download. Blocks its thread for the
// run (a minute or more with a silent pod). Never exits the process: ending
// the program goes through OperatorView::EndProgram, after which the run
// returns at once without another word to the pod. The outcome holds what
// the run found, as it found it.
RunOutcome TestRun(link::PodLink& link, OperatorView& view, const RunSetup& setup);

}  // namespace brenmoor::boardtest
