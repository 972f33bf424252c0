#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boardtest/port_pairs.h"
#include "boardtest/run_outcome.h"
#include "boardtest/run_state.h"

// The whole-board interconnect test: after the pairs, every output line of
// the five pairs driven at once, each wire with a code of its own, and every
// input port read back.
//
// Each of the 39 wires gets a 6-bit code from a counting sequence, 1 to 39
// (never all zeros or all ones). The step writes the codes' bit-planes, bit 0
// to bit 5, and then their complements: 12 patterns, so that a good wire
// reads its 12-bit word w = code | ~code << 6, with exactly six ones. What a
// single fault makes a wire read:
// - stuck or open at a level: that level throughout (no ones or twelve),
//   which no good wire reads: seen, and named by its one wire;
// - two wires a, b shorted as a wired-AND: both read a's code AND b's and
//   the complements ANDed; its complement half is ~(a|b), not ~(a&b) unless
//   a = b, so neither reads a good word (fewer than six ones): seen on both,
//   and named by the two wires that read wrong alike;
// - a wired-OR: the same with OR (more than six ones);
// - one driver winning: the loser reads the winner's word, a good word but
//   not its own, the winner its own: seen on the loser, and named by the
//   word read, which is the winner's alone since no two codes are alike.
// Six bits are the fewest that give 39 wires codes of their own besides all
// zeros and all ones; the complements make the AND and OR words differ from
// every good one. Two wires whose codes are complements (24 and 39, say)
// shorted read as both stuck at the level the short settles at, which one
// fault can do in no other way.
namespace brenmoor::boardtest {

inline constexpr int kCodeBits = 6;
inline constexpr int kInterconnectPatterns = 2 * kCodeBits;

// A wire of the pairs: the pair's line (bit, or F/G's extra line), its pins
// as the pair table gives them, and its code.
struct InterconnectWire {
  const PortPair* pair;
  int bit;     // of the pair's input port (port F line 6 for the extra line)
  bool extra;  // F/G's extra line, port E line 3 to port F line 6
  std::pair<int, int> pins;
  std::uint8_t code;
};

// The 39 wires in the pairs' order, the extra line last of F/G's.
std::span<const InterconnectWire> InterconnectWires();

// "PortA and PortB line 2 (pins 54-62)", "PortF and PortG extra line (pins 39-74)".
std::string WireName(const InterconnectWire& wire);

// A wire's 12-bit word on a good board: bit p is its level in pattern p.
std::uint16_t GoodWord(const InterconnectWire& wire);

// The levels the wires read over the step's patterns, one word a wire in
// InterconnectWires()' order; none for a wire some read did not show.
std::vector<std::optional<std::uint16_t>> WordsRead(const InterconnectOutcome& found);

// The wires the step puts at fault from the words read: each that read
// other than its word or was not read, and each whose word another read.
std::vector<std::size_t> WiresAtFault(std::span<const std::optional<std::uint16_t>> words);

// The step's status line, after the pairs': its caption before any run and
// its texts.
struct StepStatus {
  std::string_view caption;
  std::string_view unknownText;
  std::string_view okayText;
  std::string_view failedText;
};
const StepStatus& InterconnectStatus();
int InterconnectStatusLine();

// The progress steps it adds: one a pattern.
std::int16_t InterconnectSteps();

// The step itself: the pairs' direction set-ups (a set-up without a prompt
// ends the program with "Connection Problem", as a pair's does), then each
// pattern written to the output ports and every input port examined. Marks
// both pins of each wire at fault, logs each, sets its status line and
// fills the outcome's interconnect as it goes; errors: 1 when it failed.
PairResult InterconnectTest(RunState& run);

}  // namespace brenmoor::boardtest
