// brenmoor: the production test station for the MC68HC812A4 board, on
// serial port 1.
#include <QApplication>
#include <QCommandLineParser>

#include "boardtest/station_settings.h"
#include "cli/command_line.h"
#include "records/run_recording.h"
#include "ui/run_host.h"

// Serial port 1 is the build's choice (CMake's BRENMOOR_PORT1), never the
// operator's.
#ifndef BRENMOOR_PORT1
#error "BRENMOOR_PORT1 names the device of serial port 1"
#endif
// What the station is, in the words of CMake's project(DESCRIPTION).
#ifndef BRENMOOR_DESCRIPTION
#error "BRENMOOR_DESCRIPTION is the station's one-line description"
#endif

int main(int argc, char** argv) {
  // Its port, line settings and file are fixed: its options are where it
  // keeps its records and its two switches, and it answers --help and
  // --version without opening the port.
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QString("%1 on serial port 1 (%2), which it opens at start.").arg(BRENMOOR_DESCRIPTION, BRENMOOR_PORT1));
  brenmoor::records::RecordOptions records;
  records.AddTo(parser, false);
  const brenmoor::boardtest::StationSwitches switches;
  switches.AddTo(parser, true);
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "brenmoor")) return *end;

  QApplication app(argc, argv);
  brenmoor::ui::RunHost host(BRENMOOR_PORT1, QCoreApplication::applicationDirPath().toStdString(),
                             switches.Interconnect(parser));
  if (!host.Load()) return host.ExitStatus();
  host.SetSwitches(switches.Verify(parser), switches.AskBoard(parser));
  brenmoor::records::RunRecording recording(parser, records, "brenmoor",
                                            [&host](const std::string& line) { host.Tell(line); });
  QObject::connect(&host, &brenmoor::ui::RunHost::runStarted, [&recording] { recording.RunStarts(); });
  QObject::connect(&host, &brenmoor::ui::RunHost::runFinished,
                   [&recording](const brenmoor::boardtest::RunOutcome& outcome) {
                     recording.RunEnded(brenmoor::diagnosis::Diagnosed(outcome));
                   });
  host.Window().show();
  const int status = host.Shutdown(app.exec());
  return recording.End(status);
}
