#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boardtest/port_pairs.h"

// The single faults a port pair's lines can take, as the pair's checks would
// see them: the model a failed pair is diagnosed by. Each kind of fault is
// one row of one table, holding all that follows from it: the record's word
// for it, its words for people, the lines it touches, what the input port
// reads with it, its mark on the map and, by its place in the table, its
// rank. A new kind is a new row.
namespace brenmoor::diagnosis {

// A wire of the pair, from a pin of the output side to a pin of the input
// side: the bit of the input port that reads it, and its two pins.
struct PairLine {
  int bit;
  std::pair<int, int> pins;  // as the pair table gives them
  bool extra;                // F/G's extra line, port E line 3 to port F line 6
};

// The pair's lines: one per pattern bit, then F/G's extra line.
std::vector<PairLine> LinesOf(const boardtest::PortPair& pair);

// The kinds of fault, in the order of the table's rows.
enum class FaultKind {
  Stuck,              // a line reads one level whatever drives it: stuck there, or cut (at either end)
  Shorted,            // two lines touch: the lower level wins on both
  ShortedAcross,      // a line touches a line of another pair, which that pair's test left low
  Crossed,            // two lines swapped: each input reads the other's output
  ShortedHigh,        // two lines touch: the higher level wins on both
  ShortedWinning,     // two lines touch: the first line's driver wins on both
  ShortedAcrossHigh,  // a line touches a line of another pair, which that pair's test left high
};

// The `pair` of a fault that the interconnect step names: it is on lines of
// any pairs.
inline constexpr std::string_view kInterconnect = "interconnect";

// A line that a fault touches: its pair, the bit of that pair's input port
// that reads it, and its two pins.
struct FaultLine {
  std::string pair;  // "A/B"
  int bit = 0;
  std::pair<int, int> pins;
  // NOLINTNEXTLINE(modernize-use-nullptr): the check takes the 0 of the generated comparison for a pointer
  auto operator<=>(const FaultLine&) const = default;
};

// One fault: what the model predicts with, what a record holds, and what the
// summary and the map count as one fault, whatever words named it.
struct Fault {
  std::string pair;  // the pair whose test sees it
  FaultKind kind = FaultKind::Stuck;
  std::vector<FaultLine> lines;  // the lines it touches, the pair's own first
  std::optional<int> level;      // the level its line reads, for a kind that reads one
  // NOLINTNEXTLINE(modernize-use-nullptr): as FaultLine's
  auto operator<=>(const Fault&) const = default;
};

// The line of `pair` at `index` of its LinesOf.
FaultLine LineOf(const boardtest::PortPair& pair, int index);

// How a kind of fault is laid on a pair's lines.
enum class FaultSpan {
  OneLineAtALevel,        // each line, at each level
  TwoLines,               // each two lines of the pair
  TwoLinesInOrder,        // each two lines of the pair, each of them first
  LineAndDrivenLowLine,   // each line with each line of an earlier pair driven low
  LineAndDrivenHighLine,  // each line with each line of an earlier pair driven high
};

// How the map of many runs marks a kind of fault.
enum class FaultMark {
  None,   // nothing to draw between its pins
  Join,   // a line from each pin of its first line to the same end's pin of its second
  Level,  // each pin of its line marked with the level it reads
};

// A row of the model. The rows are in order of likelihood on a board: the
// first fits before the later ones when several read the same.
struct FaultShape {
  FaultKind kind;
  std::string_view word;  // the record's word: "stuck", "shorted"...
  FaultSpan span;
  // What the pair's input port reads with the fault, in a check that reads
  // `expected` on a good board: the levels of the lines it touches change.
  std::uint8_t (*reads)(const Fault& fault, std::uint8_t expected);
  // The fault in words, with both pins of each line it touches.
  std::string (*said)(const Fault& fault);
  FaultMark mark;
  // Whether the interconnect step's codes name it, on any of its wires: a
  // fault the step drives every line at once to see.
  bool namedByStep;
};

std::span<const FaultShape> FaultModel();
const FaultShape& ShapeOf(FaultKind kind);
// Its row's place: the lower, the likelier.
int RankOf(FaultKind kind);

// Whether the fault's lines and level are as its kind lays them: one line of
// its pair at a level, two lines of its pair, or one and a line of another;
// for the step's, one wire at a level or two wires.
bool IsShaped(const Fault& fault);

// A line of another pair that its test left driven, and at which level: a
// short to it is seen by the pairs tested after it.
struct DrivenLine {
  FaultLine line;
  int level;
};

// What a pair's test leaves driven: the levels of its last check, which its
// output port (and F/G's port E line) keeps until the next reset.
std::vector<DrivenLine> DrivenAfter(const boardtest::PortPair& pair);

// Every fault of the model on `pair`, in the model's order, with `driven` the
// other pairs' lines driven while it is tested (those tested before it).
std::vector<Fault> FaultsOf(const boardtest::PortPair& pair, std::span<const DrivenLine> driven);

// The predictor: what the pair's input port reads with `fault` in a check
// that reads `expected` on a good board.
std::uint8_t Predict(const Fault& fault, std::uint8_t expected);

// A fault in words, with both pins of each line it touches: "lines 2 and 3
// shorted (pins 54-55 / 62-63)".
std::string Describe(const Fault& fault);

// A line in words: "line 2", or "the extra line".
std::string LineName(const FaultLine& line);
// Its pins: "54 / 62".
std::string PinsSaid(const FaultLine& line);

// "PortA and PortB", for the pair named "A/B".
std::string PairTitle(std::string_view pairName);

}  // namespace brenmoor::diagnosis
