#include "sim/scenario.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <string_view>

namespace brenmoor::sim {
namespace {

bool ParseInt(std::string_view text, int& value) {
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// "A:B" as two numbers.
bool ParsePair(std::string_view text, int& first, int& second) {
  const auto colon = text.find(':');
  return colon != std::string_view::npos && ParseInt(text.substr(0, colon), first) &&
         ParseInt(text.substr(colon + 1), second);
}

bool ValidPin(int pin) { return pin >= 1 && pin <= Board::kPins; }
bool ValidLevel(int level) { return level == 0 || level == 1; }

struct Option {
  std::string_view name;
  std::string_view help;
  std::function<bool(PodConfig&, std::string_view)> apply;  // value after '=', empty if none
};

const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"--no-echo", "the pod does not echo typed characters",
       [](PodConfig& c, std::string_view) {
         c.echo = false;
         return true;
       }},
      {"--line-speed", "the pod takes characters off the line no faster than its speed",
       [](PodConfig& c, std::string_view) {
         c.readLineSpeed = true;
         return true;
       }},
      {"--split", "replies come in small pieces with pauses",
       [](PodConfig& c, std::string_view) {
         c.splitReplies = true;
         return true;
       }},
      {"--banner=TEXT", "text the pod shows after a reset",
       [](PodConfig& c, std::string_view v) {
         c.banner = v;
         return true;
       }},
      {"--withhold-prompt", "no \">\" after a reset: the start-up dialogue",
       [](PodConfig& c, std::string_view) {
         c.withholdPrompt = true;
         return true;
       }},
      {"--stopped", "the pod was left with the target stopped",
       [](PodConfig& c, std::string_view) {
         c.startStopped = true;
         return true;
       }},
      {"--silent-from=N", "the pod falls silent from its N-th command on",
       [](PodConfig& c, std::string_view v) { return ParseInt(v, c.silentFrom) && c.silentFrom > 0; }},
      {"--hangup-at=N", "the pod hangs up at its N-th command",
       [](PodConfig& c, std::string_view v) { return ParseInt(v, c.hangupAt) && c.hangupAt > 0; }},
      {"--no-answer=N", "the pod does not answer its N-th command (may be repeated)",
       [](PodConfig& c, std::string_view v) {
         int n = 0;
         if (!ParseInt(v, n) || n <= 0) return false;
         c.unanswered.push_back(n);
         return true;
       }},
      {"--scramble-echoes", "examined bytes come back as line noise",
       [](PodConfig& c, std::string_view) {
         c.scrambleEchoes = true;
         return true;
       }},
      {"--garbage=TEXT", "text sent before every reply",
       [](PodConfig& c, std::string_view v) {
         c.garbage = v;
         return true;
       }},
      {"--open=PIN:LEVEL", "the pin is cut off its wire and reads LEVEL",
       [](PodConfig& c, std::string_view v) {
         OpenWire o{};
         if (!ParsePair(v, o.pin, o.level) || !ValidPin(o.pin) || !ValidLevel(o.level)) return false;
         c.board.open.push_back(o);
         return true;
       }},
      {"--stuck=PIN:LEVEL", "the pin's line is stuck at LEVEL",
       [](PodConfig& c, std::string_view v) {
         StuckPin s{};
         if (!ParsePair(v, s.pin, s.level) || !ValidPin(s.pin) || !ValidLevel(s.level)) return false;
         c.board.stuck.push_back(s);
         return true;
       }},
      {"--short=PIN:PIN", "the lines of the two pins are shorted together",
       [](PodConfig& c, std::string_view v) {
         ShortedPins s{};
         if (!ParsePair(v, s.pinA, s.pinB) || !ValidPin(s.pinA) || !ValidPin(s.pinB)) return false;
         c.board.shorts.push_back(s);
         return true;
       }},
  };
  return options;
}

}  // namespace

std::optional<PodConfig> ParseScenario(const std::vector<std::string>& args, std::string& error) {
  PodConfig config;
  for (const std::string& arg : args) {
    const auto equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const std::string_view value =
        equals == std::string::npos ? std::string_view() : std::string_view(arg).substr(equals + 1);
    bool known = false;
    for (const Option& option : Options()) {
      const std::string_view optionName = option.name.substr(0, option.name.find('='));
      const bool takesValue = optionName.size() != option.name.size();
      if (optionName != name || takesValue != (equals != std::string::npos)) continue;
      known = true;
      if (!option.apply(config, value)) {
        error = "bad value in " + arg + " (" + std::string(option.name) + ")";
        return std::nullopt;
      }
    }
    if (!known) {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  return config;
}

std::string ScenarioHelp() {
  std::string help;
  for (const Option& option : Options()) {
    help += "  " + std::string(option.name) + std::string(option.name.size() < 20 ? 20 - option.name.size() : 1, ' ') +
            std::string(option.help) + "\n";
  }
  return help;
}

}  // namespace brenmoor::sim

namespace brenmoor::sim {

std::optional<PodConfig> ScenarioFromCommandLine(const std::vector<std::string>& args, const char* program,
                                                 const char* usage, int& exitStatus) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::printf("%s%s", usage, ScenarioHelp().c_str());
    exitStatus = 0;
    return std::nullopt;
  }
  std::string error;
  auto config = ParseScenario(args, error);
  if (!config) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program, error.c_str());
    exitStatus = 2;
  }
  return config;
}

}  // namespace brenmoor::sim
