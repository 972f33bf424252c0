// A whole board test on the embedded simulated pod and board, printed on the
// terminal: what the window shows, line by line.
#include <QCoreApplication>
#include <cstdio>

#include "boardtest/run.h"
#include "link/pod_link.h"
#include "sim/scenario.h"
#include "sim/sim_pod.h"
#include "ui/console_view.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int status = 0;
  const auto scenario = brenmoor::sim::ScenarioFromCommandLine({argv + 1, argv + argc}, "brenmoor-console",
                                                               "usage: brenmoor-console [fault...]\n", status);
  if (!scenario) return status;
  brenmoor::sim::SimPod pod(*scenario);
  brenmoor::link::PodLink link(pod.DevicePath());
  brenmoor::ui::ConsoleView view;
  const auto outcome = brenmoor::boardtest::TestRun(
      link, view, {&brenmoor::link::DefaultClock(), QCoreApplication::applicationDirPath().toStdString()});
  return outcome.end == brenmoor::boardtest::RunEnd::PlatformFailure ? 1 : 0;
}
