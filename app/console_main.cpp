// brenmoor-console: a whole board test on the embedded simulated pod and
// board, printed on the terminal: what the window shows, line by line.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <string>

#include "app/printed_run.h"
#include "boardtest/station_settings.h"
#include "cli/command_line.h"
#include "sim/scenario.h"
#include "sim/sim_pod.h"

// Registers the scenario, record and switch options on one parser, builds a simulated pod from the
// parsed scenario and passes its device path to the printed run. Options must be added before the
// parse, and a refused command line returns before any pod exists.
int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "One whole board test on a simulated pod and board, printed on the terminal. A good board unless faults are "
      "given.");
  brenmoor::sim::AddScenarioOptions(parser);
  brenmoor::records::RecordOptions records;
  records.AddTo(parser, true);
  const brenmoor::boardtest::StationSwitches switches;
  switches.AddTo(parser, false);
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "brenmoor-console")) return *end;
  std::string error;
  const auto scenario = brenmoor::sim::ScenarioFromOptions(parser, error);
  if (!scenario) return brenmoor::cli::Refuse(error);

  QCoreApplication app(argc, argv);
  brenmoor::sim::SimPod pod(*scenario);
  // The run is given just the device path, so pod must outlive this call, as a local of main does.
  return brenmoor::app::PrintedRunRecorded(pod.DevicePath(), parser, records, "brenmoor-console",
                                           switches.Verify(parser), switches.Interconnect(parser));
}
