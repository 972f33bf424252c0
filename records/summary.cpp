/*
 * Adds up records one at a time into counters and maps, from which the const methods build sorted
 * lists on demand. Add first drops records older than the since day, then feeds the same record to
 * the tallies, the pin counts, the findings and the board histories; files that gave no record go
 * through Skip instead. SetSince has to come before the first Add, as records already counted are
 * not looked at again. Pin arrays are indexed by pin number, with place 0 unused.
 */
#include "records/summary.h"

#include <algorithm>
#include <span>

#include "boardtest/port_pairs.h"
#include "diagnosis/diagnosis.h"

namespace brenmoor::records {
namespace {

// "PortA and PortB" for a pair this program knows, "Interconnect" for the
// step; else its name.
std::string TitleOf(const std::string& pairName) {
  if (pairName == diagnosis::kInterconnect) return std::string(diagnosis::kInterconnectTitle);
  for (const auto& known : boardtest::PortPairs()) {
    if (known.name == pairName) return diagnosis::PairTitle(known);
  }
  // A name this program does not know is shown as the record has it, so it still gets a title.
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
  if (record.verdict == boardtest::Verdict::BoardPassed) {
    ++passed;
  } else if (record.verdict == boardtest::Verdict::BoardFailed) {
    ++failed;
  } else {
    ++notJudged;
    // The end's value is the index, so it must stay below the array's size of 4.
    ++notJudgedBy[static_cast<std::size_t>(record.end)];
  }
}

double Tally::Yield() const {
  const std::int64_t judged = passed + failed;
  // Runs without a verdict do not weigh on the yield: 3 passed, 1 failed and 2 not judged give 75.
  // The -1 keeps "none judged" apart from a true 0 percent.
  return judged == 0 ? -1 : 100.0 * static_cast<double>(passed) / static_cast<double>(judged);
}

bool Summary::Add(const RecordRead& record) {
  // Days of the form 2026-12-30 sort as text in the order of time, so comparing strings is enough.
  // The since day itself is counted, and a record left out changes nothing but leftOut_.
  if (!since_.empty() && record.Day() < std::string_view(since_)) {
    ++leftOut_;
    return false;
  }
  all_.Add(record);
  byStation_[record.host].Add(record);
  byDay_[std::string(record.Day())].Add(record);
  CountPins(record);
  CountFindings(record);
  if (record.readBack == ReadBackRead::Verified) ++readBacks_.verified;
  if (record.readBack == ReadBackRead::Failed) ++readBacks_.failed;
  if (!record.board.empty()) boards_[record.board].emplace_back(record.started, record.verdict);
  return true;
}

std::vector<BoardRuns> Summary::BoardsTestedAgain() const {
  std::vector<BoardRuns> again;
  for (const auto& [board, runs] : boards_) {
    if (runs.size() < 2) continue;
    auto inOrder = runs;
    // Records come in the order they were read, not run. ISO 8601 starts in UTC sort as text, and
    // runs with equal starts keep the order read.
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    BoardRuns& found = again.emplace_back();
    found.board = board;
    for (const auto& run : inOrder) found.verdicts.push_back(run.second);
  }
  return again;
}

// Each pin once a run, whichever pairs marked it, and each other pin marked
// in the same run.
void Summary::CountPins(const RecordRead& record) {
  std::array<bool, kPins + 1> marked{};
  for (const PairRead& pair : record.pairs) {
    for (const int pin : pair.pinsMarked) {
      // Only the first pair in the record's order to mark a pin is credited with it, so a pin's
      // counts over the pairs add up to its pinRuns_. Pins must lie in 1..kPins, as they index the
      // arrays unchecked.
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
        // Both orders are counted: pins 2 and 5 in one run raise [2 * kSides + 5] and [5 * kSides
        // + 2], so that Pareto finds a pin's companions in its own row.
        ++together_[static_cast<std::size_t>(pin) * kSides + static_cast<std::size_t>(other)];
      }
    }
  }
}

namespace {

// The interconnect step of a run where its codes named one fault: that is
// the run's diagnosis, as the run printed it, for what the pairs saw too.
const PairRead* StepNamingOne(const RecordRead& record) {
  for (const PairRead& pair : record.pairs) {
    if (pair.name == diagnosis::kInterconnect && pair.diagnosed && pair.finding == diagnosis::Finding::OneFault) {
      return &pair;
    }
  }
  return nullptr;
}

}  // namespace

// Each fault its pairs' diagnoses found, and each reason for naming none,
// once a run.
void Summary::CountFindings(const RecordRead& record) {
  std::vector<const FaultRank*> found;
  bool several = false;
  bool outside = false;
  bool unknown = false;
  bool undiagnosed = false;
  const PairRead* step = StepNamingOne(record);
  // A step that named one fault stands for the whole run: the pairs' own findings, undiagnosed
  // ones included, are then not counted, or one short could be ranked several times.
  for (const PairRead& pair : step ? std::span<const PairRead>(step, 1) : std::span<const PairRead>(record.pairs)) {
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
        // Two pairs of a run may name an equal fault, which counts once. The pointers in `found`
        // stay good while faults_ grows, since a std::map does not move its elements.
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
  // The flags hold each reason to one count a run, but a run may add to more than one reason, and
  // to a fault's rank as well.
  notOne_.several += several ? 1 : 0;
  notOne_.outside += outside ? 1 : 0;
  notOne_.unknown += unknown ? 1 : 0;
  notOne_.undiagnosed += undiagnosed ? 1 : 0;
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
  // Neither isRecord nor again is looked at here, so the caller must pass only files really
  // skipped: `why` starts as NotJson, and another Read could be counted as that.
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
    // The names are joined by falling count: 5 runs on one pair and 2 on another put the first
    // one's name in front. Equal counts stay in the order of the names, from the map and the
    // stable sort.
    for (const auto& pair : pairs) rank.pair += (rank.pair.empty() ? "" : ", ") + pair.second;
    for (int other = 1; other <= kPins; ++other) {
      const std::int64_t n = together_[static_cast<std::size_t>(pin) * kSides + static_cast<std::size_t>(other)];
      if (n > 0) rank.markedWith.emplace_back(other, n);
    }
    std::stable_sort(rank.markedWith.begin(), rank.markedWith.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    ranks.push_back(std::move(rank));
  }
  // The ranks were built by rising pin, and the stable sort keeps that order among equal counts.
  std::stable_sort(ranks.begin(), ranks.end(), [](const PinRank& a, const PinRank& b) { return a.runs > b.runs; });
  return ranks;
}

}  // namespace brenmoor::records
