#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boardtest/run_outcome.h"
#include "diagnosis/finding.h"
#include "diagnosis/interconnect_diagnosis.h"
#include "diagnosis/pair_faults.h"

// Which wire of a failed pair is open, stuck or shorted: the faults of the
// pair fault model that explain what the run's checks found. It reads the
// run's outcome after the run; the run itself only gathers.
namespace brenmoor::diagnosis {

struct PairDiagnosis {
  const boardtest::PortPair* pair = nullptr;
  Finding finding = Finding::Unknown;
  std::vector<Fault> faults;  // OneFault: the one; Several: all, most likely first
  std::vector<int> lines;     // bits that read wrong in the checks seen, lowest first
  int checksPlanned = 0;
  int checksNotSeen = 0;  // not made, or made with their echo hidden
};

// One pair's diagnosis from what its test found, `driven` being the lines
// that the pairs tested before it left driven.
PairDiagnosis DiagnosePair(const boardtest::PortPair& pair, const boardtest::PairOutcome& found,
                           std::span<const DrivenLine> driven);

// The diagnosis of each pair of the run, in the outcome's order (a pair the
// table does not know is left out).
std::vector<PairDiagnosis> Diagnose(const boardtest::RunOutcome& outcome);

// A run as it ended, with its diagnosis: made once, when the run has ended,
// and read by all that tells of the run (the lines printed after it, its
// record, its JUnit XML).
struct DiagnosedRun {
  boardtest::RunOutcome outcome;
  std::vector<PairDiagnosis> pairs;                   // as Diagnose gives them
  std::optional<InterconnectDiagnosis> interconnect;  // when the run took the step
};

DiagnosedRun Diagnosed(boardtest::RunOutcome outcome);

// The diagnosis of the pair of the outcome named `name`; null for a pair the
// table does not know.
const PairDiagnosis* DiagnosisOf(const DiagnosedRun& run, std::string_view name);

// "PortA and PortB".
std::string PairTitle(const boardtest::PortPair& pair);

// Several faults are listed up to this many on the line printed after a run
// and in its record's text; the record's list of faults has them all.
inline constexpr std::size_t kFaultsListed = 3;

// The finding in words, listing at most `listed` faults of several, and how
// many more there are.
std::string Describe(const PairDiagnosis& diagnosis, std::size_t listed = SIZE_MAX);

// The lines printed after a run: one per pair that failed, "PortA and PortB:
// lines 2 and 3 shorted (pins 54-55 / 62-63)", then the interconnect step's
// when it failed; only the step's when it names one fault.
std::vector<std::string> FailedPairLines(const DiagnosedRun& run);

// The words a record uses for a finding: "noFault", "oneFault", "several",
// "outsideModel", "unknown".
std::string_view NameOf(Finding finding);

}  // namespace brenmoor::diagnosis
