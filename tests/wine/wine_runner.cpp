// brenmoor-wine-run: brenmoor-run's whole board test on COM1, for the runs
// of the Windows package under Wine, with Wine's gap in serial events worked
// around (comm_event_fix.h). The program folder (the demo file's) is the
// runner's own.
#include <QCoreApplication>

#include "comm_event_fix.h"
#include "console/console_run.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!brenmoor::wine::RedirectSerialPortCommEvents()) return 2;
  return brenmoor::console::RunPrinted(BRENMOOR_PORT1, QCoreApplication::applicationDirPath().toStdString());
}
