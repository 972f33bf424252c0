// Writes one of the made-up series of runs' records into a folder, as their
// stations would, to look at what brenmoor-records makes of them:
//   write_series SERIES FOLDER   (SERIES: 1-run, 200-runs, 100000-runs,
//                                 all-passing, 5-stations-30-days, or N-runs)
#include <QCommandLineParser>
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "support/record_series.h"

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Writes one of the made-up series of runs' records into a folder, as their stations would.");
  parser.addPositionalArgument("SERIES", "1-run, 200-runs, 100000-runs, all-passing, 5-stations-30-days, or N-runs");
  parser.addPositionalArgument("FOLDER", "where the records are written");
  if (const auto end = brenmoor::cli::ParseCommandLineWithArguments(parser, argc, argv, "write_series")) return *end;
  const QStringList given = parser.positionalArguments();
  if (given.size() != 2) return brenmoor::cli::Refuse("write_series takes a series and a folder");
  const std::string name = given[0].toStdString();
  const brenmoor::testsupport::RecordSeries series = brenmoor::testsupport::SeriesNamed(name, std::atoi(name.c_str()));
  QString why;
  if (!brenmoor::testsupport::WriteSeries(series, given[1], why)) {
    std::fprintf(stderr, "write_series: %s\n", why.toLocal8Bit().constData());
    return 1;
  }
  std::printf("%d records of %s in %s\n", series.runs, series.name.c_str(), given[1].toLocal8Bit().constData());
  return 0;
}
