#include "diagnosis/diagnosis.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "diagnosis/interconnect_diagnosis.h"

namespace brenmoor::diagnosis {
namespace {

using boardtest::CheckOutcome;
using boardtest::DrivenLine;
using boardtest::FaultKind;
using boardtest::PairFault;
using boardtest::PairLine;
using boardtest::PortPair;

const PortPair* PairNamed(std::string_view name) {
  for (const PortPair& pair : boardtest::PortPairs()) {
    if (pair.name == name) return &pair;
  }
  return nullptr;
}

// Whether `fault` reads, in every check that was seen, what the check read.
bool Fits(std::span<const PairLine> lines, const PairFault& fault, std::span<const CheckOutcome> checks) {
  return std::all_of(checks.begin(), checks.end(), [&](const CheckOutcome& check) {
    const std::uint8_t predicted = boardtest::Predict(lines, fault, check.expected);
    if (check.read) return predicted == *check.read;
    return !check.echoed || predicted == check.expected;  // an unseen check says nothing
  });
}

int Rank(FaultKind kind) {
  const auto model = boardtest::FaultModel();
  return static_cast<int>(
      std::find_if(model.begin(), model.end(), [kind](const auto& shape) { return shape.kind == kind; }) -
      model.begin());
}

int Distance(std::pair<int, int> a, std::pair<int, int> b) {
  return std::min({std::abs(a.first - b.first), std::abs(a.first - b.second), std::abs(a.second - b.first),
                   std::abs(a.second - b.second)});
}

// How far apart the pins a fault joins are: the nearer, the likelier a
// bridge of solder.
int Spread(const PortPair& pair, const PairFault& fault) {
  const auto lines = boardtest::LinesOf(pair);
  const auto& line = lines[static_cast<std::size_t>(fault.line)];
  switch (fault.kind) {
    case FaultKind::Held:
      return 0;
    case FaultKind::Shorted:
    case FaultKind::Crossed:
      return Distance(line.pins, lines[static_cast<std::size_t>(fault.other)].pins);
    case FaultKind::ShortedAcross:
      return Distance(line.pins, boardtest::LinesOf(*fault.otherPair)[static_cast<std::size_t>(fault.other)].pins);
  }
  return 0;
}

std::string LineName(const PairLine& line) {
  return line.extra ? "the extra line" : "line " + std::to_string(line.bit);
}

std::string Pins(const PairLine& line) {
  return std::to_string(line.pins.first) + " / " + std::to_string(line.pins.second);
}

std::string Joined(const std::vector<std::string>& items, std::string_view between, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last : between;
    text += items[i];
  }
  return text;
}

}  // namespace

PairDiagnosis DiagnosePair(const PortPair& pair, const boardtest::PairOutcome& found,
                           std::span<const DrivenLine> driven) {
  PairDiagnosis diagnosis;
  diagnosis.pair = &pair;
  const auto lines = boardtest::LinesOf(pair);
  const auto planned = boardtest::ChecksOf(pair);
  diagnosis.checksPlanned = static_cast<int>(planned.size());
  const auto made = std::span(found.checks).first(std::min(found.checks.size(), planned.size()));
  diagnosis.checksNotSeen = static_cast<int>(planned.size() - made.size());
  int wrongBits = 0;
  for (const CheckOutcome& check : made) {
    if (!check.read && !check.echoed) ++diagnosis.checksNotSeen;
    if (check.read) wrongBits |= *check.read ^ check.expected;
  }
  for (int bit = 0; bit < 8; ++bit) {
    if ((wrongBits >> bit) & 1) diagnosis.lines.push_back(bit);
  }
  const bool allSeen = diagnosis.checksNotSeen == 0;
  if (wrongBits == 0) {
    diagnosis.finding = allSeen ? Finding::NoFault : Finding::Unknown;
    return diagnosis;
  }
  std::vector<PairFault> fitting;
  for (const PairFault& fault : boardtest::FaultsOf(pair, driven)) {
    if (Fits(lines, fault, made)) fitting.push_back(fault);
  }
  if (fitting.empty()) {
    diagnosis.finding = Finding::Outside;  // what was seen already rules out every single fault
    return diagnosis;
  }
  if (!allSeen) {
    diagnosis.finding = Finding::Unknown;
    return diagnosis;
  }
  std::stable_sort(fitting.begin(), fitting.end(), [&pair](const PairFault& a, const PairFault& b) {
    const int rankA = Rank(a.kind);
    const int rankB = Rank(b.kind);
    return rankA != rankB ? rankA < rankB : Spread(pair, a) < Spread(pair, b);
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
    const auto left = boardtest::DrivenAfter(*pair);
    driven.insert(driven.end(), left.begin(), left.end());
  }
  return diagnoses;
}

std::string PairTitle(const PortPair& pair) {
  const std::string_view name = pair.name;
  const auto slash = name.find('/');
  return "Port" + std::string(name.substr(0, slash)) + " and Port" + std::string(name.substr(slash + 1));
}

std::string Describe(const PortPair& pair, const PairFault& fault) {
  const auto lines = boardtest::LinesOf(pair);
  const PairLine& line = lines[static_cast<std::size_t>(fault.line)];
  switch (fault.kind) {
    case FaultKind::Held:
      return LineName(line) + " stuck " + (fault.level != 0 ? "high" : "low") + " or open (pins " + Pins(line) +
             ", either end)";
    case FaultKind::Shorted:
    case FaultKind::Crossed: {
      const PairLine& other = lines[static_cast<std::size_t>(fault.other)];
      const std::string both = other.extra ? LineName(line) + " and the extra line"
                                           : "lines " + std::to_string(line.bit) + " and " + std::to_string(other.bit);
      return both + (fault.kind == FaultKind::Shorted ? " shorted" : " crossed") + " (pins " +
             std::to_string(line.pins.first) + "-" + std::to_string(other.pins.first) + " / " +
             std::to_string(line.pins.second) + "-" + std::to_string(other.pins.second) + ")";
    }
    case FaultKind::ShortedAcross: {
      const PairLine other = boardtest::LinesOf(*fault.otherPair)[static_cast<std::size_t>(fault.other)];
      return LineName(line) + " shorted to " + PairTitle(*fault.otherPair) + " " + LineName(other) +
             ", which that pair's test left low (pins " + Pins(line) + " to " + Pins(other) + ")";
    }
  }
  return {};
}

std::string Describe(const PairDiagnosis& diagnosis, std::size_t listed) {
  const auto lines = boardtest::LinesOf(*diagnosis.pair);
  std::vector<std::string> wrong;
  for (const int bit : diagnosis.lines) {
    const auto line = std::find_if(lines.begin(), lines.end(), [bit](const PairLine& l) { return l.bit == bit; });
    wrong.push_back(line == lines.end() ? "bit " + std::to_string(bit)
                                        : LineName(*line) + " (pins " + Pins(*line) + ")");
  }
  switch (diagnosis.finding) {
    case Finding::NoFault:
      return "no fault found";
    case Finding::OneFault:
      return Describe(*diagnosis.pair, diagnosis.faults.front());
    case Finding::Several: {
      std::vector<std::string> faults;
      for (std::size_t i = 0; i < diagnosis.faults.size() && i < listed; ++i) {
        faults.push_back(Describe(*diagnosis.pair, diagnosis.faults[i]));
      }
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

std::vector<std::string> FailedPairLines(const boardtest::RunOutcome& outcome) {
  std::vector<std::string> printed;
  // The step's codes name one fault exactly where the pairs' patterns may not:
  // when they do, that is the run's diagnosis.
  std::optional<std::string> step;
  if (outcome.interconnect) {
    const InterconnectDiagnosis found = DiagnoseInterconnect(*outcome.interconnect);
    if (found.finding == Finding::OneFault) return {"Interconnect: " + Describe(found)};
    if (outcome.interconnect->errors != 0 || found.finding != Finding::NoFault)
      step = "Interconnect: " + Describe(found);
  }
  const auto diagnoses = Diagnose(outcome);
  for (std::size_t i = 0; i < diagnoses.size(); ++i) {
    const auto found = std::find_if(outcome.pairs.begin(), outcome.pairs.end(),
                                    [&](const auto& pair) { return pair.name == diagnoses[i].pair->name; });
    if (found->errors == 0 && diagnoses[i].finding == Finding::NoFault) continue;
    printed.push_back(PairTitle(*diagnoses[i].pair) + ": " + Describe(diagnoses[i], kFaultsListed));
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
