/*
 * Finds the single fault that explains the words read by the interconnect step, where each bit of
 * a word is one pattern. Wires whose word differs from their good one are gathered first; one
 * wrong wire, or two wrong alike, are then compared with what a held level or a short would give.
 * The faults take the form of the pair model's, so the same code puts them into words.
 */
#include "diagnosis/interconnect_diagnosis.h"

#include <algorithm>
#include <optional>

#include "boardtest/interconnect.h"

namespace brenmoor::diagnosis {
namespace {

using boardtest::GoodWord;
using boardtest::InterconnectWires;

constexpr std::uint16_t kAllLow = 0;
// One bit for each pattern, all set: four patterns would give 0b1111.
constexpr std::uint16_t kAllHigh = (1U << boardtest::kInterconnectPatterns) - 1;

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
std::optional<Fault> OneWrong(std::size_t wire, std::uint16_t word) {
  if (word == kAllLow || word == kAllHigh)
    return StepFault(FaultKind::Stuck, wire, std::nullopt, word == kAllHigh ? 1 : 0);
  // The winner reads its own code and so is not among the wrong wires; it has to be looked up by
  // the word. It goes first, as the kind requires.
  if (const auto winner = WireReading(word)) return StepFault(FaultKind::ShortedWinning, *winner, wire);
  return std::nullopt;
}

// Two wires read wrong alike: the AND or the OR of their words.
std::optional<Fault> TwoWrong(std::size_t a, std::size_t b, std::uint16_t word) {
  // For good words 0101 and 0011, both wires reading 0001 means the lower level wins, and both
  // reading 0111 the higher.
  if (word == (Good(a) & Good(b))) return StepFault(FaultKind::Shorted, a, b);
  if (word == (Good(a) | Good(b))) return StepFault(FaultKind::ShortedHigh, a, b);
  return std::nullopt;
}

}  // namespace

Fault StepFault(FaultKind kind, std::size_t wire, std::optional<std::size_t> other, std::optional<int> level) {
  const auto line = [](std::size_t at) {
    const boardtest::InterconnectWire& w = InterconnectWires()[at];
    return FaultLine{std::string(w.pair->name), w.bit, w.pins};
  };
  // The fault belongs to the step, while each line keeps the name of its own pair; that difference
  // makes the descriptions name the pair with the line.
  Fault fault{std::string(kInterconnect), kind, {line(wire)}, level};
  if (other) fault.lines.push_back(line(*other));
  return fault;
}

InterconnectDiagnosis DiagnoseInterconnect(const boardtest::InterconnectOutcome& found) {
  InterconnectDiagnosis diagnosis;
  const auto words = boardtest::WordsRead(found);
  bool unread = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // A wire without a word never equals its good word, so unread wires land in the wrong list
    // too.
    if (words[i] == Good(i)) continue;
    diagnosis.wrong.push_back(i);
    unread = unread || !words[i];
  }
  std::optional<Fault> fault;
  // A step that did not finish is unknown even if every word matches. The wrong list is already
  // filled, as Describe prints it for this finding.
  if (unread || !found.finished) {
    diagnosis.finding = Finding::Unknown;
    return diagnosis;
  }
  if (diagnosis.wrong.empty()) {
    diagnosis.finding = Finding::NoFault;
    return diagnosis;
  }
  const auto& wrong = diagnosis.wrong;
  // The words can be dereferenced from here on, because any unread wire has already led to a
  // return.
  if (wrong.size() == 1) fault = OneWrong(wrong[0], *words[wrong[0]]);
  if (wrong.size() == 2 && words[wrong[0]] == words[wrong[1]]) fault = TwoWrong(wrong[0], wrong[1], *words[wrong[0]]);
  // Three or more wrong wires, or two that read differently, never reach a match and end as
  // Outside.
  diagnosis.finding = fault ? Finding::OneFault : Finding::Outside;
  if (fault) diagnosis.faults.push_back(*fault);
  return diagnosis;
}

std::string Describe(const InterconnectDiagnosis& diagnosis) {
  std::string wrong;
  for (const std::size_t wire : diagnosis.wrong) wrong += (wrong.empty() ? "" : ", ") + Name(wire);
  switch (diagnosis.finding) {
    case Finding::NoFault:
      return "no fault";
    case Finding::OneFault:
    case Finding::Several:
      // A diagnosis made above has a fault in the list whenever its finding is OneFault, so
      // front() has an element.
      return Describe(diagnosis.faults.front());
    case Finding::Outside:
      return "more than one fault, or one outside the model; read wrong: " + wrong;
    case Finding::Unknown:
      return "unknown: not every wire was read (noise, or a silent pod); read wrong or not read: " + wrong;
  }
  return {};
}

}  // namespace brenmoor::diagnosis
