// brenmoor-wine-run: brenmoor-run's whole board test on COM1, its records
// and options included, for the runs of the Windows package under Wine, with
// Wine's gap in serial events worked around (comm_event_fix.h). The program
// folder (the demo file's) is the runner's own.
#include <QCommandLineParser>
#include <QCoreApplication>

#include "app/printed_run.h"
#include "boardtest/station_settings.h"
#include "cli/command_line.h"
#include "comm_event_fix.h"

int main(int argc, char** argv) {
  QCommandLineParser parser;
  brenmoor::records::RecordOptions records;
  records.AddTo(parser, true);
  const brenmoor::boardtest::StationSwitches switches;
  switches.AddTo(parser, false);
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "brenmoor-run")) return *end;
  QCoreApplication app(argc, argv);
  if (!brenmoor::wine::RedirectSerialPortCommEvents()) return 2;
  return brenmoor::app::PrintedRunRecorded(BRENMOOR_PORT1, parser, records, "brenmoor-run", switches.Verify(parser),
                                           switches.Interconnect(parser));
}
