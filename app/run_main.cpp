// brenmoor-run: one whole board test on serial port 1 without the window,
// printed on the terminal as the console view shows it; every option is
// ticked and every message is answered at once. For a station without a
// display.
#include <QCoreApplication>

#include "console/console_run.h"

#ifndef BRENMOOR_PORT1
#error "BRENMOOR_PORT1 names the device of serial port 1"
#endif

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return brenmoor::console::RunPrinted(BRENMOOR_PORT1, QCoreApplication::applicationDirPath().toStdString());
}
