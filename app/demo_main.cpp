// brenmoor-demo: the station's window and run on a simulated pod and board,
// good or with a fault given on the command line (--help lists them).
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "records/run_recording.h"
#include "sim/scenario.h"
#include "sim/sim_pod.h"
#include "ui/message_answerer.h"
#include "ui/run_host.h"

namespace {

// The operator of --auto: presses Test once the window is up and OK on each
// message box once it has been seen a moment; ends the program after the run.
void OperateByItself(brenmoor::ui::RunHost& host) {
  new brenmoor::ui::MessageAnswerer(std::chrono::milliseconds(300), &host);
  QObject::connect(&host, &brenmoor::ui::RunHost::runFinished, &host,
                   [&host](const brenmoor::boardtest::RunOutcome& outcome) {
                     std::printf("%s", host.Window().LogText().toStdString().c_str());
                     QCoreApplication::exit(brenmoor::boardtest::ExitStatus(outcome));
                   });
  QTimer::singleShot(500, &host, [&host] { emit host.Window().testRequested(); });
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "The station's window and run on a simulated pod and board. A good board unless faults are given.");
  const QCommandLineOption automatic(
      "auto", "press Test, answer each message after a moment, end after the run (status 0 when the board passed)");
  parser.addOption(automatic);
  brenmoor::sim::AddScenarioOptions(parser);
  brenmoor::records::RecordOptions records;
  records.AddTo(parser, false);
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "brenmoor-demo")) return *end;
  std::string error;
  const auto scenario = brenmoor::sim::ScenarioFromOptions(parser, error);
  if (!scenario) return brenmoor::cli::Refuse(error);

  QApplication app(argc, argv);
  brenmoor::sim::SimPod pod(*scenario);
  brenmoor::ui::RunHost host(pod.DevicePath(), QCoreApplication::applicationDirPath().toStdString());
  if (!host.Load()) return host.ExitStatus();
  brenmoor::records::RunRecording recording(parser, records, "brenmoor-demo",
                                            [&host](const std::string& line) { host.Tell(line); });
  QObject::connect(&host, &brenmoor::ui::RunHost::runStarted, [&recording] { recording.RunStarts(); });
  QObject::connect(&host, &brenmoor::ui::RunHost::runFinished,
                   [&recording](const brenmoor::boardtest::RunOutcome& outcome) { recording.RunEnded(outcome); });
  host.Window().show();
  if (parser.isSet(automatic)) OperateByItself(host);
  return host.Shutdown(app.exec());
}
