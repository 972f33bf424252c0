#pragma once

#include <vector>

#include "records/map/pin_map.h"
#include "records/summary.h"

namespace brenmoor::records {

// The faults the map draws: those found alone on their pair, as the summary
// counts them, of a kind its row gives a mark, most often first.
std::vector<FaultRank> MapFaults(const Summary& summary);

// The map of what the runs summed up in `summary` marked and found.
PinMap SummaryMap(const Summary& summary);

}  // namespace brenmoor::records
