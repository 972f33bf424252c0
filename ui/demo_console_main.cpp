// A whole board test on the embedded simulated pod and board, printed on the
// terminal: what the window shows, line by line.
#include <QCoreApplication>
#include <cstdio>

#include "link/pod_link.h"
#include "sim/scenario.h"
#include "sim/sim_pod.h"
#include "test/test_run.h"
#include "ui/console_view.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::printf("usage: brenmoor-console [fault...]\n%s", brenmoor::sim::ScenarioHelp().c_str());
    return 0;
  }
  std::string error;
  const auto scenario = brenmoor::sim::ParseScenario(args, error);
  if (!scenario) {
    std::fprintf(stderr, "brenmoor-console: %s\n", error.c_str());
    return 2;
  }
  brenmoor::sim::SimPod pod(*scenario);
  brenmoor::link::PodLink link(pod.DevicePath());
  brenmoor::ui::ConsoleView view;
  const auto outcome = brenmoor::test::TestRun(link, view, {&brenmoor::link::DefaultClock(),
                                                            QCoreApplication::applicationDirPath().toStdString()});
  return outcome.end == brenmoor::test::RunEnd::PlatformFailure ? 1 : 0;
}
