#include "console/console_run.h"

#include <cstdio>

#include "boardtest/run.h"
#include "console/console_view.h"
#include "link/pod_link.h"

namespace brenmoor::console {

int RunPrinted(const std::string& device, const std::string& programFolder) {
  link::PodLink line(device);
  if (const link::Status opened = line.PortOpen(true); !opened.ok()) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    return 1;
  }
  ConsoleView view;
  const auto outcome = boardtest::TestRun(line, view, {&link::DefaultClock(), programFolder});
  std::fflush(stdout);
  return outcome.verdict == boardtest::Verdict::BoardPassed && outcome.end == boardtest::RunEnd::Finished ? 0 : 1;
}

}  // namespace brenmoor::console
