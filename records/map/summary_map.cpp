#include "records/map/summary_map.h"

namespace brenmoor::records {

std::vector<MapFault> MapFaults(const Summary& summary) {
  std::vector<MapFault> faults;
  for (const FaultRank& rank : summary.Faults()) {
    using boardtest::FaultKind;
    const FaultKind kind = rank.fault.kind;
    if (kind == FaultKind::Crossed) continue;  // no line between its pins
    faults.push_back({kind == FaultKind::Held ? MapFault::Kind::Stuck : MapFault::Kind::Short, rank.fault.pins,
                      rank.fault.level, rank.runs, rank.text});
  }
  return faults;
}

PinMap SummaryMap(const Summary& summary) {
  return DrawnPinMap(summary.PinCounts(), summary.All().runs, MapFaults(summary));
}

MapDrawing SummaryMapDrawing() {
  return {[](const Summary& summary, const QString& path, QString& why) {
            return WriteMap(SummaryMap(summary), path, why);
          },
          [](const Summary& summary) { return MapSvg(SummaryMap(summary), false).toStdString(); }};
}

}  // namespace brenmoor::records
