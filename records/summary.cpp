#include "records/summary.h"

#include <algorithm>
#include <cstdio>

#include "boardtest/port_pairs.h"
#include "diagnosis/diagnosis.h"
#include "records/record.h"

namespace brenmoor::records {
namespace {

using boardtest::RunEnd;
using boardtest::Verdict;

constexpr std::array kEnds{RunEnd::Finished, RunEnd::Abandoned, RunEnd::ProgramEnded, RunEnd::PlatformFailure};

std::string_view EndSaid(RunEnd end) {
  switch (end) {
    case RunEnd::Finished:
      return "finished";
    case RunEnd::Abandoned:
      return "abandoned";
    case RunEnd::ProgramEnded:
      return "program ended";
    case RunEnd::PlatformFailure:
      return "platform failure";
  }
  return "unknown";
}

std::string Count(std::int64_t n) { return std::to_string(n); }

std::string Runs(std::int64_t n) { return Count(n) + (n == 1 ? " run" : " runs"); }

// A table of text, its columns padded to their widest cell: numbers to the
// right, words to the left.
class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header, std::vector<bool> numeric)
      : numeric_(std::move(numeric)), rows_{std::move(header)} {}

  void Row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

  std::string Text() const {
    std::vector<std::size_t> widths(numeric_.size(), 0);
    for (const auto& row : rows_) {
      for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows_) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        const std::string pad(widths[i] - row[i].size(), ' ');
        if (i > 0) line += "  ";
        line += numeric_[i] ? pad + row[i] : row[i] + (i + 1 < row.size() ? pad : "");
      }
      text += line + "\n";
    }
    return text;
  }

 private:
  std::vector<bool> numeric_;
  std::vector<std::vector<std::string>> rows_;
};

std::string TallyTable(const std::string& what, const std::map<std::string, Tally>& tallies) {
  TextTable table({what, "runs", "passed", "failed", "not judged", "yield"}, {false, true, true, true, true, true});
  for (const auto& [name, tally] : tallies) {
    table.Row({name, Count(tally.runs), Count(tally.passed), Count(tally.failed), Count(tally.notJudged),
               YieldText(tally.Yield())});
  }
  return table.Text();
}

std::string NotJudgedSaid(const Tally& tally) {
  std::string said = Count(tally.notJudged) + " not judged";
  std::string by;
  for (const RunEnd end : kEnds) {
    const std::int64_t n = tally.notJudgedBy[static_cast<std::size_t>(end)];
    if (n > 0) by += (by.empty() ? "" : ", ") + Count(n) + " " + std::string(EndSaid(end));
  }
  return by.empty() ? said : said + " (" + by + ")";
}

std::string Joined(const std::vector<std::string>& items, const std::string& between) {
  std::string joined;
  for (const auto& item : items) joined += (joined.empty() ? "" : between) + item;
  return joined;
}

// A cell of text: one a spreadsheet would take as a formula is made text by
// a leading apostrophe, which it shows as nothing.
std::string CsvField(std::string_view text) {
  static constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  std::string cell = !text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos
                         ? "'" + std::string(text)
                         : std::string(text);
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The faults' table of the printed summary.
std::string FaultsText(const Summary& summary) {
  const std::vector<FaultRank> faults = summary.Faults();
  const std::string notOne = NotOneFaultLine(summary);
  if (faults.empty() && notOne.empty()) return "\nNo fault was found.\n";
  std::string text = "\nFaults, most often first\n";
  if (faults.empty()) {
    text += "No one fault was found.\n";
  } else {
    TextTable table({"runs", "of runs", "fault"}, {true, true, false});
    for (const FaultRank& rank : faults) {
      table.Row({Count(rank.runs), ShareText(rank.runs, summary.All().runs), rank.text});
    }
    text += table.Text();
  }
  return notOne.empty() ? text : text + notOne + "\n";
}

}  // namespace

std::string MarkedWithText(const PinRank& rank) {
  if (rank.markedWith.empty()) return "-";
  std::vector<std::string> with;
  for (std::size_t i = 0; i < rank.markedWith.size() && i < kMostMarkedWith; ++i) {
    with.push_back(Count(rank.markedWith[i].first) + " (" + Count(rank.markedWith[i].second) + ")");
  }
  std::string text = Joined(with, ", ");
  if (rank.markedWith.size() > kMostMarkedWith) {
    text += " and " + Count(static_cast<std::int64_t>(rank.markedWith.size() - kMostMarkedWith)) + " more";
  }
  return text;
}

std::string ShareText(std::int64_t runs, std::int64_t of) {
  if (of <= 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(runs) / static_cast<double>(of));
  return text;
}

namespace {

// "PortA and PortB" for a pair this program knows; else its name.
std::string TitleOf(const std::string& pairName) {
  for (const auto& known : boardtest::PortPairs()) {
    if (known.name == pairName) return diagnosis::PairTitle(known);
  }
  return pairName;
}

// A fault with its pair's title, in this program's words: the same fault
// is said the same, whatever words its records gave it.
std::string FaultWithPair(const diagnosis::Fault& fault) {
  return TitleOf(fault.pair) + ": " + diagnosis::Describe(fault);
}

}  // namespace

std::string DiagnosisWithPair(const PairRead& pair) {
  return TitleOf(pair.name) + ": " + (pair.diagnosed ? pair.diagnosis : std::string("no diagnosis"));
}

void Tally::Add(const RecordRead& record) {
  ++runs;
  if (record.verdict == Verdict::BoardPassed) {
    ++passed;
  } else if (record.verdict == Verdict::BoardFailed) {
    ++failed;
  } else {
    ++notJudged;
    ++notJudgedBy[static_cast<std::size_t>(record.end)];
  }
}

double Tally::Yield() const {
  const std::int64_t judged = passed + failed;
  return judged == 0 ? -1 : 100.0 * static_cast<double>(passed) / static_cast<double>(judged);
}

std::string YieldText(double yield) {
  if (yield < 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", yield);
  return text;
}

bool Summary::Add(const RecordRead& record) {
  if (!since_.empty() && record.Day() < std::string_view(since_)) {
    ++leftOut_;
    return false;
  }
  all_.Add(record);
  byStation_[record.host].Add(record);
  byDay_[std::string(record.Day())].Add(record);
  // Each pin once a run, whichever pairs marked it.
  std::array<bool, kPins + 1> marked{};
  for (const PairRead& pair : record.pairs) {
    for (const int pin : pair.pinsMarked) {
      if (marked[static_cast<std::size_t>(pin)]) continue;
      marked[static_cast<std::size_t>(pin)] = true;
      ++pinsByPair_[pair.name][static_cast<std::size_t>(pin)];
    }
  }
  for (int pin = 1; pin <= kPins; ++pin) {
    if (!marked[static_cast<std::size_t>(pin)]) continue;
    ++pinRuns_[static_cast<std::size_t>(pin)];
    for (int other = 1; other <= kPins; ++other) {
      if (other != pin && marked[static_cast<std::size_t>(other)]) {
        ++together_[static_cast<std::size_t>(pin) * kSides + static_cast<std::size_t>(other)];
      }
    }
  }
  // Each fault, and each reason for naming none, once a run.
  std::vector<const FaultRank*> found;
  bool several = false;
  bool outside = false;
  bool unknown = false;
  bool undiagnosed = false;
  for (const PairRead& pair : record.pairs) {
    if (!pair.diagnosed) {
      undiagnosed = undiagnosed || pair.Failed();
      continue;
    }
    switch (pair.finding) {
      case diagnosis::Finding::NoFault:
        break;
      case diagnosis::Finding::OneFault: {
        auto [at, added] = faults_.try_emplace(pair.fault);
        if (added) at->second = {pair.fault, FaultWithPair(pair.fault), 0};
        if (std::find(found.begin(), found.end(), &at->second) == found.end()) {
          found.push_back(&at->second);
          ++at->second.runs;
        }
        break;
      }
      case diagnosis::Finding::Several:
        several = true;
        break;
      case diagnosis::Finding::Outside:
        outside = true;
        break;
      case diagnosis::Finding::Unknown:
        unknown = true;
        break;
    }
  }
  notOne_.several += several ? 1 : 0;
  notOne_.outside += outside ? 1 : 0;
  notOne_.unknown += unknown ? 1 : 0;
  notOne_.undiagnosed += undiagnosed ? 1 : 0;
  return true;
}

std::vector<FaultRank> Summary::Faults() const {
  std::vector<FaultRank> ranks;
  ranks.reserve(faults_.size());
  for (const auto& [fault, rank] : faults_) ranks.push_back(rank);
  std::sort(ranks.begin(), ranks.end(), [](const FaultRank& a, const FaultRank& b) {
    return a.runs != b.runs ? a.runs > b.runs : a.text < b.text;
  });
  return ranks;
}

void Summary::Skip(const Read& why) {
  ++skipped_[static_cast<std::size_t>(why.why)];
  if (why.why == NotARecord::Damaged) ++damagedBy_[why.detail];
  if (why.why == NotARecord::NewerVersion) newestVersion_ = std::max(newestVersion_, why.schemaVersion);
}

void Summary::SkipFolder(const std::string& why) { ++foldersNotListed_[why]; }

std::int64_t Summary::SkippedCount() const {
  std::int64_t count = 0;
  for (const std::int64_t n : skipped_) count += n;
  return count;
}

std::vector<PinRank> Summary::Pareto() const {
  std::vector<PinRank> ranks;
  for (int pin = 1; pin <= kPins; ++pin) {
    const std::int64_t runs = pinRuns_[static_cast<std::size_t>(pin)];
    if (runs == 0) continue;
    PinRank rank{pin, runs, {}, {}};
    std::vector<std::pair<std::int64_t, std::string>> pairs;
    for (const auto& [name, counts] : pinsByPair_) {
      if (counts[static_cast<std::size_t>(pin)] > 0) pairs.emplace_back(counts[static_cast<std::size_t>(pin)], name);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& pair : pairs) rank.pair += (rank.pair.empty() ? "" : ", ") + pair.second;
    for (int other = 1; other <= kPins; ++other) {
      const std::int64_t n = together_[static_cast<std::size_t>(pin) * kSides + static_cast<std::size_t>(other)];
      if (n > 0) rank.markedWith.emplace_back(other, n);
    }
    std::stable_sort(rank.markedWith.begin(), rank.markedWith.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    ranks.push_back(std::move(rank));
  }
  std::stable_sort(ranks.begin(), ranks.end(), [](const PinRank& a, const PinRank& b) { return a.runs > b.runs; });
  return ranks;
}

std::string SkippedLine(const Summary& summary) {
  const std::int64_t count = summary.SkippedCount();
  std::vector<std::string> folders;
  for (const auto& [why, n] : summary.FoldersNotListed()) {
    folders.push_back(Count(n) + (n == 1 ? " folder " : " folders ") + why);
  }
  if (count == 0 && folders.empty()) return {};
  std::vector<std::string> kinds;
  for (int k = 0; k < kNotARecordKinds; ++k) {
    const auto why = static_cast<NotARecord>(k);
    const std::int64_t n = summary.Skipped()[static_cast<std::size_t>(k)];
    if (n == 0) continue;
    std::string said = Count(n) + " " + std::string(Described(why));
    if (why == NotARecord::NewerVersion) {
      said += " (up to " + Count(summary.NewestVersionSeen()) + "; this program reads " +
              Count(kOldestSchemaVersionRead) + " to " + Count(kSchemaVersion) +
              ": a newer brenmoor-records reads them)";
    }
    if (why == NotARecord::Damaged) {
      std::vector<std::string> wrong;
      for (const auto& [what, times] : summary.DamagedBy()) wrong.push_back(Count(times) + " " + what);
      said += " (" + Joined(wrong, "; ") + ")";
    }
    kinds.push_back(said);
  }
  std::string line = "skipped";
  if (count > 0) {
    line += " " + Count(count) + (count == 1 ? " file that is not a record: " : " files that are not records: ") +
            Joined(kinds, ", ");
  }
  if (!folders.empty()) line += (count > 0 ? "; and " : " ") + Joined(folders, ", ");
  return line;
}

std::string NotOneFaultLine(const Summary& summary) {
  const NotOneFault& notOne = summary.NotOne();
  if (notOne.Total() == 0) return {};
  std::vector<std::string> why;
  if (notOne.several > 0) {
    why.push_back(Runs(notOne.several) + " where several faults fit and the checks cannot tell them apart");
  }
  if (notOne.outside > 0) why.push_back(Runs(notOne.outside) + " with more than one fault, or one outside the model");
  if (notOne.unknown > 0) why.push_back(Runs(notOne.unknown) + " with checks not seen");
  if (notOne.undiagnosed > 0) {
    why.push_back(Runs(notOne.undiagnosed) + " failed in records without a diagnosis (schema version 1)");
  }
  return "Not named as one fault: " + Joined(why, "; ");
}

std::string SummaryText(const Summary& summary, const std::vector<std::string>& folders) {
  const Tally& all = summary.All();
  std::string text = Count(all.runs) + (all.runs == 1 ? " run" : " runs") + " in " + Joined(folders, ", ");
  if (!summary.Since().empty()) text += " since " + summary.Since();
  text += ": " + Count(all.passed) + " passed, " + Count(all.failed) + " failed, " + NotJudgedSaid(all) + "; yield " +
          YieldText(all.Yield()) + " of the " + Count(all.passed + all.failed) + " boards judged\n";
  if (all.runs > 0) {
    // The faults found first: a pin's count alone misleads, a stuck line
    // marking every pin of its pair.
    text += FaultsText(summary);
    const std::vector<PinRank> pareto = summary.Pareto();
    if (pareto.empty()) {
      text += "\nNo pin was marked.\n";
    } else {
      TextTable table({"pin", "runs", "of runs", "pair", "marked with"}, {true, true, true, false, false});
      for (const PinRank& rank : pareto) {
        table.Row({Count(rank.pin), Count(rank.runs), ShareText(rank.runs, all.runs), rank.pair, MarkedWithText(rank)});
      }
      text += "\nPins marked, most often first\n" + table.Text();
    }
    text += "\nBy station\n" + TallyTable("station", summary.ByStation());
    text += "\nBy day (UTC)\n" + TallyTable("day", summary.ByDay());
  }
  const std::string skipped = SkippedLine(summary);
  if (!skipped.empty()) text += "\n" + skipped + "\n";
  return text;
}

std::string CsvHeader() {
  return "file,started,station,program,board,end,verdict,seconds,failed pairs,pins marked,diagnoses\n";
}

std::string CsvLine(const RecordRead& record, std::string_view file) {
  std::vector<std::string> failedPairs;
  std::vector<std::string> pins;
  std::vector<std::string> diagnoses;
  for (const PairRead& pair : record.pairs) {
    if (pair.errors > 0 || !pair.finished) failedPairs.push_back(pair.name);
    for (const int pin : pair.pinsMarked) pins.push_back(std::to_string(pin));
    if (pair.diagnosed ? pair.finding != diagnosis::Finding::NoFault : pair.Failed()) {
      diagnoses.push_back(DiagnosisWithPair(pair));
    }
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
  return CsvField(file) + "," + CsvField(record.started) + "," + CsvField(record.host) + "," +
         CsvField(record.program) + "," + CsvField(record.board) + "," + std::string(NameOf(record.end)) + "," +
         std::string(NameOf(record.verdict)) + "," + seconds + "," + CsvField(Joined(failedPairs, " ")) + "," +
         Joined(pins, " ") + "," + CsvField(Joined(diagnoses, " | ")) + "\n";
}

}  // namespace brenmoor::records
