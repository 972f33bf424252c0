#pragma once

#include "sim/monitor.h"

namespace brenmoor::sim {

// Serves the pod and board `config` describes on a pseudo-terminal until
// SIGINT or SIGTERM, having printed the device to open. With `showSeconds`
// above 0, after each download it runs the board from reset on what was
// loaded into its EEPROM and prints, at the pace they happen, the changes of
// port A's LEDs and the lines the board sends on SCI0 during that time.
// Returns the program's exit status: 0.
int ServeUntilStopped(const PodConfig& config, double showSeconds);

}  // namespace brenmoor::sim
