#pragma once

#include <string>

#include "boardtest/run_outcome.h"

namespace brenmoor::console {

// One whole board test on `device` (the build's serial port 1, or the
// simulated pod's pseudo-terminal), shown on stdout by the console view
// (every option ticked, messages answered at once), of the board `board`
// (empty: unknown), its EEPROM read back after the download with `verify`, the interconnect step after the pairs
// with `interconnect`. The line is opened first, as the station does at start: a line that cannot be opened is said
// on stderr and is the outcome's platform failure.
boardtest::RunOutcome RunPrinted(const std::string& device, const std::string& programFolder, const std::string& board,
                                 bool verify, bool interconnect);

}  // namespace brenmoor::console
