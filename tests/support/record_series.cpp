#include "support/record_series.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "boardtest/port_pairs.h"
#include "diagnosis/pair_faults.h"
#include "records/record_reading.h"

namespace brenmoor::testsupport {
namespace {

using boardtest::PortPair;
using diagnosis::Fault;
using diagnosis::FaultKind;
using diagnosis::LineOf;

const std::array kLookedAt{
    RecordSeries{"1-run", 1, 1, 1},
    RecordSeries{"200-runs", 200, 2, 3},
    RecordSeries{"100000-runs", 100000, 4, 30},
    RecordSeries{"all-passing", 120, 2, 2, false},
    RecordSeries{"5-stations-30-days", 900, 5, 30},
};

// A number that looks random, the same for the same `n` and `salt`.
std::uint64_t Mixed(std::uint64_t n, std::uint64_t salt) {
  std::uint64_t z = n * 0x9E3779B97F4A7C15ULL + salt * 0xBF58476D1CE4E5B9ULL + 0x94D049BB133111EBULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

int Below(int n, std::uint64_t salt, int bound) {
  return static_cast<int>(Mixed(static_cast<std::uint64_t>(n), salt) % static_cast<std::uint64_t>(bound));
}

struct Planted {
  const PortPair* pair = nullptr;
  Fault fault;
};

// The board's fault, if it has one, in tenths of a percent of the runs: the
// batch's short on A/B 12%, other shorts 8%, stuck lines 4%, open lines 2%.
// The first run of a series has the batch's short, so that one run shows a fault.
std::optional<Planted> FaultOf(const RecordSeries& series, int n) {
  const auto pairs = boardtest::PortPairs();
  if (!series.faults) return std::nullopt;
  const int share = n == 0 ? 0 : Below(n, 1, 1000);
  const PortPair& pair = pairs[static_cast<std::size_t>(Below(n, 2, static_cast<int>(pairs.size())))];
  const int lines = static_cast<int>(diagnosis::LinesOf(pair).size());
  const int line = Below(n, 3, lines);
  const std::string name(pair.name);
  const auto shorted = [](const PortPair& on, int first, int second) {
    return Planted{&on, {std::string(on.name), FaultKind::Shorted, {LineOf(on, first), LineOf(on, second)}, {}}};
  };
  if (share < 120) return shorted(pairs[2], 2, 3);
  if (share < 200) {
    const int first = Below(n, 4, pair.bits - 1);
    return shorted(pair, first, first + 1);
  }
  if (share < 240) return Planted{&pair, {name, FaultKind::Stuck, {LineOf(pair, line)}, Below(n, 5, 2)}};
  if (share < 260) return Planted{&pair, {name, FaultKind::Stuck, {LineOf(pair, line)}, 0}};
  return std::nullopt;
}

// About one run in 125 is abandoned: the pod stops answering.
bool Abandoned(const RecordSeries& series, int n) { return series.faults && n > 0 && Below(n, 6, 1000) < 8; }

void MarkOnce(std::vector<int>& marked, std::pair<int, int> pins) {
  for (const int pin : {pins.first, pins.second}) {
    if (std::find(marked.begin(), marked.end(), pin) == marked.end()) marked.push_back(pin);
  }
}

// The pair's test as the station makes it on a board with `fault` (none: a
// good pair): each check's reading, and the pins of each walking check and
// of the extra line that did not read back.
boardtest::PairOutcome Tested(const PortPair& pair, const std::optional<Fault>& fault) {
  boardtest::PairOutcome tested;
  tested.name = std::string(pair.name);
  for (const auto& planned : boardtest::ChecksOf(pair)) {
    const std::uint8_t read = fault ? diagnosis::Predict(*fault, planned.expected) : planned.expected;
    const bool echoed = read == planned.expected;
    tested.checks.push_back({planned.kind, planned.bit, planned.expected, echoed, read});
    if (echoed) continue;
    ++tested.errors;
    if (planned.kind == boardtest::CheckKind::ExtraLine) {
      MarkOnce(tested.pinsMarked, pair.extraCheck->pins);
    } else if (planned.kind != boardtest::CheckKind::Alternating) {
      MarkOnce(tested.pinsMarked, pair.pins[static_cast<std::size_t>(planned.bit)]);
    }
  }
  tested.finished = true;
  tested.duration = std::chrono::duration<double>(2.5);
  return tested;
}

}  // namespace

std::span<const RecordSeries> LookedAtSeries() { return kLookedAt; }

RecordSeries SeriesNamed(const std::string& name, int runs) {
  for (const RecordSeries& series : kLookedAt) {
    if (series.name == name) return series;
  }
  return {std::to_string(runs) + "-runs", runs, 4, 10};
}

SeriesRun RunOf(const RecordSeries& series, int n) {
  SeriesRun run;
  const int station = n % series.stations + 1;
  run.station = {"bench" + std::to_string(station), station % 2 == 0 ? "brenmoor-run" : "brenmoor", "0.1",
                 4100 + station};
  boardtest::RunOutcome& outcome = run.outcome;
  outcome.options = {true, true, true};
  outcome.board = "SN" + std::to_string(100000 + n);
  const auto firstDay = std::chrono::system_clock::time_point(std::chrono::seconds(1796083200));  // 2026-12-01
  const auto spread = std::chrono::seconds(std::int64_t{series.days} * 86400 - 3600);
  outcome.started = firstDay + spread * n / std::max(series.runs, 1);
  outcome.duration = std::chrono::duration<double>(31.5);
  const std::optional<Planted> planted = FaultOf(series, n);
  const bool abandoned = Abandoned(series, n);
  for (const PortPair& pair : boardtest::PortPairs()) {
    outcome.pairs.push_back(
        Tested(pair, planted && planted->pair == &pair ? std::optional(planted->fault) : std::nullopt));
    if (abandoned) break;
  }
  if (abandoned) {
    outcome.end = boardtest::RunEnd::Abandoned;
  } else if (planted) {
    outcome.verdict = boardtest::Verdict::BoardFailed;
  } else {
    outcome.verdict = boardtest::Verdict::BoardPassed;
    outcome.download =
        boardtest::DownloadOutcome{177, 177, 9042, std::chrono::duration<double>(27.8), boardtest::DownloadEnd::Loaded};
  }
  return run;
}

bool WriteSeries(const RecordSeries& series, const QString& folder, QString& why) {
  if (!QDir().mkpath(folder)) {
    why = "cannot make " + folder;
    return false;
  }
  for (int n = 0; n < series.runs; ++n) {
    const SeriesRun run = RunOf(series, n);
    QFile file(QDir(folder).filePath(QString::fromStdString(records::RecordFileName(run.outcome, run.station, n + 1))));
    const QByteArray bytes = records::RecordBytes(diagnosis::Diagnosed(run.outcome), run.station);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      why = "cannot write " + file.fileName() + ": " + file.errorString();
      return false;
    }
  }
  return true;
}

// What makes two runs' records differ beyond their station, board and start:
// the fault planted, if any, and whether the run was abandoned.
using RunKind = std::pair<std::optional<Fault>, bool>;

RunKind KindOf(const RecordSeries& series, int n) {
  const std::optional<Planted> planted = FaultOf(series, n);
  return {planted ? std::optional(planted->fault) : std::nullopt, Abandoned(series, n)};
}

records::Summary SummedSeries(const RecordSeries& series) {
  records::Summary summary;
  // Each kind of run read back once, from its first run's bytes: reading
  // 100,000 would take a minute, and the others differ only where copied.
  std::map<RunKind, std::pair<records::Read, records::RecordRead>> readBack;
  for (int n = 0; n < series.runs; ++n) {
    const SeriesRun run = RunOf(series, n);
    auto [at, added] = readBack.try_emplace(KindOf(series, n));
    auto& [read, record] = at->second;
    if (added) {
      const QByteArray bytes = records::RecordBytes(diagnosis::Diagnosed(run.outcome), run.station);
      read = records::ReadRecord(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), record);
    }
    if (!read.isRecord) {
      summary.Skip(read);
      continue;
    }
    record.host = run.station.host;
    record.program = run.station.program;
    record.board = run.outcome.board;
    record.started = records::UtcText(run.outcome.started);
    summary.Add(record);
  }
  return summary;
}

}  // namespace brenmoor::testsupport
