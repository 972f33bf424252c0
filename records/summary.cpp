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
  return pairName;
}

// A fault with its pair's title, in this program's words: the same fault
// is said the same, whatever words its records gave it.
std::string FaultWithPair(const diagnosis::Fault& fault) {
  return TitleOf(fault.pair) + ": " + diagnosis::Describe(fault);
}

// The slots are kept at most half taken: a name is found in a probe or two.
constexpr std::size_t kFirstSlots = 1024;

}  // namespace

std::string_view BoardsNamed::NameOf(const Named& named) const {
  return std::string_view(text_).substr(named.at, named.nameSize);
}

std::size_t BoardsNamed::SlotOf(std::string_view board) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>()(board) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t taken = slots_[slot];
    if (taken == 0 || NameOf(named_[taken - 1]) == board) return slot;
  }
}

void BoardsNamed::Grow() {
  slots_.assign(std::max(kFirstSlots, 2 * slots_.size()), 0);
  for (std::size_t i = 0; i < named_.size(); ++i) slots_[SlotOf(NameOf(named_[i]))] = static_cast<std::uint32_t>(i + 1);
}

void BoardsNamed::Add(std::string_view board, std::string_view started, boardtest::Verdict verdict) {
  if (2 * (named_.size() + 1) > slots_.size()) Grow();
  const std::size_t slot = SlotOf(board);
  if (slots_[slot] == 0) {
    named_.push_back({text_.size(), static_cast<std::uint32_t>(board.size()),
                      static_cast<std::uint32_t>(started.size()), verdict, -1});
    text_.append(board).append(started);
    slots_[slot] = static_cast<std::uint32_t>(named_.size());
    return;
  }
  Named& named = named_[slots_[slot] - 1];
  if (named.again < 0) {
    named.again = static_cast<std::int32_t>(again_.size());
    again_.emplace_back();
  }
  again_[static_cast<std::size_t>(named.again)].emplace_back(started, verdict);
}

std::vector<BoardRuns> BoardsNamed::NamedAgain() const {
  std::vector<BoardRuns> again;
  for (const Named& named : named_) {
    if (named.again < 0) continue;
    Runs runs{
        {std::string(std::string_view(text_).substr(named.at + named.nameSize, named.startedSize)), named.verdict}};
    const Runs& later = again_[static_cast<std::size_t>(named.again)];
    runs.insert(runs.end(), later.begin(), later.end());
    std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    BoardRuns& found = again.emplace_back();
    found.board = NameOf(named);
    for (const auto& run : runs) found.verdicts.push_back(run.second);
  }
  std::sort(again.begin(), again.end(), [](const BoardRuns& a, const BoardRuns& b) { return a.board < b.board; });
  return again;
}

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
    ++notJudgedBy[static_cast<std::size_t>(record.end)];
  }
}

double Tally::Yield() const {
  const std::int64_t judged = passed + failed;
  return judged == 0 ? -1 : 100.0 * static_cast<double>(passed) / static_cast<double>(judged);
}

bool Summary::Add(const RecordRead& record) {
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
  if (!record.board.empty()) boards_.Add(record.board, record.started, record.verdict);
  return true;
}

std::vector<BoardRuns> Summary::BoardsTestedAgain() const { return boards_.NamedAgain(); }

// Each pin once a run, whichever pairs marked it, and each other pin marked
// in the same run.
void Summary::CountPins(const RecordRead& record) {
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

}  // namespace brenmoor::records
