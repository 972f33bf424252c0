/*
 * Lays each row of a small fault table on a port pair's lines to list candidate faults, and works
 * out the byte each would make the input port read. LinesOf fixes the line order that every
 * fault's indices refer to, so Predict must be given the lines of the same pair FaultsOf was
 * called with. DrivenAfter supplies the levels an earlier pair is left at, from which the faults
 * across pairs are drawn.
 */
#include "boardtest/pair_faults.h"

#include <algorithm>
#include <bit>

namespace brenmoor::boardtest {
namespace {

// clang-format off: one row a kind reads better than one field a line.
constexpr FaultShape kFaultModel[] = {
    {FaultKind::Held, FaultSpan::OneLineEachLevel, "stuck"},
    {FaultKind::Shorted, FaultSpan::TwoLines, "shorted"},
    {FaultKind::ShortedAcross, FaultSpan::LineAndDrivenLowLine, "shortedAcross"},
    {FaultKind::Crossed, FaultSpan::TwoLines, "crossed"},
};
// clang-format on

int Level(std::uint8_t byte, int bit) { return (byte >> bit) & 1; }

std::uint8_t WithLevel(std::uint8_t byte, int bit, int level) {
  const auto mask = static_cast<std::uint8_t>(1U << static_cast<unsigned>(bit));
  return static_cast<std::uint8_t>(level != 0 ? byte | mask : byte & ~mask);
}

void AddFaultsOf(const FaultShape& shape, int lines, std::span<const DrivenLine> driven,
                 std::vector<PairFault>& faults) {
  for (int line = 0; line < lines; ++line) {
    switch (shape.span) {
      case FaultSpan::OneLineEachLevel:
        for (const int level : {0, 1}) faults.push_back({shape.kind, line, 0, level, nullptr});
        break;
      case FaultSpan::TwoLines:
        // Starting past `line` lists each two lines once and never a line with itself: eight lines
        // give 28 faults.
        for (int other = line + 1; other < lines; ++other) faults.push_back({shape.kind, line, other, 0, nullptr});
        break;
      case FaultSpan::LineAndDrivenLowLine:
        for (const DrivenLine& low : driven) {
          if (low.level == 0) faults.push_back({shape.kind, line, low.line, 0, low.pair});
        }
        break;
    }
  }
}

}  // namespace

std::vector<PairLine> LinesOf(const PortPair& pair) {
  std::vector<PairLine> lines;
  for (int bit = 0; bit < pair.bits; ++bit) lines.push_back({bit, pair.pins[static_cast<std::size_t>(bit)], false});
  if (pair.extraCheck) {
    // The expected byte has a single one, so its trailing zeros give the bit: 0x40 gives 6.
    lines.push_back({std::countr_zero(static_cast<unsigned>(pair.extraCheck->expected)), pair.extraCheck->pins, true});
  }
  return lines;
}

std::vector<DrivenLine> DrivenAfter(const PortPair& pair) {
  const std::vector<PlannedCheck> checks = ChecksOf(pair);
  const std::vector<PairLine> lines = LinesOf(pair);
  std::vector<DrivenLine> driven;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    // The last check decides the level: an eight-bit pair ends on 0x55, leaving even lines high
    // and odd ones low; F/G ends on 0x40, leaving only the extra line high.
    driven.push_back({&pair, static_cast<int>(line), Level(checks.back().expected, lines[line].bit)});
  }
  return driven;
}

std::span<const FaultShape> FaultModel() { return kFaultModel; }

// Each kind needs a row in the table, as the search result is dereferenced without a test for the
// end.
const FaultShape& ShapeOf(FaultKind kind) {
  return *std::find_if(std::begin(kFaultModel), std::end(kFaultModel),
                       [kind](const FaultShape& shape) { return shape.kind == kind; });
}

std::vector<PairFault> FaultsOf(const PortPair& pair, std::span<const DrivenLine> driven) {
  const int lines = static_cast<int>(LinesOf(pair).size());
  std::vector<PairFault> faults;
  for (const FaultShape& shape : kFaultModel) AddFaultsOf(shape, lines, driven, faults);
  return faults;
}

std::uint8_t Predict(std::span<const PairLine> lines, const PairFault& fault, std::uint8_t expected) {
  const int bit = lines[static_cast<std::size_t>(fault.line)].bit;
  const int level = Level(expected, bit);
  switch (fault.kind) {
    case FaultKind::Held:
      return WithLevel(expected, bit, fault.level);
    case FaultKind::ShortedAcross:
      // With the low level AddFaultsOf gives, this reads the same as the line held at 0.
      return WithLevel(expected, bit, level & fault.level);
    case FaultKind::Shorted:
    case FaultKind::Crossed: {
      const int otherBit = lines[static_cast<std::size_t>(fault.other)].bit;
      const int otherLevel = Level(expected, otherBit);
      const bool shorted = fault.kind == FaultKind::Shorted;
      const std::uint8_t read = WithLevel(expected, bit, shorted ? level & otherLevel : otherLevel);
      return WithLevel(read, otherBit, shorted ? level & otherLevel : level);
    }
  }
  return expected;
}

}  // namespace brenmoor::boardtest
