#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/demo_file.h"
#include "support/station.h"

namespace brenmoor::testsupport {

// The commands the pod receives in a full run (every option ticked) on a
// good board: the reference for where each command stands.
inline const std::vector<std::string>& GoodRun() {
  static const std::vector<std::string> commands = [] {
    Station station({}, {true, true, true});
    station.WriteDemoFile(DemoFile());
    const boardtest::RunOutcome outcome = station.Run();
    if (outcome.end != boardtest::RunEnd::Finished || outcome.verdict != boardtest::Verdict::BoardPassed) {
      throw std::runtime_error("the reference run on a good board did not pass: " + station.view.log +
                               (station.view.messages.empty() ? "" : " / " + station.view.messages.back().text));
    }
    return station.CommandTexts();
  }();
  return commands;
}

// Where `command` first stands in that run, counted from 1. A command the
// run never sends is the caller's mistake, not a place past its end.
inline int NumberOf(const std::string& command) {
  const auto& commands = GoodRun();
  const auto found = std::find(commands.begin(), commands.end(), command);
  if (found == commands.end()) throw std::invalid_argument("a good run never sends \"" + command + "\"");
  return static_cast<int>(found - commands.begin()) + 1;
}

}  // namespace brenmoor::testsupport
