#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_reading.h"

namespace brenmoor::records {

// Runs counted by how they ended.
struct Tally {
  std::int64_t runs = 0;
  std::int64_t passed = 0;
  std::int64_t failed = 0;
  std::int64_t notJudged = 0;                 // no verdict: counted by end below
  std::array<std::int64_t, 4> notJudgedBy{};  // by boardtest::RunEnd

  void Add(const RecordRead& record);
  // Passed of the boards judged, in percent; negative when none was.
  double Yield() const;
};

// A pin, as often as it was marked.
struct PinRank {
  int pin = 0;
  std::int64_t runs = 0;  // runs that marked it
  std::string pair;       // the pair it was marked on, most often first when more than one
  std::vector<std::pair<int, std::int64_t>> markedWith;  // other pins of the same runs, most often first
};

// The most pins the summaries name as marked with a pin: the rest are counted.
inline constexpr std::size_t kMostMarkedWith = 5;

// The pins marked with a pin, as the summaries write them: "55 (2), 62 (2),
// 63 (2)", "-" for none, the first kMostMarkedWith and "and 11 more".
std::string MarkedWithText(const PinRank& rank);

// A fault that a diagnosis found alone on its pair, as often as runs found
// it: the same fault however the records worded it.
struct FaultRank {
  diagnosis::Fault fault;
  std::string text;  // in this program's words: "PortA and PortB: lines 2 and 3 shorted (pins 54-55 / 62-63)"
  std::int64_t runs = 0;
};

// Runs whose diagnosis named no one fault, by why: each run once in each.
struct NotOneFault {
  std::int64_t several = 0;      // several faults fit, the checks cannot tell them apart
  std::int64_t outside = 0;      // more than one fault, or one outside the model
  std::int64_t unknown = 0;      // some checks were not seen
  std::int64_t undiagnosed = 0;  // a pair failed in a record without diagnosis (version 1)

  std::int64_t Total() const { return several + outside + unknown + undiagnosed; }
};

// What the records under some folders come to, gathered a record at a time:
// its memory grows with the stations, days, pins and faults found, never with
// the runs.
class Summary {
 public:
  static constexpr int kPins = 112;

  // Takes a record. Those started before `since` (a day, "2026-12-30"; empty
  // for none) are left out: false then.
  bool Add(const RecordRead& record);
  // A file that was not a record.
  void Skip(const Read& why);
  // A folder under those given that could not be listed, and why.
  void SkipFolder(const std::string& why);

  void SetSince(std::string since) { since_ = std::move(since); }
  const std::string& Since() const { return since_; }
  const Tally& All() const { return all_; }
  const std::map<std::string, Tally>& ByStation() const { return byStation_; }
  const std::map<std::string, Tally>& ByDay() const { return byDay_; }
  std::int64_t LeftOut() const { return leftOut_; }
  // How often each pin was marked, [1..112].
  const std::array<std::int64_t, kPins + 1>& PinCounts() const { return pinRuns_; }
  // The pins that were marked, most often first (ties: the lower pin first).
  std::vector<PinRank> Pareto() const;
  // The faults found alone on their pair, most often first (ties: in the
  // order of their words), each once whatever words its records gave it.
  std::vector<FaultRank> Faults() const;
  const NotOneFault& NotOne() const { return notOne_; }
  // Files that were not records, by NotARecord.
  const std::array<std::int64_t, kNotARecordKinds>& Skipped() const { return skipped_; }
  std::int64_t SkippedCount() const;
  // The damaged files by what was found wrong, and the folders not listed by
  // why: the reader's words, a few of them.
  const std::map<std::string, std::int64_t>& DamagedBy() const { return damagedBy_; }
  const std::map<std::string, std::int64_t>& FoldersNotListed() const { return foldersNotListed_; }
  std::int64_t NewestVersionSeen() const { return newestVersion_; }

 private:
  std::string since_;
  Tally all_;
  std::map<std::string, Tally> byStation_;
  std::map<std::string, Tally> byDay_;
  std::int64_t leftOut_ = 0;
  std::array<std::int64_t, kPins + 1> pinRuns_{};
  static constexpr std::size_t kSides = kPins + 1;
  std::vector<std::int64_t> together_ = std::vector<std::int64_t>(kSides * kSides);  // [pin * kSides + other]
  std::map<std::string, std::array<std::int64_t, kPins + 1>> pinsByPair_;
  std::map<diagnosis::Fault, FaultRank> faults_;  // by what they are
  NotOneFault notOne_;
  std::array<std::int64_t, kNotARecordKinds> skipped_{};
  std::map<std::string, std::int64_t> damagedBy_;
  std::map<std::string, std::int64_t> foldersNotListed_;
  std::int64_t newestVersion_ = 0;
};

// The summary as the program prints it: the totals, the stations, the days,
// the pins, the faults, the files skipped.
std::string SummaryText(const Summary& summary, const std::vector<std::string>& folders);

// The one line that counts the files skipped, the damaged ones by what was
// wrong, and the folders not listed, or "" when none was.
std::string SkippedLine(const Summary& summary);

// The one line that counts the runs whose diagnosis named no one fault, or
// "" when there was none.
std::string NotOneFaultLine(const Summary& summary);

// A fault's share of the runs, as the summaries write it: "33.3%".
std::string ShareText(std::int64_t runs, std::int64_t of);

// A pair's diagnosis with its pair's title: "PortA and PortB: lines 2 and 3
// shorted (pins 54-55 / 62-63)".
std::string DiagnosisWithPair(const PairRead& pair);

// The summary as one page of HTML that fetches nothing: the totals, the
// faults found, `svgMap` (an <svg> element), the pins, the stations, the days.
std::string SummaryPage(const Summary& summary, const std::vector<std::string>& folders, std::string_view svgMap);

// A spreadsheet's line of a run, and the line of the columns' names above
// them. A text cell that a spreadsheet would take as a formula (=, +, -, @,
// a tab or a carriage return first) starts with an apostrophe.
std::string CsvHeader();
std::string CsvLine(const RecordRead& record, std::string_view file);

// A yield as the summaries write it: "87.5%", "-" when no board was judged.
std::string YieldText(double yield);

}  // namespace brenmoor::records
