#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/monitor.h"

namespace brenmoor::sim {

// Pod and board faults from command-line options, so that podsim and the demo
// can start on a given scenario. Returns nothing and sets `error` on a bad
// option.
std::optional<PodConfig> ParseScenario(const std::vector<std::string>& args, std::string& error);

// One line per option, for --help.
std::string ScenarioHelp();

// A program's fault options: on --help prints `usage` and the options, on a
// bad option says so on stderr; either way returns nothing and the status
// the program should end with.
std::optional<PodConfig> ScenarioFromCommandLine(const std::vector<std::string>& args, const char* program,
                                                 const char* usage, int& exitStatus);

}  // namespace brenmoor::sim
