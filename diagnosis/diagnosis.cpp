/*
 * Explains what each pair's checks read by trying every fault of the pair model and keeping those
 * that predict all of it. Pairs are taken in the outcome's order, because the lines one pair
 * leaves driven become possible partners of a short in the pairs after it. Diagnosed joins these
 * results with the interconnect step's and the outcome itself, and the functions after it look
 * them up and put them into words.
 */
#include "diagnosis/diagnosis.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "diagnosis/interconnect_diagnosis.h"

namespace brenmoor::diagnosis {
namespace {

using boardtest::CheckOutcome;
using boardtest::PortPair;

const PortPair* PairNamed(std::string_view name) {
  for (const PortPair& pair : boardtest::PortPairs()) {
    if (pair.name == name) return &pair;
  }
  return nullptr;
}

// Whether `fault` reads, in every check that was seen, what the check read.
bool Fits(const Fault& fault, std::span<const CheckOutcome> checks) {
  return std::all_of(checks.begin(), checks.end(), [&](const CheckOutcome& check) {
    const std::uint8_t predicted = Predict(fault, check.expected);
    if (check.read) return predicted == *check.read;
    return !check.echoed || predicted == check.expected;  // an unseen check says nothing
  });
}

int Distance(std::pair<int, int> a, std::pair<int, int> b) {
  // The smallest gap between any end of one line and any end of the other: pins 54 / 62 and 55 /
  // 63 give 1, 9, 7 and 1, so 1.
  return std::min({std::abs(a.first - b.first), std::abs(a.first - b.second), std::abs(a.second - b.first),
                   std::abs(a.second - b.second)});
}

// How far apart the pins a fault joins are: the nearer, the likelier a
// bridge of solder. A fault of one line joins none.
int Spread(const Fault& fault) {
  return fault.lines.size() < 2 ? 0 : Distance(fault.lines[0].pins, fault.lines[1].pins);
}

std::string Joined(const std::vector<std::string>& items, std::string_view between, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The last separator stands only before the final item: three items with ", " and " and " give
    // "a, b and c", two give "a and b".
    if (i > 0) text += i + 1 == items.size() ? last : between;
    text += items[i];
  }
  return text;
}

}  // namespace

PairDiagnosis DiagnosePair(const PortPair& pair, const boardtest::PairOutcome& found,
                           std::span<const DrivenLine> driven) {
  PairDiagnosis diagnosis;
  // Only the address is kept, so the pair must outlive the diagnosis; Diagnose passes entries of
  // the pair table.
  diagnosis.pair = &pair;
  const auto planned = boardtest::ChecksOf(pair);
  diagnosis.checksPlanned = static_cast<int>(planned.size());
  // Checks beyond the plan are ignored, and planned ones that were not made count as not seen: 10
  // planned and 7 found start the count at 3.
  const auto made = std::span(found.checks).first(std::min(found.checks.size(), planned.size()));
  diagnosis.checksNotSeen = static_cast<int>(planned.size() - made.size());
  int wrongBits = 0;
  for (const CheckOutcome& check : made) {
    if (!check.read && !check.echoed) ++diagnosis.checksNotSeen;
    // The XOR leaves a 1 at each bit that differs, and the OR gathers them over all checks: 0x0F
    // expected and 0x0D read marks bit 1.
    if (check.read) wrongBits |= *check.read ^ check.expected;
  }
  for (int bit = 0; bit < 8; ++bit) {
    if ((wrongBits >> bit) & 1) diagnosis.lines.push_back(bit);
  }
  const bool allSeen = diagnosis.checksNotSeen == 0;
  // With nothing read wrong no fault is searched for, but a missing check still forbids calling
  // the pair faultless.
  if (wrongBits == 0) {
    diagnosis.finding = allSeen ? Finding::NoFault : Finding::Unknown;
    return diagnosis;
  }
  std::vector<Fault> fitting;
  for (Fault& fault : FaultsOf(pair, driven)) {
    if (Fits(fault, made)) fitting.push_back(std::move(fault));
  }
  // This comes before the test for unseen checks because those exclude no fault: seeing them could
  // only shorten the list, so an empty one is final.
  if (fitting.empty()) {
    diagnosis.finding = Finding::Outside;  // what was seen already rules out every single fault
    return diagnosis;
  }
  // Even a single fitting fault is held back here, since a check that was not seen might have
  // ruled it out. The wrong bits stay in the diagnosis for Describe.
  if (!allSeen) {
    diagnosis.finding = Finding::Unknown;
    return diagnosis;
  }
  // The kind decides first and the pin distance only between faults of one kind, so a stuck line
  // comes before any short. Being stable, the sort leaves ties in the order of FaultsOf.
  std::stable_sort(fitting.begin(), fitting.end(), [](const Fault& a, const Fault& b) {
    const int rankA = RankOf(a.kind);
    const int rankB = RankOf(b.kind);
    return rankA != rankB ? rankA < rankB : Spread(a) < Spread(b);
  });
  diagnosis.finding = fitting.size() == 1 ? Finding::OneFault : Finding::Several;
  diagnosis.faults = std::move(fitting);
  return diagnosis;
}

std::vector<PairDiagnosis> Diagnose(const boardtest::RunOutcome& outcome) {
  std::vector<PairDiagnosis> diagnoses;
  std::vector<DrivenLine> driven;
  for (const boardtest::PairOutcome& found : outcome.pairs) {
    const PortPair* pair = PairNamed(found.name);
    if (pair == nullptr) continue;
    diagnoses.push_back(DiagnosePair(*pair, found, driven));
    // Added only after the pair's own diagnosis: its lines must not appear there as lines of
    // another pair.
    const auto left = DrivenAfter(*pair);
    driven.insert(driven.end(), left.begin(), left.end());
  }
  return diagnoses;
}

DiagnosedRun Diagnosed(boardtest::RunOutcome outcome) {
  // Both diagnoses are made before the outcome is moved from. The pairs' diagnoses point into the
  // pair table, not into the outcome, so the move leaves them valid.
  std::vector<PairDiagnosis> pairs = Diagnose(outcome);
  std::optional<InterconnectDiagnosis> step;
  if (outcome.interconnect) step = DiagnoseInterconnect(*outcome.interconnect);
  return {std::move(outcome), std::move(pairs), std::move(step)};
}

const PairDiagnosis* DiagnosisOf(const DiagnosedRun& run, std::string_view name) {
  const auto found =
      std::find_if(run.pairs.begin(), run.pairs.end(), [name](const PairDiagnosis& d) { return d.pair->name == name; });
  // The pointer leads into the run's own vector and lasts only as long as that stays unchanged.
  return found != run.pairs.end() ? &*found : nullptr;
}

std::string PairTitle(const PortPair& pair) { return PairTitle(pair.name); }

std::string Describe(const PairDiagnosis& diagnosis, std::size_t listed) {
  const auto lines = LinesOf(*diagnosis.pair);
  std::vector<std::string> wrong;
  for (const int bit : diagnosis.lines) {
    const auto line = std::find_if(lines.begin(), lines.end(), [bit](const PairLine& l) { return l.bit == bit; });
    if (line == lines.end()) {
      wrong.push_back("bit " + std::to_string(bit));
    } else {
      // LineOf takes a position in LinesOf, not a bit number, and the two may differ for an extra
      // line.
      const FaultLine named = LineOf(*diagnosis.pair, static_cast<int>(line - lines.begin()));
      wrong.push_back(LineName(named) + " (pins " + PinsSaid(named) + ")");
    }
  }
  switch (diagnosis.finding) {
    case Finding::NoFault:
      return "no fault found";
    case Finding::OneFault:
      return Describe(diagnosis.faults.front());
    case Finding::Several: {
      std::vector<std::string> faults;
      for (std::size_t i = 0; i < diagnosis.faults.size() && i < listed; ++i) {
        faults.push_back(Describe(diagnosis.faults[i]));
      }
      // With five faults and a limit of three, the list has three descriptions and ends in "; or 2
      // more".
      const std::size_t more = diagnosis.faults.size() - faults.size();
      if (more > 0) faults.push_back(std::to_string(more) + " more");
      return "one of " + std::to_string(diagnosis.faults.size()) +
             " faults that the checks cannot tell apart, most likely first: " + Joined(faults, "; ", "; or ");
    }
    case Finding::Outside:
      return "more than one fault, or one outside the model, on " + Joined(wrong, ", ", " and ");
    case Finding::Unknown: {
      std::string text = "unknown: " + std::to_string(diagnosis.checksNotSeen) + " of " +
                         std::to_string(diagnosis.checksPlanned) + " checks not seen (noise, or a silent pod)";
      if (!wrong.empty()) text += "; read wrong where seen: " + Joined(wrong, ", ", " and ");
      return text;
    }
  }
  return {};
}

std::vector<std::string> FailedPairLines(const DiagnosedRun& run) {
  std::vector<std::string> printed;
  // The step's codes name one fault exactly where the pairs' patterns may not:
  // when they do, that is the run's diagnosis.
  std::optional<std::string> step;
  if (run.interconnect) {
    const std::string said = std::string(kInterconnectTitle) + ": " + Describe(*run.interconnect);
    // A single fault named by the step replaces the pairs' lines altogether, so this returns
    // before any of them is made.
    if (run.interconnect->finding == Finding::OneFault) return {said};
    if (run.outcome.interconnect->errors != 0 || run.interconnect->finding != Finding::NoFault) step = said;
  }
  for (const PairDiagnosis& diagnosis : run.pairs) {
    // The search relies on each diagnosis having been made from a pair of this same outcome, as
    // Diagnosed does; the result is used without a test for the end.
    const auto found = std::find_if(run.outcome.pairs.begin(), run.outcome.pairs.end(),
                                    [&](const auto& pair) { return pair.name == diagnosis.pair->name; });
    // Both must be clean to skip the pair: one with no errors counted but checks not seen is still
    // printed.
    if (found->errors == 0 && diagnosis.finding == Finding::NoFault) continue;
    printed.push_back(PairTitle(*diagnosis.pair) + ": " + Describe(diagnosis, kFaultsListed));
  }
  if (step) printed.push_back(*step);
  return printed;
}

std::string_view NameOf(Finding finding) {
  switch (finding) {
    case Finding::NoFault:
      return "noFault";
    case Finding::OneFault:
      return "oneFault";
    case Finding::Several:
      return "several";
    case Finding::Outside:
      return "outsideModel";
    case Finding::Unknown:
      return "unknown";
  }
  return "unknown";
}

}  // namespace brenmoor::diagnosis
