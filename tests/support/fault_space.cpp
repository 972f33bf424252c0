/*
 * Builds faults for a simulated board, runs the board test on each, and judges whether the
 * diagnosis names the fault that was put in. SingleFaults and DoubleFaults make the lists, RunAll
 * plays each through RunOn on a few threads, and JudgeAll passes each fault with its outcome to
 * Judge or JudgeStep and collects the verdicts in a Tally. The judges do not compare with the
 * board's faults directly: TruthsOn and StepTruths first translate these into the diagnosis's own
 * Fault values, as the checks would see them. Faults and outcomes are matched by index, so the two
 * vectors must keep the same order.
 */
#include "support/fault_space.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "boardtest/interconnect.h"
#include "diagnosis/interconnect_diagnosis.h"
#include "support/settled_clock.h"
#include "support/station.h"

namespace brenmoor::testsupport {
namespace {

using boardtest::PortPair;
using diagnosis::Fault;
using diagnosis::FaultKind;
using diagnosis::LineOf;
using diagnosis::PairLine;

// Where a pin is on the pairs' lines, and whether it is the end that the
// output port drives.
struct Place {
  // Compared by address in IndexOf and TruthsOn, so PortPairs must hand out the same elements on
  // each call.
  const PortPair* pair = nullptr;
  // An index into LinesOf(pair), not the bit number in the port; LeftLevel looks the bit up from
  // it.
  int line = 0;
  bool driving = false;
};

// The pair table names both pins of a line but not which end drives it: on
// this board A drives B and C drives D, while J, H and G drive T, AD and F,
// and port E line 3 (pin 39) drives port F line 6.
bool FirstPinDrives(const PortPair& pair, const PairLine& line) {
  // Decides between a cut that reads low and one that reads its own level, so a pair added to the
  // table with its first pin driving has to be named here too.
  return line.extra || pair.name == "A/B" || pair.name == "C/D";
}

// The driving flag is true when the pin is first and the first pin drives, or is second and the
// second drives. On A/B the first pin of a line gives true == true, hence driving; the second
// gives false == true, hence not.
std::optional<Place> PlaceOf(int pin) {
  for (const PortPair& pair : boardtest::PortPairs()) {
    const auto lines = diagnosis::LinesOf(pair);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool first = lines[i].pins.first == pin;
      if (first || lines[i].pins.second == pin) {
        return Place{&pair, static_cast<int>(i), first == FirstPinDrives(pair, lines[i])};
      }
    }
  }
  // A pin on no pair line. TruthsOn and Nets skip such a pin, while RowOf, SingleFaults and
  // StepTruths dereference the result and so need pins from the table.
  return std::nullopt;
}

// The order, by pair, then line, then first pin before second, settles the order of SingleFaults
// and with it which faults DoubleFaults draws.
std::vector<int> AllPins() {
  std::vector<int> pins;
  for (const PortPair& pair : boardtest::PortPairs()) {
    for (const PairLine& line : diagnosis::LinesOf(pair)) {
      pins.push_back(line.pins.first);
      pins.push_back(line.pins.second);
    }
  }
  return pins;
}

// The level that the outcome's pair `pair` left on its line `line`: that of
// its last check, as its output port keeps it.
std::optional<int> LeftLevel(const boardtest::RunOutcome& outcome, const PortPair& pair, int line) {
  // Uses the value the check expected, that is what was driven, not what was read back. With a
  // last expected value of 0x55, bit 2 gives 1 and bit 3 gives 0. A pair that is absent or made no
  // checks has left no known level.
  for (const auto& found : outcome.pairs) {
    if (found.name != pair.name) continue;
    if (found.checks.empty()) return std::nullopt;
    const int bit = diagnosis::LinesOf(pair)[static_cast<std::size_t>(line)].bit;
    return (found.checks.back().expected >> bit) & 1;
  }
  return std::nullopt;
}

// The pair's position in the run, which TruthsOn compares to tell earlier pairs from later ones;
// -1 if the run did not get to it.
int TestedAt(const boardtest::RunOutcome& outcome, const PortPair& pair) {
  for (std::size_t i = 0; i < outcome.pairs.size(); ++i) {
    if (outcome.pairs[i].name == pair.name) return static_cast<int>(i);
  }
  return -1;
}

// The board's lines joined by its shorts: each pair line's net, as a
// representative place.
struct Nets {
  std::vector<Place> places;  // every pair line once
  // Parallel to `places`: the label of the net each line is on. Two lines are joined exactly when
  // their labels are equal.
  std::vector<std::size_t> net;

  explicit Nets(const sim::BoardFaults& faults) {
    for (const PortPair& pair : boardtest::PortPairs()) {
      for (std::size_t i = 0; i < diagnosis::LinesOf(pair).size(); ++i) places.push_back({&pair, static_cast<int>(i)});
    }
    // Each line starts as a net of its own, labelled with its own index.
    for (std::size_t i = 0; i < places.size(); ++i) net.push_back(i);
    for (const auto& shorted : faults.shorts) {
      const auto a = PlaceOf(shorted.pinA);
      const auto b = PlaceOf(shorted.pinB);
      if (!a || !b) continue;
      const std::size_t from = Find(IndexOf(*a));
      const std::size_t to = Find(IndexOf(*b));
      for (auto& n : net) {
        if (n == from) n = to;
      }
    }
  }
  // Ignores the `driving` flag, so both ends of a line give the same index. Each place that
  // PlaceOf returns is in the list.
  std::size_t IndexOf(const Place& place) const {
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (places[i].pair == place.pair && places[i].line == place.line) return i;
    }
    return 0;
  }
  // A single lookup is enough, because the constructor relabels each member of a net when it joins
  // two.
  std::size_t Find(std::size_t i) const { return net[i]; }
};

// How a net of shorted lines settles while `pair` is tested, as the board
// settles it: the line of the first short whose first pin's driver wins and
// drives (its pair's test is this one or an earlier one), else the higher
// level where every short on it resolves so, the lower otherwise.
struct Settling {
  // When set, this line's level counts and `higher` means nothing.
  std::optional<std::size_t> winner;  // an index of Nets' places
  bool higher = false;
};

// The faults of the model that the board's faults make on `pair`, each as
// its checks would see it: a line cut, or a line whose net is stuck, touches
// another line of the pair, or a line an earlier pair left at the level that
// its short lets win. With two faults on the board a net may join more than
// two lines.
std::vector<Fault> TruthsOn(const PortPair& pair, const sim::BoardFaults& faults,
                            const boardtest::RunOutcome& outcome) {
  std::vector<Fault> truths;
  // Drops repeats: a short inside the pair is met twice below, once from each of its lines, and
  // must count as one truth, since Judge looks at how many there are.
  const auto add = [&truths](const Fault& fault) {
    if (std::find(truths.begin(), truths.end(), fault) == truths.end()) truths.push_back(fault);
  };
  for (const auto& open : faults.open) {
    const auto place = PlaceOf(open.pin);
    // Cut off its driver the line is driven by nothing, and reads low on this board.
    if (place && place->pair == &pair) {
      // The end that is cut matters: on A/B, cutting the A pin gives stuck low whatever level the
      // fault names, while cutting the B pin with level 1 gives stuck high.
      add({std::string(pair.name), FaultKind::Stuck, {LineOf(pair, place->line)}, place->driving ? 0 : open.level});
    }
  }
  const Nets nets(faults);
  const int here = TestedAt(outcome, pair);
  // Answers for the net of the place with index `at`, at the time `pair` is tested. It is asked
  // only for nets with two or more lines, so at least one short is on the net.
  const auto settling = [&](std::size_t at) {
    Settling settles;
    bool allHigher = true;
    for (const auto& s : faults.shorts) {
      const auto first = PlaceOf(s.pinA);
      // Looking at one pin is enough, as both pins of a short are on the same net.
      if (!first || nets.Find(nets.IndexOf(*first)) != nets.Find(at)) continue;
      const int tested = TestedAt(outcome, *first->pair);
      // A driver whose pair comes later in the run, or not at all, is not driving yet. Its short
      // then falls through to the line below and, not being HigherWins, makes the net settle low.
      if (s.resolution == sim::ShortResolution::FirstWins && tested >= 0 && tested <= here) {
        settles.winner = nets.IndexOf(*first);
        return settles;
      }
      allHigher = allHigher && s.resolution == sim::ShortResolution::HigherWins;
    }
    settles.higher = allHigher;
    return settles;
  };
  for (std::size_t i = 0; i < nets.places.size(); ++i) {
    const Place& mine = nets.places[i];
    if (mine.pair != &pair) continue;
    for (const auto& stuck : faults.stuck) {
      const auto place = PlaceOf(stuck.pin);
      // The whole net takes the stuck level, so a line of this pair is stuck even when the stuck
      // pin is on another line or another pair that a short joins to it.
      if (place && nets.Find(nets.IndexOf(*place)) == nets.Find(i)) {
        add({std::string(pair.name), FaultKind::Stuck, {LineOf(pair, mine.line)}, stuck.level});
      }
    }
    for (std::size_t j = 0; j < nets.places.size(); ++j) {
      const Place& other = nets.places[j];
      if (j == i || nets.Find(j) != nets.Find(i)) continue;
      const Settling settles = settling(i);
      if (other.pair == &pair) {
        // Without a winner the two lines are equals, so they go in ascending order; (2, 5) and (5,
        // 2) then make the same fault, and it compares equal to one the diagnosis names in that
        // order.
        const auto low = LineOf(pair, std::min(mine.line, other.line));
        const auto high = LineOf(pair, std::max(mine.line, other.line));
        if (!settles.winner) {
          // The order of the lines has a meaning here: the winner comes first. The case is added
          // only from the winner's side, so a net won by a third line adds nothing for these two.
          add({std::string(pair.name), settles.higher ? FaultKind::ShortedHigh : FaultKind::Shorted, {low, high}, {}});
        } else if (*settles.winner == i) {
          add({std::string(pair.name),
               FaultKind::ShortedWinning,
               {LineOf(pair, mine.line), LineOf(pair, other.line)},
               std::nullopt});
        }
        continue;
      }
      // Seen only when the other pair was tested before and left its line at
      // the level that wins: the lower, the higher, or its driver's.
      const int there = TestedAt(outcome, *other.pair);
      const std::optional<int> left =
          there >= 0 && there < here ? LeftLevel(outcome, *other.pair, other.line) : std::nullopt;
      // The other pair comes later in the run, or its level is not known, so no truth is made of
      // this short for the pair.
      if (!left) continue;
      // Without a winner, a line left at 0 wins on a net that settles low and one left at 1 wins
      // on a net that settles high. Left at 1 on a net that settles low, it does not hold this
      // line, and no truth is added.
      const bool wins = settles.winner ? *settles.winner == j : *left == (settles.higher ? 1 : 0);
      if (wins) {
        add({std::string(pair.name),
             *left != 0 ? FaultKind::ShortedAcrossHigh : FaultKind::ShortedAcross,
             {LineOf(pair, mine.line), LineOf(*other.pair, other.line)},
             std::nullopt});
      }
    }
  }
  return truths;
}

bool Contains(const std::vector<Fault>& faults, const Fault& fault) {
  return std::find(faults.begin(), faults.end(), fault) != faults.end();
}

// Whether `fault` makes some check of the pair read other than it should.
bool Shows(const PortPair& pair, const Fault& fault) {
  // Asks the diagnosis's own model, so a fault that agrees with the expected value in each planned
  // check counts as one that cannot be seen.
  const auto checks = boardtest::ChecksOf(pair);
  return std::any_of(checks.begin(), checks.end(), [&](const boardtest::PlannedCheck& check) {
    return diagnosis::Predict(fault, check.expected) != check.expected;
  });
}

// The row also tells the judges whether the board has one fault or two: they test for the prefix
// "double", so these words must keep it. There must be at least one fault, as the first pin is
// read unconditionally.
std::string RowOf(const sim::BoardFaults& faults) {
  std::vector<int> pins;
  for (const auto& o : faults.open) pins.push_back(o.pin);
  for (const auto& s : faults.stuck) pins.push_back(s.pin);
  for (const auto& s : faults.shorts) {
    pins.push_back(s.pinA);
    pins.push_back(s.pinB);
  }
  const PortPair* first = PlaceOf(pins.front())->pair;
  const bool onePair = std::all_of(pins.begin(), pins.end(), [&](int pin) { return PlaceOf(pin)->pair == first; });
  // Two pins alone do not make a single fault: one short has two, but so have an open and a stuck
  // pin together, which count as double.
  const bool single = pins.size() == 1 || (faults.shorts.size() == 1 && pins.size() == 2);
  if (single) return onePair ? std::string(first->name) : "across";
  return onePair ? "double, one pair" : "double, two pairs";
}

// Each kind is named once, in order of first appearance, so candidates that differ only in their
// lines share a reason and are counted together in the Tally.
std::string ReasonOf(const diagnosis::PairDiagnosis& found) {
  std::vector<std::string> kinds;
  for (const auto& fault : found.faults) {
    std::string kind(diagnosis::ShapeOf(fault.kind).word);
    if (fault.level) kind += *fault.level != 0 ? " high" : " low";
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  std::string reason;
  for (const auto& kind : kinds) reason += (reason.empty() ? "" : " | ") + kind;
  return reason;
}

}  // namespace

// Makes four faults for each pin, and one or four for each two pins on different lines. Three
// separate lines have 6 pins, so 24 opens and stucks, and 15 - 3 = 12 shorts: 36 faults in all, or
// 24 + 48 = 72 with every resolution.
std::vector<BoardFault> SingleFaults(bool everyResolution) {
  std::vector<BoardFault> faults;
  const auto pins = AllPins();
  for (const int pin : pins) {
    for (const int level : {0, 1}) {
      const std::string at = std::to_string(pin) + ":" + std::to_string(level);
      faults.push_back({"--open=" + at, {.open = {{pin, level}}}});
      faults.push_back({"--stuck=" + at, {.stuck = {{pin, level}}}});
    }
  }
  for (std::size_t i = 0; i < pins.size(); ++i) {
    for (std::size_t j = i + 1; j < pins.size(); ++j) {
      const auto a = PlaceOf(pins[i]);
      const auto b = PlaceOf(pins[j]);
      if (a->pair == b->pair && a->line == b->line) continue;  // one wire's two ends
      const std::string shorted = "--short=" + std::to_string(pins[i]) + ":" + std::to_string(pins[j]);
      faults.push_back({shorted, {.shorts = {{pins[i], pins[j]}}}});
      if (!everyResolution) continue;
      faults.push_back({shorted + ":high", {.shorts = {{pins[i], pins[j], sim::ShortResolution::HigherWins}}}});
      // FirstWins favours the pin listed first, so the two variants swap the pins, and the suffix
      // of the name is the pin that wins.
      faults.push_back(
          {shorted + ":" + std::to_string(pins[i]), {.shorts = {{pins[i], pins[j], sim::ShortResolution::FirstWins}}}});
      faults.push_back(
          {shorted + ":" + std::to_string(pins[j]), {.shorts = {{pins[j], pins[i], sim::ShortResolution::FirstWins}}}});
    }
  }
  return faults;
}

// The seed is fixed, so the same arguments give the same list on each call. The same double may
// turn up more than once, and its two faults may share a pin.
std::vector<BoardFault> DoubleFaults(int count, bool everyResolution) {
  const auto singles = SingleFaults(everyResolution);
  std::vector<BoardFault> doubles;
  unsigned state = 20261230U;
  const auto next = [&] {
    // Unsigned arithmetic wraps by definition, which the generator relies on. The shift drops the
    // low bits, which repeat after short periods in a generator of this form.
    state = state * 1103515245U + 12345U;
    return static_cast<std::size_t>((state >> 8) % singles.size());
  };
  while (static_cast<int>(doubles.size()) < count) {
    const BoardFault& a = singles[next()];
    const BoardFault& b = singles[next()];
    // Names are unique among the singles, so this rejects a fault drawn together with itself; the
    // loop then draws again until the count is reached.
    if (a.name == b.name) continue;
    BoardFault both{a.name + " " + b.name, a.faults};
    both.faults.open.insert(both.faults.open.end(), b.faults.open.begin(), b.faults.open.end());
    both.faults.stuck.insert(both.faults.stuck.end(), b.faults.stuck.begin(), b.faults.stuck.end());
    both.faults.shorts.insert(both.faults.shorts.end(), b.faults.shorts.begin(), b.faults.shorts.end());
    doubles.push_back(std::move(both));
  }
  return doubles;
}

// The names double as column headings; "more than one" is 13 characters long and just fills the
// width used by the tables.
const char* NameOf(Judgement judgement) {
  switch (judgement) {
    case Judgement::Exact:
      return "exact";
    case Judgement::Ambiguous:
      return "ambiguous";
    case Judgement::Unseen:
      return "unseen";
    case Judgement::Several:
      return "more than one";
    case Judgement::ReadsAsOne:
      return "reads as one";
    case Judgement::Wrong:
      return "wrong";
  }
  return "?";
}

// Each call has a station and a clock of its own, so no state of one run carries over into the
// next, or into one on another thread.
boardtest::RunOutcome RunOn(const sim::BoardFaults& faults, bool interconnect) {
  Station station({.board = faults}, {false, true, true});
  station.interconnect = interconnect;
  SettledClock clock(station.pod, station.line);
  return station.Run(clock);
}

// Goes through the diagnosed pairs, checks each finding against the truths for that pair, and
// folds the results into one verdict. Each pair has to be right: a correct finding on one does not
// make up for a wrong one on another.
Verdict Judge(const BoardFault& fault, const boardtest::RunOutcome& outcome) {
  Verdict verdict;
  verdict.row = RowOf(fault.faults);
  const diagnosis::DiagnosedRun run = diagnosis::Diagnosed(outcome);
  verdict.printed = diagnosis::FailedPairLines(run);
  const bool single = verdict.row.rfind("double", 0) != 0;
  bool wrong = false;
  bool anyShown = false;
  bool several = false;
  bool ambiguous = false;
  bool alias = false;
  for (const auto& found : run.pairs) {
    const PortPair& pair = *found.pair;
    const auto truths = TruthsOn(pair, fault.faults, outcome);
    const auto said = std::string(pair.name) + ": " + diagnosis::Describe(found);
    bool right = true;
    switch (found.finding) {
      case diagnosis::Finding::NoFault:
        // One fault alone that the model says shows must show.
        right = !single ||
                std::none_of(truths.begin(), truths.end(), [&pair](const Fault& truth) { return Shows(pair, truth); });
        break;
      case diagnosis::Finding::OneFault:
      case diagnosis::Finding::Several:
        // One match is enough: when the diagnosis offers several candidates, the true one has only
        // to be among them.
        right = std::any_of(truths.begin(), truths.end(), [&](const Fault& t) { return Contains(found.faults, t); });
        if (right && found.finding == diagnosis::Finding::Several) {
          if (verdict.reason.empty()) verdict.reason = ReasonOf(found);
          ambiguous = true;
        }
        // Two faults that together read, check for check, as one fault
        // would: the checks cannot tell, and the diagnosis names the one.
        if (!right && !single && truths.size() >= 2) {
          right = true;
          alias = true;
          verdict.why += fault.name + " reads as " + said + "\n";
        }
        break;
      case diagnosis::Finding::Outside:
        // A finding outside the model of one fault is right only on a board with two faults, and
        // only if at least one of them touches this pair.
        right = !single && !truths.empty();
        several = several || right;
        break;
      case diagnosis::Finding::Unknown:
        right = false;
        break;
    }
    anyShown = anyShown || found.finding != diagnosis::Finding::NoFault;
    if (!right) {
      wrong = true;
      std::string truth;
      for (const auto& t : truths) truth += (truth.empty() ? "" : "; ") + diagnosis::Describe(t);
      verdict.why += fault.name + ": said \"" + said + "\", true: " + (truth.empty() ? "nothing seen" : truth) + "\n";
    }
  }
  // The order of the tests is the ranking. A wrong pair outweighs everything else; a board with
  // one ambiguous pair and one that reads as one fault is counted as reading as one; exact is what
  // remains when no pair raised a flag.
  verdict.judgement = wrong       ? Judgement::Wrong
                      : !anyShown ? Judgement::Unseen
                      : alias     ? Judgement::ReadsAsOne
                      : several   ? Judgement::Several
                      : ambiguous ? Judgement::Ambiguous
                                  : Judgement::Exact;
  return verdict;
}

namespace {

// Throws where PlaceOf returns nothing: a pin without a wire has no truth in the interconnect
// step, and a made-up index would be compared as if it were real.
std::size_t WireOf(int pin) {
  const auto wires = boardtest::InterconnectWires();
  for (std::size_t i = 0; i < wires.size(); ++i) {
    if (wires[i].pins.first == pin || wires[i].pins.second == pin) return i;
  }
  throw std::invalid_argument("pin " + std::to_string(pin) + " is on no wire");
}

// The faults of the step's model that the board's faults are, as the step
// drives every wire: a wire cut off its driver reads low.
std::vector<Fault> StepTruths(const sim::BoardFaults& faults) {
  using diagnosis::StepFault;
  // Nothing here depends on the outcome, unlike in TruthsOn: with all wires driven at once there
  // is no earlier pair whose leftover level matters.
  std::vector<Fault> truths;
  for (const auto& open : faults.open) {
    truths.push_back(
        StepFault(FaultKind::Stuck, WireOf(open.pin), std::nullopt, PlaceOf(open.pin)->driving ? 0 : open.level));
  }
  for (const auto& stuck : faults.stuck) {
    truths.push_back(StepFault(FaultKind::Stuck, WireOf(stuck.pin), std::nullopt, stuck.level));
  }
  for (const auto& s : faults.shorts) {
    const std::size_t a = WireOf(s.pinA);
    const std::size_t b = WireOf(s.pinB);
    switch (s.resolution) {
      case sim::ShortResolution::LowerWins:
        truths.push_back(StepFault(FaultKind::Shorted, std::min(a, b), std::max(a, b)));
        break;
      case sim::ShortResolution::HigherWins:
        truths.push_back(StepFault(FaultKind::ShortedHigh, std::min(a, b), std::max(a, b)));
        break;
      case sim::ShortResolution::FirstWins:
        // Winner first, so not sorted; the symmetric shorts above go in ascending order to compare
        // equal to the diagnosis's fault.
        truths.push_back(StepFault(FaultKind::ShortedWinning, a, b));
        break;
    }
  }
  return truths;
}

}  // namespace

// Judges the interconnect step alone; the findings on the pairs play no part, though their printed
// lines are kept. Paths that set only `why` leave the judgement at the value Verdict starts with,
// so a change to that default changes how they are counted.
Verdict JudgeStep(const BoardFault& fault, const boardtest::RunOutcome& outcome) {
  Verdict verdict;
  verdict.row = RowOf(fault.faults);
  const diagnosis::DiagnosedRun run = diagnosis::Diagnosed(outcome);
  verdict.printed = diagnosis::FailedPairLines(run);
  const bool single = verdict.row.rfind("double", 0) != 0;
  const auto truths = StepTruths(fault.faults);
  if (!run.interconnect) {
    verdict.why = fault.name + ": the run took no interconnect step (it ended as " +
                  std::to_string(static_cast<int>(outcome.end)) + " after " + std::to_string(outcome.pairs.size()) +
                  " pairs: " + outcome.failure + ")\n";
    return verdict;
  }
  const diagnosis::InterconnectDiagnosis& found = *run.interconnect;
  const std::string said = fault.name + ": said \"" + diagnosis::Describe(found) + "\"";
  switch (found.finding) {
    case diagnosis::Finding::NoFault:
      verdict.judgement = Judgement::Unseen;
      break;
    case diagnosis::Finding::OneFault:
    case diagnosis::Finding::Several:
      // Compares only the first fault named, so a finding of several faults counts as exact when
      // its first is true.
      if (std::find(truths.begin(), truths.end(), found.faults.front()) != truths.end()) {
        verdict.judgement = Judgement::Exact;
      } else if (!single && truths.size() >= 2) {
        // Two faults that together read, wire for wire, as one would.
        verdict.judgement = Judgement::ReadsAsOne;
        verdict.why = said + ", as both together read\n";
      } else {
        verdict.why = said + "\n";
      }
      break;
    case diagnosis::Finding::Outside:
      verdict.judgement = single ? Judgement::Wrong : Judgement::Several;
      if (single) verdict.why = said + "\n";
      break;
    case diagnosis::Finding::Unknown:
      verdict.why = said + "\n";
      break;
  }
  return verdict;
}

void Tally::Add(const Verdict& verdict) {
  ++rows_[verdict.row][verdict.judgement];
  if (verdict.judgement == Judgement::Ambiguous) {
    auto& reason = reasons_[verdict.reason];
    // Counts the verdict and, for the first with this reason, keeps its first printed line as the
    // example that Print shows.
    if (reason.first++ == 0 && !verdict.printed.empty()) reason.second = verdict.printed.front();
  }
  if (verdict.judgement == Judgement::Wrong) wrongs_.push_back(verdict.why);
  if (verdict.judgement == Judgement::ReadsAsOne) readAsOne_.push_back(verdict.why);
}

void Tally::Merge(const Tally& other) {
  for (const auto& [row, counts] : other.rows_) {
    for (const auto& [judgement, n] : counts) rows_[row][judgement] += n;
  }
  for (const auto& [reason, counted] : other.reasons_) {
    auto& mine = reasons_[reason];
    // The example must be settled before the count is added, since a count of zero is what shows
    // that this tally has none yet.
    if (mine.first == 0) mine.second = counted.second;
    mine.first += counted.first;
  }
  wrongs_.insert(wrongs_.end(), other.wrongs_.begin(), other.wrongs_.end());
  readAsOne_.insert(readAsOne_.end(), other.readAsOne_.begin(), other.readAsOne_.end());
}

int Tally::Count(Judgement judgement) const {
  int n = 0;
  for (const auto& [row, counts] : rows_) {
    const auto at = counts.find(judgement);
    if (at != counts.end()) n += at->second;
  }
  return n;
}

// Sums what was added, whichever judgement it got, so it stays right even for a judgement that has
// no column.
int Tally::Total() const {
  int n = 0;
  for (const auto& [row, counts] : rows_) {
    for (const auto& [judgement, count] : counts) n += count;
  }
  return n;
}

void Tally::Print(std::FILE* out, const std::string& title) const {
  const Judgement columns[] = {Judgement::Exact,      Judgement::Ambiguous, Judgement::Several,
                               Judgement::ReadsAsOne, Judgement::Unseen,    Judgement::Wrong};
  std::fprintf(out, "%s\n%-18s %7s", title.c_str(), "faults on", "faults");
  for (const Judgement j : columns) std::fprintf(out, " %13s", NameOf(j));
  std::fprintf(out, "\n");
  const auto printRow = [&](const std::string& name, const std::map<Judgement, int>& counts) {
    int total = 0;
    for (const auto& [j, n] : counts) total += n;
    std::fprintf(out, "%-18s %7d", name.c_str(), total);
    for (const Judgement j : columns) {
      const auto at = counts.find(j);
      std::fprintf(out, " %13d", at == counts.end() ? 0 : at->second);
    }
    std::fprintf(out, "\n");
  };
  // The pairs in test order, then the rest.
  std::vector<std::string> order;
  // Pairs without faults are put in too and skipped when printing. The remaining rows, such as
  // "across", follow in the map's alphabetical order.
  for (const PortPair& pair : boardtest::PortPairs()) order.emplace_back(pair.name);
  for (const auto& [row, counts] : rows_) {
    if (std::find(order.begin(), order.end(), row) == order.end()) order.push_back(row);
  }
  std::map<Judgement, int> all;
  for (const auto& row : order) {
    const auto at = rows_.find(row);
    if (at == rows_.end()) continue;
    printRow(row, at->second);
    for (const auto& [j, n] : at->second) all[j] += n;
  }
  printRow("all", all);
  const int seen = Total() - Count(Judgement::Unseen);
  // Keeps the divisions from a zero divisor; the total is at least as large as `seen`. With 200
  // faults, 40 unseen and 120 exact, it prints 75.0 % of the 160 seen and 60.0 % of all.
  if (seen > 0) {
    std::fprintf(out, "exact: %.1f %% of the faults a check sees (%d of %d); %.1f %% of all\n",
                 100.0 * Count(Judgement::Exact) / seen, Count(Judgement::Exact), seen,
                 100.0 * Count(Judgement::Exact) / Total());
  }
  if (!reasons_.empty()) std::fprintf(out, "ambiguous, by the kinds of fault the checks cannot tell apart:\n");
  for (const auto& [reason, counted] : reasons_) {
    std::fprintf(out, "  %5d  %s\n         e.g. %s\n", counted.first, reason.c_str(), counted.second.c_str());
  }
  if (!readAsOne_.empty()) std::fprintf(out, "two faults that read, check for check, as one:\n");
  // No newline in the format, because the judges end these texts with one.
  for (const auto& line : readAsOne_) std::fprintf(out, "  %s", line.c_str());
}

std::vector<boardtest::RunOutcome> RunAll(const std::vector<BoardFault>& faults, int threads, bool interconnect) {
  // Sized beforehand, so that workers write to separate elements without a lock and nothing is
  // moved under them. Outcome i belongs to fault i, whichever thread ran it.
  std::vector<boardtest::RunOutcome> outcomes(faults.size());
  std::atomic<std::size_t> next{0};
  // Plain threads, whose start and join the thread sanitizer sees (Debian's
  // Qt is not built for it, so a QThread's wait looks like no join at all).
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // The atomic increment gives each index to one worker, and a worker that finishes early
      // takes the next. An exception that leaves RunOn here ends the program, as it would escape
      // the thread's function.
      for (std::size_t i = next++; i < faults.size(); i = next++) outcomes[i] = RunOn(faults[i].faults, interconnect);
    });
  }
  // The workers hold references to the locals above, so all must have ended before the function
  // returns. With no threads asked for, the outcomes stay as they were constructed.
  for (auto& worker : workers) worker.join();
  return outcomes;
}

// Needs an outcome for each fault, at the same index. `step` should go with runs made with
// `interconnect` set; without that step in the run, JudgeStep can only report that it is absent.
Tally JudgeAll(const std::vector<BoardFault>& faults, const std::vector<boardtest::RunOutcome>& outcomes, bool step) {
  Tally tally;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    tally.Add(step ? JudgeStep(faults[i], outcomes[i]) : Judge(faults[i], outcomes[i]));
  }
  return tally;
}

namespace {

// Shared by the header and the rows, so their columns cannot drift apart. A judgement left out
// here would still be in the row's total, and the columns would no longer add up to it.
constexpr Judgement kSpaceColumns[] = {Judgement::Unseen,  Judgement::Exact,      Judgement::Ambiguous,
                                       Judgement::Several, Judgement::ReadsAsOne, Judgement::Wrong};

}  // namespace

void PrintSpaceHeader(std::FILE* out) {
  std::fprintf(out, "%-24s %7s", "", "faults");
  for (const Judgement j : kSpaceColumns) std::fprintf(out, " %13s", NameOf(j));
  std::fprintf(out, "\n");
}

// The widths repeat those in PrintSpaceHeader and have to be changed together with them.
void PrintSpaceRow(std::FILE* out, const std::string& name, const Tally& tally) {
  std::fprintf(out, "%-24s %7d", name.c_str(), tally.Total());
  for (const Judgement j : kSpaceColumns) std::fprintf(out, " %13d", tally.Count(j));
  std::fprintf(out, "\n");
}

}  // namespace brenmoor::testsupport
