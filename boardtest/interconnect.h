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
// Each of the 39 wires gets an 8-bit code of its own with four ones, and
// the step writes one pattern a bit: wire w is driven in pattern p at bit p
// of its code, so a good wire reads its code back as its word. No code
// covers another (all have four ones), so a single fault reads:
// - stuck or open at a level: no ones or eight, which no code has;
// - two wires shorted as a wired-AND: both the AND of their codes, fewer
//   than four ones; as a wired-OR, the OR, more than four: both wires read
//   wrong, alike, and name the short;
// - one driver winning: the loser reads the winner's code, a good word but
//   not its own.
// Seven bits give no 39 codes of which none covers another (35 at most), so
// eight patterns are the fewest. Their limit is with two faults: any 39 of
// the 70 codes hold pairs of complements, whose AND has no ones and OR eight,
// so two such wires both stuck at one level read as the short between them.
// Codes that all share a bit would rule that out, at the cost of a ninth
// pattern, which the step's time on a 38400-baud line cannot spare.
namespace brenmoor::boardtest {

inline constexpr int kCodeBits = 8;
inline constexpr int kInterconnectPatterns = kCodeBits;

// A wire of the pairs: the pair's line (bit, or F/G's extra line), its pins
// as the pair table gives them, and its code.
struct InterconnectWire {
  const PortPair* pair;
  int bit;     // of the pair's input port (port F line 6 for the extra line)
  bool extra;  // F/G's extra line, port E line 3 to port F line 6
  std::pair<int, int> pins;
  std::uint16_t code;
};

// The 39 wires in the pairs' order, the extra line last of F/G's.
std::span<const InterconnectWire> InterconnectWires();

// "PortA and PortB line 2 (pins 54-62)", "PortF and PortG extra line (pins 39-74)".
std::string WireName(const InterconnectWire& wire);

// A wire's word on a good board, its code: bit p is its level in pattern p.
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

// The step itself: the direction set-ups of the pairs that did not run (a
// set-up without a prompt ends the program with "Connection Problem", as a
// pair's does), then each pattern: the output ports whose byte it changes
// written, port A last, typed into the examine of its own address, which
// then shows port B, and every input port examined. Marks both pins of each
// wire at fault, logs each, sets its status line and fills the outcome's
// interconnect as it goes; errors: 1 when it failed.
PairResult InterconnectTest(RunState& run);

}  // namespace brenmoor::boardtest
