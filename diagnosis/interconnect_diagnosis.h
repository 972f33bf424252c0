#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boardtest/run_outcome.h"
#include "diagnosis/finding.h"
#include "diagnosis/pair_faults.h"

// What the interconnect step's codes say: the one fault of its model that
// makes the wires read what they read, or that there is none.
namespace brenmoor::diagnosis {

// The step's faults are the rows of the pair fault model's table that it
// names (`namedByStep`), on lines of any pairs: stuck (or open), shorted with
// the lower level winning, or with the higher, or with one line's driver
// winning. Their `pair` is kInterconnect.

// The step as its lines of findings name it, as a pair's title names a pair.
inline constexpr std::string_view kInterconnectTitle = "Interconnect";

// A fault of the step on the wires at `wire` and `other` of
// boardtest::InterconnectWires() (a short's winner first), at `level`.
Fault StepFault(FaultKind kind, std::size_t wire, std::optional<std::size_t> other = std::nullopt,
                std::optional<int> level = std::nullopt);

struct InterconnectDiagnosis {
  Finding finding = Finding::Unknown;  // NoFault, OneFault, Outside or Unknown (some wire not read)
  std::vector<Fault> faults;           // OneFault: the one
  std::vector<std::size_t> wrong;      // wires read other than their code, or not read
};

InterconnectDiagnosis DiagnoseInterconnect(const boardtest::InterconnectOutcome& found);

// The finding in words, its fault's as the model's table says them.
std::string Describe(const InterconnectDiagnosis& diagnosis);

}  // namespace brenmoor::diagnosis
