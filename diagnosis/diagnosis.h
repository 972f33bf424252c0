#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boardtest/pair_faults.h"
#include "boardtest/run_outcome.h"

// Which wire of a failed pair is open, stuck or shorted: the faults of the
// pair fault model that explain what the run's checks found. It reads the
// run's outcome after the run; the run itself only gathers.
namespace brenmoor::diagnosis {

enum class Finding {
  NoFault,   // every check seen, and each read back what it should
  OneFault,  // one fault of the model fits what was found
  Several,   // several fit equally: the patterns cannot tell them apart
  Outside,   // none fits: more than one fault, or one outside the model
  Unknown,   // some checks were not seen (noise, a silent pod): no guess is made
};

struct PairDiagnosis {
  const boardtest::PortPair* pair = nullptr;
  Finding finding = Finding::Unknown;
  std::vector<boardtest::PairFault> faults;  // OneFault: the one; Several: all, most likely first
  std::vector<int> lines;                    // bits that read wrong in the checks seen, lowest first
  int checksPlanned = 0;
  int checksNotSeen = 0;  // not made, or made with their echo hidden
};

// One pair's diagnosis from what its test found, `driven` being the lines
// that the pairs tested before it left driven.
PairDiagnosis DiagnosePair(const boardtest::PortPair& pair, const boardtest::PairOutcome& found,
                           std::span<const boardtest::DrivenLine> driven);

// The diagnosis of each pair of the run, in the outcome's order (a pair the
// table does not know is left out).
std::vector<PairDiagnosis> Diagnose(const boardtest::RunOutcome& outcome);

// "PortA and PortB".
std::string PairTitle(const boardtest::PortPair& pair);

// A fault in words, with both pins of each line it touches: "lines 2 and 3
// shorted (pins 54-55 / 62-63)".
std::string Describe(const boardtest::PortPair& pair, const boardtest::PairFault& fault);

// Several faults are listed up to this many on the line printed after a run
// and in its record's text; the record's list of faults has them all.
inline constexpr std::size_t kFaultsListed = 3;

// The finding in words, listing at most `listed` faults of several, and how
// many more there are.
std::string Describe(const PairDiagnosis& diagnosis, std::size_t listed = SIZE_MAX);

// The lines printed after a run: one per pair that failed, "PortA and PortB:
// lines 2 and 3 shorted (pins 54-55 / 62-63)", then the interconnect step's
// when it failed; only the step's when it names one fault.
std::vector<std::string> FailedPairLines(const boardtest::RunOutcome& outcome);

// The words a record uses for a finding: "noFault", "oneFault", "several",
// "outsideModel", "unknown".
std::string_view NameOf(Finding finding);

}  // namespace brenmoor::diagnosis
