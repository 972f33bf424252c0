// One passed run with Load Demo ticked on the simulated pod, for tracing the
// system calls of the line. Exits 0 when the demo was loaded.
#include <QCoreApplication>

#include "support/demo_file.h"
#include "support/station.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  brenmoor::testsupport::Station station({}, {true, false, false});
  station.WriteDemoFile(brenmoor::testsupport::DemoFile());
  station.Run();
  const bool loaded = !station.view.messages.empty() && station.view.messages.back().text == "Demo & Boot loaded";
  return loaded && station.pod.Load().ended ? 0 : 1;
}
