#pragma once

#include <string>

namespace brenmoor::console {

// One whole board test on `device` (the build's serial port 1, or the
// simulated pod's pseudo-terminal), shown on stdout by the console view
// (every option ticked, messages answered at once). The line is opened
// first, as the station does at start. Returns the program's exit status: 0
// when the board passed, 1 when it failed or was not judged (the line, the
// pod or the demo file failed).
int RunPrinted(const std::string& device, const std::string& programFolder);

}  // namespace brenmoor::console
