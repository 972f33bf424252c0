// brenmoor-run: one whole board test on serial port 1 without the window,
// printed on the terminal as the console view shows it; every option is
// ticked and every message is answered at once. For a station without a
// display.
#include <QCommandLineParser>
#include <QCoreApplication>

#include "app/printed_run.h"
#include "boardtest/station_settings.h"
#include "cli/command_line.h"

#ifndef BRENMOOR_PORT1
#error "BRENMOOR_PORT1 names the device of serial port 1"
#endif

int main(int argc, char** argv) {
  // Like the station it takes no option for its port, and answers --help and
  // --version without opening it.
  QCommandLineParser parser;
  parser.setApplicationDescription(QString("One whole board test on serial port 1 (%1) without the window, printed on "
                                           "the terminal: every option ticked, every message answered at once.")
                                       .arg(BRENMOOR_PORT1));
  brenmoor::records::RecordOptions records;
  records.AddTo(parser, true);
  const brenmoor::boardtest::StationSwitches switches;
  switches.AddTo(parser, false);
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "brenmoor-run")) return *end;

  QCoreApplication app(argc, argv);
  return brenmoor::app::PrintedRunRecorded(BRENMOOR_PORT1, parser, records, "brenmoor-run", switches.Verify(parser),
                                           switches.Interconnect(parser));
}
