#pragma once

#include <optional>
#include <string>

#include "sim/monitor.h"

class QCommandLineParser;

namespace brenmoor::sim {

// The simulated pod's and board's faults as command-line options, shared by
// podsim and the demo programs: --short=54:55, --silent-from=64 and so on.
void AddScenarioOptions(QCommandLineParser& parser);

// The pod and board that the parsed options describe. Nothing, with `error`
// naming the option, when a value is bad.
std::optional<PodConfig> ScenarioFromOptions(const QCommandLineParser& parser, std::string& error);

}  // namespace brenmoor::sim
