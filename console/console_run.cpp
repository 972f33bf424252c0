/*
 * Opens the line to a device, runs one board test over it with a console view, and returns an
 * outcome even when the line does not open.
 */
#include "console/console_run.h"

#include <cstdio>

#include "boardtest/run.h"
#include "console/console_view.h"
#include "link/pod_link.h"

namespace brenmoor::console {

boardtest::RunOutcome RunPrinted(const std::string& device, const std::string& programFolder, const std::string& board,
                                 bool verify, bool interconnect) {
  link::PodLink line(device);
  if (const Status opened = line.PortOpen(true); !opened.ok()) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    // The test never starts here, so the board and the start time are filled in by hand along with
    // the failure.
    boardtest::RunOutcome failed;
    failed.end = boardtest::RunEnd::PlatformFailure;
    failed.failure = opened.error;
    failed.board = board;
    failed.started = std::chrono::system_clock::now();
    return failed;
  }
  ConsoleView view;
  auto outcome = boardtest::TestRun(
      line, view,
      {&link::DefaultClock(), programFolder, board, verify, boardtest::BoardSource::CommandLine, interconnect});
  // Stdout may be buffered when it is a pipe or a file; this pushes out the run's lines before the
  // caller goes on.
  std::fflush(stdout);
  return outcome;
}

}  // namespace brenmoor::console
