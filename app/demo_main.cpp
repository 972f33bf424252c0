// brenmoor-demo: the station's window and run on a simulated pod and board,
// good or with a fault given on the command line (--help lists them).
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "boardtest/station_settings.h"
#include "cli/command_line.h"
#include "records/run_recording.h"
#include "sim/scenario.h"
#include "sim/sim_pod.h"
#include "ui/message_answerer.h"
#include "ui/run_host.h"

namespace {

// The operator of --auto: presses Test once the window is up and OK on each
// message box once it has been seen a moment; ends the program after the run
// (if the run has not ended it), with the run's status.
void OperateByItself(brenmoor::ui::RunHost& host, std::optional<int>& runStatus) {
  new brenmoor::ui::MessageAnswerer(std::chrono::milliseconds(300), &host);
  QObject::connect(&host, &brenmoor::ui::RunHost::runFinished, &host,
                   [&host, &runStatus](const brenmoor::boardtest::RunOutcome& outcome) {
                     std::printf("%s", host.Window().LogText().toStdString().c_str());
                     runStatus = brenmoor::boardtest::ExitStatus(outcome);
                     QCoreApplication::exit(*runStatus);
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
  const brenmoor::boardtest::StationSwitches switches;
  switches.AddTo(parser, true);
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "brenmoor-demo")) return *end;
  std::string error;
  const auto scenario = brenmoor::sim::ScenarioFromOptions(parser, error);
  if (!scenario) return brenmoor::cli::Refuse(error);

  QApplication app(argc, argv);
  brenmoor::sim::SimPod pod(*scenario);
  brenmoor::ui::RunHost host(pod.DevicePath(), QCoreApplication::applicationDirPath().toStdString(),
                             switches.Interconnect(parser));
  if (!host.Load()) return host.ExitStatus();
  host.SetSwitches(switches.Verify(parser), switches.AskBoard(parser));
  brenmoor::records::RunRecording recording(parser, records, "brenmoor-demo",
                                            [&host](const std::string& line) { host.Tell(line); });
  QObject::connect(&host, &brenmoor::ui::RunHost::runStarted, [&recording] { recording.RunStarts(); });
  QObject::connect(&host, &brenmoor::ui::RunHost::runFinished,
                   [&recording](const brenmoor::boardtest::RunOutcome& outcome) {
                     recording.RunEnded(brenmoor::diagnosis::Diagnosed(outcome));
                   });
  host.Window().show();
  std::optional<int> runStatus;
  if (parser.isSet(automatic)) OperateByItself(host, runStatus);
  const int status = host.Shutdown(app.exec());
  return recording.End(runStatus.value_or(status));
}
