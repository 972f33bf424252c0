// What keeping a record adds to a run: on the caller's thread (the window's,
// for the station) the run's diagnosis, made once as it ends, and the
// hand-over of the run to the keeper, and on the keeper's thread the
// record's making and its writing into a folder, flushed and renamed. Runs of a full board with its download, real ones
// on the simulated pod, their outcomes kept many times.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_command_line.h"
#include "bench/timings.h"
#include "records/record.h"
#include "records/record_files.h"
#include "records/record_keeper.h"
#include "support/clocks.h"
#include "support/demo_file.h"
#include "support/station.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Print(const char* what, std::vector<double> ms) {
  const brenmoor::bench::Timings times(std::move(ms));
  std::printf("  %-50s min %8.3f ms  median %8.3f ms  max %8.3f ms\n", what, times.Least(), times.Median(),
              times.Most());
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = brenmoor::bench::BenchCommandLine(argc, argv, "record_writing_bench",
                                                         "What keeping a record adds to a run: on the caller's thread, "
                                                         "and the record made and written on the keeper's.")) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  constexpr int kRecords = 500;
  brenmoor::testsupport::Station station({.board = {.shorts = {{54, 55}}}}, {true, true, true});
  station.WriteDemoFile(brenmoor::testsupport::DemoFile());
  brenmoor::testsupport::FastClock fast(50);
  const brenmoor::boardtest::RunOutcome failed = station.Run(fast);
  brenmoor::testsupport::Station good({}, {true, true, true});
  good.WriteDemoFile(brenmoor::testsupport::DemoFile());
  const auto runStart = Clock::now();
  const brenmoor::boardtest::RunOutcome passed = good.Run();
  const double runMs = Ms(Clock::now() - runStart);

  const auto stationInfo = brenmoor::records::ThisStation("record_bench");
  QTemporaryDir folder;
  std::vector<double> diagnose, make, write, handOver;
  // The diagnosis is made once, as the run ends; the record reads it.
  for (int n = 0; n < kRecords; ++n) {
    const auto t0 = Clock::now();
    const auto run = brenmoor::diagnosis::Diagnosed(n % 2 ? failed : passed);
    diagnose.push_back(Ms(Clock::now() - t0));
  }
  const auto failedRun = brenmoor::diagnosis::Diagnosed(failed);
  const auto passedRun = brenmoor::diagnosis::Diagnosed(passed);
  for (int n = 0; n < kRecords; ++n) {
    const auto& run = n % 2 ? failedRun : passedRun;
    const auto& outcome = run.outcome;
    const auto t0 = Clock::now();
    const QByteArray bytes = brenmoor::records::RecordBytes(run, stationInfo);
    const auto t1 = Clock::now();
    const auto written = brenmoor::records::WriteRecordFile(
        folder.path().toStdString(), brenmoor::records::RecordFileName(outcome, stationInfo, n + 1), bytes);
    const auto t2 = Clock::now();
    if (!written.ok()) {
      std::fprintf(stderr, "%s\n", written.error.c_str());
      return 1;
    }
    make.push_back(Ms(t1 - t0));
    write.push_back(Ms(t2 - t1));
  }
  {
    QTemporaryDir kept;
    brenmoor::records::RecordKeeper keeper(kept.path().toStdString(), kept.filePath("spool").toStdString(), stationInfo,
                                           [](const std::string&) {});
    for (int n = 0; n < kRecords; ++n) {
      const auto t0 = Clock::now();
      keeper.Keep(n % 2 ? failedRun : passedRun);
      handOver.push_back(Ms(Clock::now() - t0));
    }
    keeper.Flush();
  }
  std::printf("record: %d records of a full run (a passed board with its download, a failed one)\n", kRecords);
  Print("on the caller's thread: the diagnosis, as it ends", diagnose);
  Print("on the caller's thread: Keep()", handOver);
  Print("on the keeper's thread: the record made", make);
  Print("on the keeper's thread: written, flushed, renamed", write);
  std::printf("  for scale: one whole good run with its download took %.0f ms\n", runMs);
  return 0;
}
