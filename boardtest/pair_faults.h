#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "boardtest/port_pairs.h"

// The single faults a port pair's lines can take, as the pair's checks would
// see them: the model a failed pair is diagnosed by. Each kind of fault is a
// row of data; one predictor says what the input port reads with it.
namespace brenmoor::boardtest {

// A wire of the pair, from a pin of the output side to a pin of the input
// side: the bit of the input port that reads it, and its two pins.
struct PairLine {
  int bit;
  std::pair<int, int> pins;  // as the pair table gives them
  bool extra;                // F/G's extra line, port E line 3 to port F line 6
};

// The pair's lines: one per pattern bit, then F/G's extra line.
std::vector<PairLine> LinesOf(const PortPair& pair);

enum class FaultKind {
  Held,           // a line reads one level whatever drives it: stuck there, or cut (at either end)
  Shorted,        // two lines of the pair touch: the lower level wins on both
  Crossed,        // two lines swapped: each input reads the other's output
  ShortedAcross,  // a line touches a line of another pair, which that pair's test left low
};

// One fault of the model on one pair.
struct PairFault {
  FaultKind kind = FaultKind::Held;
  int line = 0;                         // index into LinesOf
  int other = 0;                        // Shorted, Crossed: the second line; ShortedAcross: the line of `otherPair`
  int level = 0;                        // Held: the level read; ShortedAcross: the other line's, low
  const PortPair* otherPair = nullptr;  // ShortedAcross only
  bool operator==(const PairFault&) const = default;
};

// A line of another pair that its test left driven, and at which level: a
// short to it is seen by the pairs tested after it.
struct DrivenLine {
  const PortPair* pair;
  int line;  // index into that pair's LinesOf
  int level;
};

// What a pair's test leaves driven: the levels of its last check, which its
// output port (and F/G's port E line) keeps until the next reset.
std::vector<DrivenLine> DrivenAfter(const PortPair& pair);

// How a kind of fault is laid on a pair's lines.
enum class FaultSpan {
  OneLineEachLevel,     // each line, at each level
  TwoLines,             // each two lines of the pair
  LineAndDrivenLowLine  // each line with each line of an earlier pair driven low
};

// A row of the model: a kind of fault, how it spans the lines, and the words
// that name it. The rows are in order of likelihood on a board: the first
// fits before the later ones when several read the same.
struct FaultShape {
  FaultKind kind;
  FaultSpan span;
  std::string_view name;  // "stuck", "shorted"...: the record's word
};

std::span<const FaultShape> FaultModel();
const FaultShape& ShapeOf(FaultKind kind);

// Every fault of the model on `pair`, in the model's order, with `driven` the
// other pairs' lines driven while it is tested (those tested before it).
std::vector<PairFault> FaultsOf(const PortPair& pair, std::span<const DrivenLine> driven);

// The predictor: what the pair's input port reads, with `fault`, in a check
// that reads `expected` on a good board. The good reading is the level each
// line is driven at; the fault changes the levels of the lines it touches.
std::uint8_t Predict(std::span<const PairLine> lines, const PairFault& fault, std::uint8_t expected);

}  // namespace brenmoor::boardtest
