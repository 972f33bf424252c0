/*
 * Narrows a run summary to the faults whose kind has a mark, then hands them with the pin counts
 * and run total to DrawnPinMap.
 */
#include "records/map/summary_map.h"

namespace brenmoor::records {

std::vector<FaultRank> MapFaults(const Summary& summary) {
  std::vector<FaultRank> faults = summary.Faults();
  std::erase_if(faults, [](const FaultRank& rank) {
    return diagnosis::ShapeOf(rank.fault.kind).mark == diagnosis::FaultMark::None;
  });
  return faults;
}

PinMap SummaryMap(const Summary& summary) {
  return DrawnPinMap(summary.PinCounts(), summary.All().runs, MapFaults(summary));
}

}  // namespace brenmoor::records
