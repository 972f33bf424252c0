#pragma once

#include <string>
#include <vector>

namespace brenmoor::sim {

// Something a person at the bench would notice, at its time from reset.
struct WatchedEvent {
  double seconds;
  std::string text;
  bool operator==(const WatchedEvent&) const = default;
};

class Chip;

// Powers `chip` up on what its EEPROM holds (as the pod's download left it),
// runs it for `seconds` and tells what it shows: each change of port A's LEDs, as a row
// of eight ('#' lit, '.' dark, line 7 first, '-' for a line that is not an
// output), and each line it sends on SCI0 (other control characters as
// <$XX>). If the model stops, the last event says why.
std::vector<WatchedEvent> WatchBoard(Chip& chip, double seconds);

// What `chip` has shown since it was powered up, as WatchBoard tells it.
std::vector<WatchedEvent> EventsOf(const Chip& chip);

// One event as printed: "  0.785 s  port A  .......#  $01".
std::string FormatEvent(const WatchedEvent& event);

}  // namespace brenmoor::sim
