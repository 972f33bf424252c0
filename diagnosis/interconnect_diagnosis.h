#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boardtest/run_outcome.h"
#include "diagnosis/finding.h"

// What the interconnect step's codes say: the one fault of its model that
// makes the wires read what they read, or that there is none. Its kinds are
// the pair fault model's stuck and shorted, and two resolutions of a short
// that model does not have yet: they become rows of its table with the
// record's next schema version, which will hold them.
namespace brenmoor::diagnosis {

enum class WireFaultKind {
  ShortedLow,      // two wires touch and the lower level wins (a wired-AND)
  ShortedHigh,     // the higher wins (a wired-OR)
  ShortedWinning,  // `wire`'s driver wins over `other`'s
  Held,            // one level throughout: stuck there, or cut at either end
};

// One fault of the step's model; wires index boardtest::InterconnectWires().
struct WireFault {
  WireFaultKind kind = WireFaultKind::Held;
  std::size_t wire = 0;
  std::size_t other = 0;  // the shorts' second wire; for a winning driver, the loser
  int level = 0;          // Held only
  bool operator==(const WireFault&) const = default;
};

// The model's kinds, each a row: its word in a record.
struct WireFaultShape {
  WireFaultKind kind;
  std::string_view name;
};
const WireFaultShape& ShapeOf(WireFaultKind kind);

struct InterconnectDiagnosis {
  Finding finding = Finding::Unknown;  // NoFault, OneFault, Outside or Unknown (some wire not read)
  std::vector<WireFault> faults;       // OneFault: the one
  std::vector<std::size_t> wrong;      // wires read other than their code, or not read
};

InterconnectDiagnosis DiagnoseInterconnect(const boardtest::InterconnectOutcome& found);

// "PortT and PortJ line 0 (pins 3-105) and PortA and PortB line 0 (pins
// 52-60) shorted, the lower level winning".
std::string Describe(const WireFault& fault);
std::string Describe(const InterconnectDiagnosis& diagnosis);

}  // namespace brenmoor::diagnosis
