// brenmoor-demo: the station's window and run on a simulated pod and board,
// good or with a fault given on the command line (--help lists them).
#include <QApplication>
#include <cstdio>

#include "sim/scenario.h"
#include "sim/sim_pod.h"
#include "ui/run_host.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::printf("usage: brenmoor-demo [fault...]\nA good board unless faults are given:\n%s",
                brenmoor::sim::ScenarioHelp().c_str());
    return 0;
  }
  std::string error;
  const auto scenario = brenmoor::sim::ParseScenario(args, error);
  if (!scenario) {
    std::fprintf(stderr, "brenmoor-demo: %s (see --help)\n", error.c_str());
    return 2;
  }
  brenmoor::sim::SimPod pod(*scenario);
  brenmoor::ui::RunHost host(pod.DevicePath(), QCoreApplication::applicationDirPath().toStdString());
  if (!host.Load()) return host.ExitStatus();
  host.Window().show();
  const int status = app.exec();
  return status != 0 ? status : host.ExitStatus();
}
