#pragma once

#include <QString>
#include <span>
#include <string>

#include "boardtest/run_outcome.h"
#include "records/record.h"
#include "records/summary.h"

// Runs as a line's stations record them, made up to look at what
// brenmoor-records draws and writes at a line's scale: most boards pass;
// those that fail have a short between two lines of a pair, a line stuck
// high or low, or a line cut open, their checks read as with it (so their
// diagnosis finds it) and their pins marked as a station marks them. One
// short on A/B is far more common than the rest, as one bad batch makes it.
// A few runs are abandoned. The same series is the same runs every time.
namespace brenmoor::testsupport {

struct RecordSeries {
  std::string name;  // for a file or a test's name: "100000-runs"
  int runs = 0;
  int stations = 1;
  int days = 1;
  bool faults = true;  // false: every board passes
};

// The series the map and the page are looked at over: one run, 200, 100,000,
// every run passing, five stations over 30 days.
std::span<const RecordSeries> LookedAtSeries();

// The series of `name` among LookedAtSeries, or one of `runs` runs over four
// stations and ten days.
RecordSeries SeriesNamed(const std::string& name, int runs = 60);

struct SeriesRun {
  boardtest::RunOutcome outcome;
  records::StationInfo station;
};

// Run `n` (0 to series.runs - 1) of the series.
SeriesRun RunOf(const RecordSeries& series, int n);

// Writes each run's record into `folder` as its station would; false, with
// `why` said, when a file cannot be written.
bool WriteSeries(const RecordSeries& series, const QString& folder, QString& why);

// The series summed up as brenmoor-records sums it, each record's bytes read
// back as the program reads a file's, without the files.
records::Summary SummedSeries(const RecordSeries& series);

}  // namespace brenmoor::testsupport
