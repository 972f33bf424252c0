// brenmoor: the production test station for the MC68HC812A4 board, on
// serial port 1.
#include <QApplication>
#include <QCommandLineParser>

#include "cli/command_line.h"
#include "ui/run_host.h"

// Serial port 1 is the build's choice (CMake's BRENMOOR_PORT1), never the
// operator's.
#ifndef BRENMOOR_PORT1
#error "BRENMOOR_PORT1 names the device of serial port 1"
#endif

int main(int argc, char** argv) {
  // Its port, line settings and file are fixed: the station takes no option
  // but --help and --version, and answers those without opening the port.
  QCommandLineParser parser;
  parser.setApplicationDescription(QString("Production test station for the MC68HC812A4 board through a BDM pod on "
                                           "serial port 1 (%1), which it opens at start.")
                                       .arg(BRENMOOR_PORT1));
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "brenmoor")) return *end;

  QApplication app(argc, argv);
  brenmoor::ui::RunHost host(BRENMOOR_PORT1, QCoreApplication::applicationDirPath().toStdString());
  if (!host.Load()) return host.ExitStatus();
  host.Window().show();
  return host.Shutdown(app.exec());
}
