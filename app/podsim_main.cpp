// podsim: a simulated BDM pod and test board on a pseudo-terminal. Prints the
// device to open, then serves it until interrupted; with --show-demo it also
// shows the board running each download.
#include <QCommandLineParser>
#include <string>

#include "cli/command_line.h"
#include "sim/pod_server.h"
#include "sim/scenario.h"

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "A simulated BDM pod and test board on a pseudo-terminal: prints the device to open, then serves it until "
      "interrupted. A good board unless faults are given.");
  const QCommandLineOption showDemo(
      "show-demo", "after a download, show the board running it for SECONDS (5 when left out, up to 600)", "SECONDS");
  parser.addOption(showDemo);
  brenmoor::sim::AddScenarioOptions(parser);
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "podsim", {{"show-demo", "5"}})) return *end;
  std::string error;
  const auto config = brenmoor::sim::ScenarioFromOptions(parser, error);
  if (!config) return brenmoor::cli::Refuse(error);
  double showSeconds = 0;
  if (parser.isSet(showDemo)) {
    bool number = false;
    showSeconds = parser.value(showDemo).toDouble(&number);
    if (!number || !(showSeconds > 0 && showSeconds <= 600)) {
      return brenmoor::cli::Refuse("bad value '" + parser.value(showDemo).toStdString() +
                                   "' for --show-demo=SECONDS (seconds, up to 600)");
    }
  }
  return brenmoor::sim::ServeUntilStopped(*config, showSeconds);
}
