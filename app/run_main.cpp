// brenmoor-run: one whole board test on serial port 1 without the window,
// printed on the terminal as the console view shows it; every option is
// ticked and every message is answered at once. For a station without a
// display.
#include <QCommandLineParser>
#include <QCoreApplication>

#include "cli/command_line.h"
#include "console/console_run.h"

#ifndef BRENMOOR_PORT1
#error "BRENMOOR_PORT1 names the device of serial port 1"
#endif

int main(int argc, char** argv) {
  // Like the station it takes no option but --help and --version, and
  // answers those without opening the port.
  QCommandLineParser parser;
  parser.setApplicationDescription(QString("One whole board test on serial port 1 (%1) without the window, printed on "
                                           "the terminal: every option ticked, every message answered at once.")
                                       .arg(BRENMOOR_PORT1));
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "brenmoor-run")) return *end;

  QCoreApplication app(argc, argv);
  return brenmoor::console::RunPrinted(BRENMOOR_PORT1, QCoreApplication::applicationDirPath().toStdString());
}
