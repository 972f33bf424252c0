/*
 * Keeps the pair fault model as a table with one row a kind: which lines such a fault takes, what
 * byte a check reads under it, and how it is said. FaultsOf walks the rows to list every fault a
 * pair can have, while Predict and Describe go through the row of the fault's kind. IsShaped tells
 * whether a fault's lines and level suit its kind. A kind's value is both its place in the table
 * and its rank of likelihood, so the enum and the rows must change together.
 */
#include "diagnosis/pair_faults.h"

#include <algorithm>
#include <bit>

namespace brenmoor::diagnosis {
namespace {

using boardtest::PortPair;

int Level(std::uint8_t byte, int bit) { return (byte >> bit) & 1; }

std::uint8_t WithLevel(std::uint8_t byte, int bit, int level) {
  const auto mask = static_cast<std::uint8_t>(1U << static_cast<unsigned>(bit));
  // Only the one bit changes: setting bit 1 of 0b0101 gives 0b0111, clearing bit 2 gives 0b0001.
  return static_cast<std::uint8_t>(level != 0 ? byte | mask : byte & ~mask);
}

const PortPair* PairNamed(std::string_view name) {
  for (const PortPair& pair : boardtest::PortPairs()) {
    if (pair.name == name) return &pair;
  }
  return nullptr;
}

// Whether the line is F/G's extra line, which is named so, not by its bit.
bool IsExtra(const FaultLine& line) {
  const PortPair* pair = PairNamed(line.pair);
  // A line of a pair that the table does not know is never the extra line, so it is named by its
  // bit.
  if (pair == nullptr) return false;
  const auto lines = LinesOf(*pair);
  return std::any_of(lines.begin(), lines.end(), [&](const PairLine& l) { return l.extra && l.bit == line.bit; });
}

std::uint8_t StuckReads(const Fault& fault, std::uint8_t expected) {
  return WithLevel(expected, fault.lines[0].bit, fault.level.value_or(0));
}

std::uint8_t ShortedReads(const Fault& fault, std::uint8_t expected) {
  const int a = fault.lines[0].bit;
  const int b = fault.lines[1].bit;
  const int both = Level(expected, a) & Level(expected, b);
  return WithLevel(WithLevel(expected, a, both), b, both);
}

// The other pair's line was left low, and the lower level wins (or its
// driver does).
std::uint8_t ShortedAcrossReads(const Fault& fault, std::uint8_t expected) {
  // Only the first line is in this pair's byte; the second one's bit number belongs to another
  // pair. The prediction equals that of the line stuck low, so where one fits the other does too.
  return WithLevel(expected, fault.lines[0].bit, 0);
}

// The other pair's line was left high, and the higher level wins (or its
// driver does).
std::uint8_t ShortedAcrossHighReads(const Fault& fault, std::uint8_t expected) {
  return WithLevel(expected, fault.lines[0].bit, 1);
}

std::uint8_t CrossedReads(const Fault& fault, std::uint8_t expected) {
  const int a = fault.lines[0].bit;
  const int b = fault.lines[1].bit;
  return WithLevel(WithLevel(expected, a, Level(expected, b)), b, Level(expected, a));
}

std::uint8_t ShortedHighReads(const Fault& fault, std::uint8_t expected) {
  const int a = fault.lines[0].bit;
  const int b = fault.lines[1].bit;
  const int either = Level(expected, a) | Level(expected, b);
  return WithLevel(WithLevel(expected, a, either), b, either);
}

std::uint8_t ShortedWinningReads(const Fault& fault, std::uint8_t expected) {
  return WithLevel(expected, fault.lines[1].bit, Level(expected, fault.lines[0].bit));
}

// A line of a fault seen by another pair (or by the interconnect step) is
// named with its own pair.
std::string LineSaid(const Fault& fault, const FaultLine& line) {
  if (line.pair == fault.pair) return LineName(line);
  const std::string name = LineName(line);
  // The article is cut so that the pair's title can stand in front: "PortF and PortG extra line".
  return PairTitle(line.pair) + " " + (name.starts_with("the ") ? name.substr(4) : name);
}

std::string StuckSaid(const Fault& fault) {
  const FaultLine& line = fault.lines[0];
  return LineSaid(fault, line) + " stuck " + (fault.level.value_or(0) != 0 ? "high" : "low") + " or open (pins " +
         PinsSaid(line) + ", either end)";
}

// Two lines of the pair, and what joins them: "lines 2 and 3 shorted (pins
// 54-55 / 62-63)".
std::string TwoLinesSaid(const Fault& fault, std::string_view how) {
  const FaultLine& line = fault.lines[0];
  const FaultLine& other = fault.lines[1];
  const bool ownPair = line.pair == fault.pair && other.pair == fault.pair;
  // Testing only the second line for the extra one is enough: LinesOf puts it last, and faults of
  // two unordered lines keep that order.
  const std::string both = !ownPair         ? LineSaid(fault, line) + " and " + LineSaid(fault, other)
                           : IsExtra(other) ? LineName(line) + " and the extra line"
                                            : "lines " + std::to_string(line.bit) + " and " + std::to_string(other.bit);
  // The pins are joined end by end: lines on pins 54 / 62 and 55 / 63 give "54-55 / 62-63", the
  // two places to look for a bridge.
  return both + " " + std::string(how) + " (pins " + std::to_string(line.pins.first) + "-" +
         std::to_string(other.pins.first) + " / " + std::to_string(line.pins.second) + "-" +
         std::to_string(other.pins.second) + ")";
}

std::string ShortedSaid(const Fault& fault) { return TwoLinesSaid(fault, "shorted"); }

std::string CrossedSaid(const Fault& fault) { return TwoLinesSaid(fault, "crossed"); }

std::string ShortedHighSaid(const Fault& fault) { return TwoLinesSaid(fault, "shorted, the higher level winning"); }

std::string ShortedWinningSaid(const Fault& fault) {
  const FaultLine& winner = fault.lines[0];
  const FaultLine& loser = fault.lines[1];
  return LineSaid(fault, loser) + " shorted to " + LineSaid(fault, winner) + ", whose driver wins (pins " +
         PinsSaid(loser) + " to " + PinsSaid(winner) + ")";
}

// A line shorted to a line of another pair, which that pair's test left at
// `level`: the short reads so whichever way it resolves.
std::string AcrossSaid(const Fault& fault, std::string_view level) {
  // The first line is the tested pair's own and goes without a pair name; the second always gets
  // its pair's title.
  const FaultLine& line = fault.lines[0];
  const FaultLine& other = fault.lines[1];
  return LineName(line) + " shorted to " + PairTitle(other.pair) + " " + LineName(other) +
         ", which that pair's test left " + std::string(level) + " (pins " + PinsSaid(line) + " to " + PinsSaid(other) +
         ")";
}

std::string ShortedAcrossSaid(const Fault& fault) { return AcrossSaid(fault, "low"); }

std::string ShortedAcrossHighSaid(const Fault& fault) { return AcrossSaid(fault, "high"); }

// clang-format off: one row a kind reads better than one field a line.
constexpr FaultShape kFaultModel[] = {
    {FaultKind::Stuck, "stuck", FaultSpan::OneLineAtALevel, StuckReads, StuckSaid, FaultMark::Level, true},
    {FaultKind::Shorted, "shorted", FaultSpan::TwoLines, ShortedReads, ShortedSaid, FaultMark::Join, true},
    {FaultKind::ShortedAcross, "shortedAcross", FaultSpan::LineAndDrivenLowLine, ShortedAcrossReads, ShortedAcrossSaid,
     FaultMark::Join, false},
    {FaultKind::Crossed, "crossed", FaultSpan::TwoLines, CrossedReads, CrossedSaid, FaultMark::None, false},
    {FaultKind::ShortedHigh, "shortedHigh", FaultSpan::TwoLines, ShortedHighReads, ShortedHighSaid, FaultMark::Join,
     true},
    {FaultKind::ShortedWinning, "shortedWinning", FaultSpan::TwoLinesInOrder, ShortedWinningReads, ShortedWinningSaid,
     FaultMark::Join, true},
    {FaultKind::ShortedAcrossHigh, "shortedAcrossHigh", FaultSpan::LineAndDrivenHighLine, ShortedAcrossHighReads,
     ShortedAcrossHighSaid, FaultMark::Join, false},
};
// clang-format on

constexpr bool RowsInKindOrder() {
  for (std::size_t i = 0; i < std::size(kFaultModel); ++i) {
    if (static_cast<std::size_t>(kFaultModel[i].kind) != i) return false;
  }
  return true;
}
// ShapeOf indexes the table by kind and RankOf sorts by it. A row out of place would predict and
// describe one kind with the functions of another, so the build stops instead.
static_assert(RowsInKindOrder(), "a kind's value is its row's place: the enum and the rows in one order");

// The level at which a span's line of an earlier pair is left driven.
constexpr int DrivenLevelOf(FaultSpan span) { return span == FaultSpan::LineAndDrivenHighLine ? 1 : 0; }

// Whether the lines and level are one wire's at a level, or two wires', as
// the step names its faults.
bool IsStepShaped(const Fault& fault, FaultSpan span) {
  if (span == FaultSpan::OneLineAtALevel) return fault.lines.size() == 1 && fault.level.has_value();
  // Whole lines are compared, not bits, because the step joins lines of different pairs and these
  // may share a bit number.
  return fault.lines.size() == 2 && fault.lines[0] != fault.lines[1] && !fault.level;
}

// The faults of one row on a pair whose lines are `own`.
void AddFaultsOf(const FaultShape& shape, const std::string& pair, const std::vector<FaultLine>& own,
                 std::span<const DrivenLine> driven, std::vector<Fault>& faults) {
  for (std::size_t line = 0; line < own.size(); ++line) {
    switch (shape.span) {
      case FaultSpan::OneLineAtALevel:
        for (const int level : {0, 1}) faults.push_back({pair, shape.kind, {own[line]}, level});
        break;
      case FaultSpan::TwoLines:
        // Starting after the first line lists each two lines once, as their order means nothing
        // here: 8 lines give 28 faults.
        for (std::size_t other = line + 1; other < own.size(); ++other) {
          faults.push_back({pair, shape.kind, {own[line], own[other]}, std::nullopt});
        }
        break;
      case FaultSpan::TwoLinesInOrder:
        // Here the order says which driver wins, so each two lines are listed both ways: 8 lines
        // give 56 faults.
        for (std::size_t other = 0; other < own.size(); ++other) {
          if (other != line) faults.push_back({pair, shape.kind, {own[line], own[other]}, std::nullopt});
        }
        break;
      case FaultSpan::LineAndDrivenLowLine:
      case FaultSpan::LineAndDrivenHighLine:
        for (const DrivenLine& left : driven) {
          // Only lines left at the level this kind needs are partners. The first pair of a run has
          // no driven lines before it and gets no such fault.
          if (left.level == DrivenLevelOf(shape.span)) {
            faults.push_back({pair, shape.kind, {own[line], left.line}, std::nullopt});
          }
        }
        break;
    }
  }
}

}  // namespace

std::vector<PairLine> LinesOf(const PortPair& pair) {
  std::vector<PairLine> lines;
  for (int bit = 0; bit < pair.bits; ++bit) lines.push_back({bit, pair.pins[static_cast<std::size_t>(bit)], false});
  // The extra line's bit is the lowest one set in its expected byte, so 0x10 gives bit 4. It must
  // stay last in the list, as TwoLinesSaid relies on that.
  if (pair.extraCheck) {
    lines.push_back({std::countr_zero(static_cast<unsigned>(pair.extraCheck->expected)), pair.extraCheck->pins, true});
  }
  return lines;
}

FaultLine LineOf(const PortPair& pair, int index) {
  // The index is a place in LinesOf, not a bit number, and must be within that list, as it is not
  // checked.
  const PairLine line = LinesOf(pair)[static_cast<std::size_t>(index)];
  return {std::string(pair.name), line.bit, line.pins};
}

std::vector<DrivenLine> DrivenAfter(const PortPair& pair) {
  const std::vector<boardtest::PlannedCheck> checks = boardtest::ChecksOf(pair);
  const std::vector<PairLine> lines = LinesOf(pair);
  std::vector<DrivenLine> driven;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    driven.push_back({LineOf(pair, static_cast<int>(line)), Level(checks.back().expected, lines[line].bit)});
  }
  return driven;
}

std::span<const FaultShape> FaultModel() { return kFaultModel; }

const FaultShape& ShapeOf(FaultKind kind) { return kFaultModel[static_cast<std::size_t>(kind)]; }

// A lower rank is a likelier kind; DiagnosePair sorts the fitting faults by it, so reordering the
// enum reorders what is reported first.
int RankOf(FaultKind kind) { return static_cast<int>(kind); }

bool IsShaped(const Fault& fault) {
  const FaultShape& shape = ShapeOf(fault.kind);
  // The step's faults are judged first and apart, because their lines belong to real pairs and
  // would fail the test for own lines below.
  if (fault.pair == kInterconnect) return shape.namedByStep && IsStepShaped(fault, shape.span);
  // It reads the line without a bounds check, so each use below stands after the test of the
  // list's size.
  const auto own = [&](std::size_t i) { return fault.lines[i].pair == fault.pair; };
  switch (shape.span) {
    case FaultSpan::OneLineAtALevel:
      return fault.lines.size() == 1 && own(0) && fault.level.has_value();
    case FaultSpan::TwoLines:
    case FaultSpan::TwoLinesInOrder:
      return fault.lines.size() == 2 && own(0) && own(1) && fault.lines[0].bit != fault.lines[1].bit && !fault.level;
    case FaultSpan::LineAndDrivenLowLine:
    case FaultSpan::LineAndDrivenHighLine:
      // The kind itself says at which level the other pair's line was left, so the fault must not
      // have a level of its own.
      return fault.lines.size() == 2 && own(0) && !own(1) && !fault.level;
  }
  return false;
}

std::vector<Fault> FaultsOf(const PortPair& pair, std::span<const DrivenLine> driven) {
  std::vector<FaultLine> own;
  for (const PairLine& line : LinesOf(pair)) own.push_back({std::string(pair.name), line.bit, line.pins});
  std::vector<Fault> faults;
  // The faults come out row by row and, within a row, by line; faults that tie in DiagnosePair's
  // sort keep this order.
  for (const FaultShape& shape : kFaultModel) AddFaultsOf(shape, std::string(pair.name), own, driven, faults);
  return faults;
}

std::uint8_t Predict(const Fault& fault, std::uint8_t expected) { return ShapeOf(fault.kind).reads(fault, expected); }

std::string Describe(const Fault& fault) { return ShapeOf(fault.kind).said(fault); }

std::string LineName(const FaultLine& line) {
  return IsExtra(line) ? "the extra line" : "line " + std::to_string(line.bit);
}

std::string PinsSaid(const FaultLine& line) {
  return std::to_string(line.pins.first) + " / " + std::to_string(line.pins.second);
}

std::string PairTitle(std::string_view pairName) {
  const auto slash = pairName.find('/');
  // The name is split at its first slash and needs one: "F/G" becomes "PortF and PortG".
  return "Port" + std::string(pairName.substr(0, slash)) + " and Port" + std::string(pairName.substr(slash + 1));
}

}  // namespace brenmoor::diagnosis
