#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "boardtest/operator_view.h"
#include "boardtest/run_state.h"

namespace brenmoor::boardtest {

// A memory write the pod takes as "mm ADDRESS VALUE", spelt as sent.
struct MemoryWrite {
  std::string_view address;
  std::string_view value;
};

// F/G's check of one more line: port E line 3 driven high must read back as
// bit 6 of port F while port G is all low.
struct ExtraLineCheck {
  MemoryWrite drive;
  MemoryWrite clear;
  std::uint8_t expected;
  std::pair<int, int> pins;
};

// One port pair of the loopback test: the output port takes the patterns,
// the input port wired to it reads them back.
struct PortPair {
  std::string_view name;                    // "T/J": the output port, then the input port
  Option selectedBy;                        // H1 or H2
  std::string_view caption;                 // its status line before any run
  std::string_view unknownText;             // before the pair is tested
  std::vector<MemoryWrite> setup;           // direction and data registers
  std::string_view writeAddress;            // patterns go here
  std::string_view examineAddress;          // and are read back here
  int bits;                                 // lines in the pair
  std::array<std::pair<int, int>, 8> pins;  // the two pins of each bit
  std::string_view alternatingErrorLog;     // empty: no alternating phase
  std::string_view okayText;
  std::string_view failedText;
  std::optional<ExtraLineCheck> extraCheck;  // F/G only
};

// The pairs in test order: T/J, AD/H, A/B, C/D, F/G.
std::span<const PortPair> PortPairs();

// Whether the options select the pair for a run.
bool IsSelected(const PortPair& pair, const RunOptions& options);

// The pair's status line, 1 for the first pair of the table and so on: the
// window has one a pair.
int StatusLine(const PortPair& pair);

// The steps a pair's test adds to the progress bar: one per pattern check,
// and one for the extra line.
std::int16_t ProgressSteps(const PortPair& pair);

// A check that a pair's test makes: the byte its input port should read back.
struct PlannedCheck {
  CheckKind kind;
  int bit;  // the pass number within its phase
  std::uint8_t expected;
};

// The pair's checks in the order its test makes them: walking one, walking
// zero, then the alternating patterns (eight-bit pairs) or the extra line
// (F/G). The patterns written are the bytes expected back.
std::vector<PlannedCheck> ChecksOf(const PortPair& pair);

// What one pair's test came to.
struct PairResult {
  RunEnd end = RunEnd::Finished;  // ProgramEnded after "Connection Problem"
  std::int16_t errors = 0;        // checks that did not read back
};

// Runs the loopback test of one pair: set-up, walking one, walking zero,
// alternating patterns and, for F/G, the extra line, each check a step of the
// progress bar. A set-up (or F/G extra check) without a prompt ends the
// program with "Connection Problem". What it finds goes into the run's
// outcome as it goes, as one more of its pairs.
PairResult PortPairTest(const PortPair& pair, RunState& run);

// What a run does when the pod does not answer a set-up, a pair's or the
// interconnect step's: says "Connection Problem" and ends the program.
RunEnd ConnectionProblem(RunState& run);

}  // namespace brenmoor::boardtest
