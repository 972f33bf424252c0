// brenmoor-records over 1,000, 10,000 and 100,000 records (goal: under 3 s on
// one core for 100,000, its memory flat as the count grows). The records are
// written as a station writes them (RecordOf, indented JSON, its file name),
// for runs over a month on four stations: most boards pass, some fail with a
// short or a stuck line (their checks read as with it, so that their
// diagnosis finds it), a few are not judged. Each count is timed with the
// program pinned to one core (the first of those its caller allows), its
// files in the page cache (just written), by its wall time, CPU and peak
// resident memory.
//   build/bin/records_bench [FOLDER]   (default: a temporary folder, removed after)
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_command_line.h"
#include "boardtest/port_pairs.h"
#include "diagnosis/pair_faults.h"
#include "records/record.h"
#include "records/record_reading.h"

extern char** environ;

namespace {

using namespace brenmoor;

// A run as a station would record it: every pair with its checks and their
// bytes read, the download after a pass.
boardtest::RunOutcome RunNumber(int n) {
  boardtest::RunOutcome outcome;
  outcome.options = {true, true, true};
  outcome.board = "SN" + std::to_string(100000 + n);
  const auto monthStart = std::chrono::system_clock::time_point(std::chrono::seconds(1796083200));  // 2026-12-01
  outcome.started = monthStart + std::chrono::seconds(n * 26);  // 100,000 runs over a month
  outcome.duration = std::chrono::duration<double>(31.5);
  const bool shorted = n % 17 == 3;
  const bool stuck = n % 41 == 7;
  const bool abandoned = n % 97 == 11;
  for (const auto& pair : boardtest::PortPairs()) {
    boardtest::PairOutcome tested;
    tested.name = std::string(pair.name);
    // What the pair's checks read with its fault, if it has one: the
    // record's diagnosis finds it.
    std::optional<diagnosis::Fault> fault;
    const std::string name(pair.name);
    if (shorted && pair.name == "A/B") {
      fault = diagnosis::Fault{name,
                               diagnosis::FaultKind::Shorted,
                               {diagnosis::LineOf(pair, 2 + n % 3), diagnosis::LineOf(pair, 3 + n % 3)},
                               std::nullopt};
    }
    if (stuck && pair.name == "T/J")
      fault = diagnosis::Fault{name, diagnosis::FaultKind::Stuck, {diagnosis::LineOf(pair, 3)}, 1};
    for (const auto& planned : boardtest::ChecksOf(pair)) {
      const std::uint8_t read = fault ? diagnosis::Predict(*fault, planned.expected) : planned.expected;
      tested.checks.push_back({planned.kind, planned.bit, planned.expected, true, read});
      if (read != planned.expected) ++tested.errors;
    }
    tested.finished = true;
    if (fault) {
      for (const diagnosis::FaultLine& line : fault->lines) {
        for (const int pin : {line.pins.first, line.pins.second}) {
          if (std::find(tested.pinsMarked.begin(), tested.pinsMarked.end(), pin) == tested.pinsMarked.end()) {
            tested.pinsMarked.push_back(pin);
          }
        }
      }
    }
    outcome.pairs.push_back(std::move(tested));
    if (abandoned) break;
  }
  if (abandoned) {
    outcome.end = boardtest::RunEnd::Abandoned;
  } else if (shorted || stuck) {
    outcome.verdict = boardtest::Verdict::BoardFailed;
  } else {
    outcome.verdict = boardtest::Verdict::BoardPassed;
    outcome.download =
        boardtest::DownloadOutcome{177, 177, 9042, std::chrono::duration<double>(27.8), boardtest::DownloadEnd::Loaded};
  }
  return outcome;
}

void WriteRecords(const QString& folder, int from, int to) {
  const std::vector<records::StationInfo> stations = {{"bench1", "brenmoor", "0.1", 4101},
                                                      {"bench2", "brenmoor", "0.1", 4102},
                                                      {"bench3", "brenmoor-run", "0.1", 4103},
                                                      {"bench4", "brenmoor", "0.1", 4104}};
  for (int n = from; n < to; ++n) {
    const boardtest::RunOutcome outcome = RunNumber(n);
    const records::StationInfo& station = stations[static_cast<std::size_t>(n % 4)];
    QFile file(QDir(folder).filePath(QString::fromStdString(records::RecordFileName(outcome, station, n + 1))));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(records::RecordBytes(diagnosis::Diagnosed(outcome), station)) <= 0) {
      std::fprintf(stderr, "cannot write %s\n", file.fileName().toLocal8Bit().constData());
      std::exit(1);
    }
  }
}

struct Measured {
  double seconds = 0;
  double cpu = 0;
  long peakKiB = 0;
  int status = -1;
};

// Runs `args` (the program first) to its end, its output to `out`.
Measured Timed(const std::vector<std::string>& args, const std::string& out) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Measured measured;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return measured;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measured.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  measured.peakKiB = usage.ru_maxrss;
  measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return measured;
}

// The reader alone, in this process: microseconds a record, reading the
// record of run `n` over and over.
double ReaderMicroseconds(int n) {
  const QByteArray bytes =
      records::RecordBytes(diagnosis::Diagnosed(RunNumber(n)), {"bench1", "brenmoor", "0.1", 4101});
  const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  constexpr int kReads = 20000;
  records::RecordRead record;
  int read = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kReads; ++i) read += records::ReadRecord(text, record).isRecord ? 1 : 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (read != kReads) std::fprintf(stderr, "run %d's record not read\n", n);
  return seconds * 1e6 / kReads;
}

std::string FirstLine(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readLine().trimmed().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = brenmoor::bench::BenchCommandLine(
          argc, argv, "records_bench",
          "brenmoor-records over 1,000, 10,000 and 100,000 records on one of the CPUs this benchmark may run on: time "
          "and peak memory (about 1 min, 1.7 GB of records).",
          brenmoor::bench::Argument{
              "FOLDER", "where the records are written (a temporary folder, removed after, unless given)"})) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  QTemporaryDir scratch;
  const QString folder = argc > 1 ? QString(argv[1]) : scratch.filePath("records");
  QDir().mkpath(folder);
  // One core, for the program and so for what it spawns: the first of those
  // the caller lets it run on.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    std::perror("records_bench: sched_getaffinity");
    return 1;
  }
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) {
    std::perror("records_bench: sched_setaffinity");
    return 1;
  }
  const std::string program = QDir(QCoreApplication::applicationDirPath()).filePath("brenmoor-records").toStdString();
  const std::string out = scratch.filePath("summary.txt").toStdString();

  std::printf("brenmoor-records over N records (on CPU %d alone, files in the page cache)\n", cpu);
  std::printf("%9s  %9s  %8s  %8s  %10s\n", "records", "written", "wall s", "CPU s", "peak KiB");
  int written = 0;
  for (const int count : {1000, 10000, 100000}) {
    const auto start = std::chrono::steady_clock::now();
    WriteRecords(folder, written, count);
    written = count;
    const double writing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Measured m = Timed({program, folder.toStdString()}, out);
    std::printf("%9d  %8.1fs  %8.2f  %8.2f  %10ld   %s\n", count, writing, m.seconds, m.cpu, m.peakKiB,
                m.status == 0 ? "" : "(status not 0)");
    std::printf("           %s\n", FirstLine(out).c_str());
    std::fflush(stdout);
  }
  const std::string page = scratch.filePath("runs.html").toStdString();
  const std::string csv = scratch.filePath("runs.csv").toStdString();
  const std::string map = scratch.filePath("map.png").toStdString();
  const Measured all = Timed({program, "--csv", csv, "--map", map, "--html", page, folder.toStdString()}, out);
  std::printf("%9d  with --csv, --map (PNG), --html: %.2f s wall, %.2f s CPU, %ld KiB peak%s\n", written, all.seconds,
              all.cpu, all.peakKiB, all.status == 0 ? "" : " (status not 0)");
  std::printf("the reader alone: %.1f us a passed run's record, %.1f us a failed run's (a short)\n",
              ReaderMicroseconds(0), ReaderMicroseconds(3));
  std::printf("goal: under 3 s for 100000 on one core, memory flat as the count grows\n");
  return 0;
}
