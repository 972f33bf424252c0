#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "boardtest/chip_pins.h"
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

// A fault that a diagnosis found alone on its pair (or the interconnect
// step's codes named), as often as runs found it: the same fault however the
// records worded it.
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

// A board named by its records, tested more than once: its runs' verdicts
// in the order they started.
struct BoardRuns {
  std::string board;
  std::vector<boardtest::Verdict> verdicts;
};

// Downloads read back, by what they found.
struct ReadBacks {
  std::int64_t verified = 0;
  std::int64_t failed = 0;
};

// What the records under some folders come to, gathered a record at a time:
// its memory grows with the stations, days, pins, faults found and boards
// named, never with the runs of a board.
class Summary {
 public:
  static constexpr int kPins = boardtest::kChipPins;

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
  // How often each pin was marked, [1..kPins].
  const std::array<std::int64_t, kPins + 1>& PinCounts() const { return pinRuns_; }
  // The pins that were marked, most often first (ties: the lower pin first).
  std::vector<PinRank> Pareto() const;
  // The faults found alone on their pair, most often first (ties: in the
  // order of their words), each once whatever words its records gave it.
  std::vector<FaultRank> Faults() const;
  const NotOneFault& NotOne() const { return notOne_; }
  const ReadBacks& ReadBack() const { return readBacks_; }
  // The boards tested more than once, by their names.
  std::vector<BoardRuns> BoardsTestedAgain() const;
  // Files that were not records, by NotARecord.
  const std::array<std::int64_t, kNotARecordKinds>& Skipped() const { return skipped_; }
  std::int64_t SkippedCount() const;
  // The damaged files by what was found wrong, and the folders not listed by
  // why: the reader's words, a few of them.
  const std::map<std::string, std::int64_t>& DamagedBy() const { return damagedBy_; }
  const std::map<std::string, std::int64_t>& FoldersNotListed() const { return foldersNotListed_; }
  std::int64_t NewestVersionSeen() const { return newestVersion_; }

 private:
  void CountPins(const RecordRead& record);
  void CountFindings(const RecordRead& record);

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
  ReadBacks readBacks_;
  // Of each board named: its runs' starts and verdicts, in the order read.
  std::map<std::string, std::vector<std::pair<std::string, boardtest::Verdict>>> boards_;
  std::array<std::int64_t, kNotARecordKinds> skipped_{};
  std::map<std::string, std::int64_t> damagedBy_;
  std::map<std::string, std::int64_t> foldersNotListed_;
  std::int64_t newestVersion_ = 0;
};

// A pair's diagnosis with its pair's title: "PortA and PortB: lines 2 and 3
// shorted (pins 54-55 / 62-63)".
std::string DiagnosisWithPair(const PairRead& pair);

}  // namespace brenmoor::records
