#pragma once

#include <vector>

#include "records/look_across.h"
#include "records/map/pin_map.h"
#include "records/summary.h"

namespace brenmoor::records {

// The faults the map draws: the shorts and the stuck or open lines found
// alone on their pair, most often first.
std::vector<MapFault> MapFaults(const Summary& summary);

// The map of what the runs summed up in `summary` marked and found.
PinMap SummaryMap(const Summary& summary);

// The summary's map as brenmoor-records draws it: into a PNG or SVG file,
// and as the page's <svg> element.
MapDrawing SummaryMapDrawing();

}  // namespace brenmoor::records
