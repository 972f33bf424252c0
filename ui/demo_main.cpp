// brenmoor-demo: the station's window and run on a simulated pod and board,
// good or with a fault given on the command line (--help lists them).
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "sim/scenario.h"
#include "sim/sim_pod.h"
#include "ui/run_host.h"

namespace {

constexpr char kUsage[] =
    "usage: brenmoor-demo [--auto] [fault...]\n"
    "A good board unless faults are given.\n"
    "  --auto              press Test, answer each message after a moment, end after the run\n"
    "                      (status 0 when the board passed)\n";

// The operator of --auto: presses Test once the window is up and OK on each
// message box once it has been seen a moment; ends the program after the run.
void OperateByItself(brenmoor::ui::RunHost& host) {
  auto* answer = new QTimer(&host);
  answer->setInterval(300);
  QObject::connect(answer, &QTimer::timeout, answer, [seen = static_cast<QWidget*>(nullptr)]() mutable {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box == seen) box->accept();
    seen = box;
  });
  answer->start();
  QObject::connect(&host, &brenmoor::ui::RunHost::runFinished, &host, [&host] {
    const bool passed = host.Window().LogText().contains("BOARD PASSED");
    std::printf("%s", host.Window().LogText().toStdString().c_str());
    QCoreApplication::exit(passed ? 0 : 1);
  });
  QTimer::singleShot(500, &host, [&host] { emit host.Window().testRequested(); });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool automatic = !args.empty() && args[0] == "--auto";
  if (automatic) args.erase(args.begin());
  int status = 0;
  const auto scenario = brenmoor::sim::ScenarioFromCommandLine(args, "brenmoor-demo", kUsage, status);
  if (!scenario) return status;
  brenmoor::sim::SimPod pod(*scenario);
  brenmoor::ui::RunHost host(pod.DevicePath(), QCoreApplication::applicationDirPath().toStdString());
  if (!host.Load()) return host.ExitStatus();
  host.Window().show();
  if (automatic) OperateByItself(host);
  return host.Shutdown(app.exec());
}
