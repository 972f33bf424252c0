#include "diagnosis/interconnect_diagnosis.h"

#include <algorithm>
#include <optional>

#include "boardtest/interconnect.h"

namespace brenmoor::diagnosis {
namespace {

using boardtest::GoodWord;
using boardtest::InterconnectWires;

constexpr std::uint16_t kAllLow = 0;
constexpr std::uint16_t kAllHigh = (1U << boardtest::kInterconnectPatterns) - 1;

// clang-format off: one row a kind.
constexpr WireFaultShape kWireFaultModel[] = {
    {WireFaultKind::ShortedLow, "shortedLow"},
    {WireFaultKind::ShortedHigh, "shortedHigh"},
    {WireFaultKind::ShortedWinning, "shortedWinning"},
    {WireFaultKind::Held, "stuck"},
};
// clang-format on

std::uint16_t Good(std::size_t wire) { return GoodWord(InterconnectWires()[wire]); }

std::string Name(std::size_t wire) { return boardtest::WireName(InterconnectWires()[wire]); }

// The wire whose good word is `word`, if one is.
std::optional<std::size_t> WireReading(std::uint16_t word) {
  for (std::size_t i = 0; i < InterconnectWires().size(); ++i) {
    if (Good(i) == word) return i;
  }
  return std::nullopt;
}

// One wire read wrong: held at a level, or the loser of a short reading the
// winner's code.
std::optional<WireFault> OneWrong(std::size_t wire, std::uint16_t word) {
  if (word == kAllLow || word == kAllHigh) return WireFault{WireFaultKind::Held, wire, 0, word == kAllHigh ? 1 : 0};
  if (const auto winner = WireReading(word)) return WireFault{WireFaultKind::ShortedWinning, *winner, wire, 0};
  return std::nullopt;
}

// Two wires read wrong alike: the AND or the OR of their words.
std::optional<WireFault> TwoWrong(std::size_t a, std::size_t b, std::uint16_t word) {
  if (word == (Good(a) & Good(b))) return WireFault{WireFaultKind::ShortedLow, a, b, 0};
  if (word == (Good(a) | Good(b))) return WireFault{WireFaultKind::ShortedHigh, a, b, 0};
  return std::nullopt;
}

}  // namespace

const WireFaultShape& ShapeOf(WireFaultKind kind) {
  return *std::find_if(std::begin(kWireFaultModel), std::end(kWireFaultModel),
                       [kind](const WireFaultShape& shape) { return shape.kind == kind; });
}

InterconnectDiagnosis DiagnoseInterconnect(const boardtest::InterconnectOutcome& found) {
  InterconnectDiagnosis diagnosis;
  const auto words = boardtest::WordsRead(found);
  bool unread = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == Good(i)) continue;
    diagnosis.wrong.push_back(i);
    unread = unread || !words[i];
  }
  std::optional<WireFault> fault;
  if (unread || !found.finished) {
    diagnosis.finding = Finding::Unknown;
    return diagnosis;
  }
  if (diagnosis.wrong.empty()) {
    diagnosis.finding = Finding::NoFault;
    return diagnosis;
  }
  const auto& wrong = diagnosis.wrong;
  if (wrong.size() == 1) fault = OneWrong(wrong[0], *words[wrong[0]]);
  if (wrong.size() == 2 && words[wrong[0]] == words[wrong[1]]) fault = TwoWrong(wrong[0], wrong[1], *words[wrong[0]]);
  diagnosis.finding = fault ? Finding::OneFault : Finding::Outside;
  if (fault) diagnosis.faults.push_back(*fault);
  return diagnosis;
}

std::string Describe(const WireFault& fault) {
  switch (fault.kind) {
    case WireFaultKind::ShortedLow:
      return Name(fault.wire) + " and " + Name(fault.other) + " shorted, the lower level winning";
    case WireFaultKind::ShortedHigh:
      return Name(fault.wire) + " and " + Name(fault.other) + " shorted, the higher level winning";
    case WireFaultKind::ShortedWinning:
      return Name(fault.other) + " shorted to " + Name(fault.wire) + ", whose driver wins";
    case WireFaultKind::Held:
      return Name(fault.wire) + " stuck " + (fault.level != 0 ? "high" : "low") + " or open (either end)";
  }
  return {};
}

std::string Describe(const InterconnectDiagnosis& diagnosis) {
  std::string wrong;
  for (const std::size_t wire : diagnosis.wrong) wrong += (wrong.empty() ? "" : ", ") + Name(wire);
  switch (diagnosis.finding) {
    case Finding::NoFault:
      return "no fault";
    case Finding::OneFault:
    case Finding::Several:
      return Describe(diagnosis.faults.front());
    case Finding::Outside:
      return "more than one fault, or one outside the model; read wrong: " + wrong;
    case Finding::Unknown:
      return "unknown: not every wire was read (noise, or a silent pod); read wrong or not read: " + wrong;
  }
  return {};
}

}  // namespace brenmoor::diagnosis
