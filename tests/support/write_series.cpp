// Writes one of the made-up series of runs' records into a folder, as their
// stations would, to look at what brenmoor-records makes of them:
//   write_series SERIES FOLDER   (SERIES: 1-run, 200-runs, 100000-runs,
//                                 all-passing, 5-stations-30-days, or N-runs)
#include <cstdio>
#include <string>

#include "support/record_series.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_series SERIES FOLDER\n");
    return 2;
  }
  const std::string name = argv[1];
  const brenmoor::testsupport::RecordSeries series = brenmoor::testsupport::SeriesNamed(name, std::atoi(name.c_str()));
  QString why;
  if (!brenmoor::testsupport::WriteSeries(series, QString::fromLocal8Bit(argv[2]), why)) {
    std::fprintf(stderr, "write_series: %s\n", why.toLocal8Bit().constData());
    return 1;
  }
  std::printf("%d records of %s in %s\n", series.runs, series.name.c_str(), argv[2]);
  return 0;
}
