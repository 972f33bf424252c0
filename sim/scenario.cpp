#include "sim/scenario.h"

#include <QCommandLineParser>
#include <charconv>
#include <functional>
#include <string_view>
#include <utility>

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

// "F123:0": an EEPROM address in hex and a bit of its byte.
bool ParseEepromBit(std::string_view text, int& address, int& bit) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view hex = text.substr(0, colon);
  const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), address, 16);
  return ec == std::errc() && ptr == hex.data() + hex.size() && ParseInt(text.substr(colon + 1), bit) &&
         address >= static_cast<int>(kEepromBase) && address < static_cast<int>(kEepromBase + kEepromSize) &&
         bit >= 0 && bit <= 7;
}

// The options' names and help are ASCII.
QString Latin1Text(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// "A:B", "A:B:low", "A:B:high" or "A:B:A" (pin A's driver wins): a short,
// its winning pin put first.
bool ParseShort(std::string_view text, ShortedPins& shorted) {
  const auto second = text.find(':', text.find(':') + 1);
  if (!ParsePair(text.substr(0, second), shorted.pinA, shorted.pinB)) return false;
  if (!Chip::ValidPin(shorted.pinA) || !Chip::ValidPin(shorted.pinB)) return false;
  if (second == std::string_view::npos) return true;
  const std::string_view how = text.substr(second + 1);
  int winner = 0;
  if (how == "low") {
    shorted.resolution = ShortResolution::LowerWins;
  } else if (how == "high") {
    shorted.resolution = ShortResolution::HigherWins;
  } else if (ParseInt(how, winner) && (winner == shorted.pinA || winner == shorted.pinB)) {
    shorted.resolution = ShortResolution::FirstWins;
    if (winner == shorted.pinB) std::swap(shorted.pinA, shorted.pinB);
  } else {
    return false;
  }
  return true;
}

bool ValidLevel(int level) { return level == 0 || level == 1; }

// A fault option: --name, or --name=VALUE when it has a value name.
struct Option {
  std::string_view name;
  std::string_view valueName;
  std::string_view help;
  std::function<bool(PodConfig&, std::string_view)> apply;  // the value, empty if none
};

const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"no-echo", "", "the pod does not echo typed characters",
       [](PodConfig& c, std::string_view) {
         c.echo = false;
         return true;
       }},
      {"line-speed", "", "the pod takes characters off the line no faster than its speed",
       [](PodConfig& c, std::string_view) {
         c.readLineSpeed = true;
         return true;
       }},
      {"split", "", "replies come in small pieces with pauses",
       [](PodConfig& c, std::string_view) {
         c.splitReplies = true;
         return true;
       }},
      {"banner", "TEXT", "text the pod shows after a reset",
       [](PodConfig& c, std::string_view v) {
         c.banner = v;
         return true;
       }},
      {"withhold-prompt", "", "no \">\" after a reset: the start-up dialogue",
       [](PodConfig& c, std::string_view) {
         c.withholdPrompt = true;
         return true;
       }},
      {"stopped", "", "the pod was left with the target stopped",
       [](PodConfig& c, std::string_view) {
         c.startStopped = true;
         return true;
       }},
      {"silent-from", "N", "the pod falls silent from its N-th command on",
       [](PodConfig& c, std::string_view v) { return ParseInt(v, c.silentFrom) && c.silentFrom > 0; }},
      {"hangup-at", "N", "the pod hangs up at its N-th command",
       [](PodConfig& c, std::string_view v) { return ParseInt(v, c.hangupAt) && c.hangupAt > 0; }},
      {"no-answer", "N", "the pod does not answer its N-th command (may be repeated)",
       [](PodConfig& c, std::string_view v) {
         int n = 0;
         if (!ParseInt(v, n) || n <= 0) return false;
         c.unanswered.push_back(n);
         return true;
       }},
      {"scramble-echoes", "", "examined bytes come back as line noise",
       [](PodConfig& c, std::string_view) {
         c.scrambleEchoes = true;
         return true;
       }},
      {"refuse-baud", "SPEED", "the pod refuses \"baud SPEED\" and stays at its speed",
       [](PodConfig& c, std::string_view v) { return ParseInt(v, c.refusedBaud) && c.refusedBaud > 0; }},
      {"wrong-record", "N",
       "the pod programs its N-th record after \"load\" (S0 the first) with each byte's "
       "lowest bit inverted",
       [](PodConfig& c, std::string_view v) { return ParseInt(v, c.wrongRecord) && c.wrongRecord > 0; }},
      {"eeprom-stuck", "ADDR:BIT", "the EEPROM byte at ADDR (hex) has BIT (0-7) stuck at 1: it will not program",
       [](PodConfig& c, std::string_view v) {
         StuckEepromBit s{};
         if (!ParseEepromBit(v, s.address, s.bit)) return false;
         c.board.eepromStuck.push_back(s);
         return true;
       }},
      {"garbage", "TEXT", "text sent before every reply",
       [](PodConfig& c, std::string_view v) {
         c.garbage = v;
         return true;
       }},
      {"open", "PIN:LEVEL", "the pin is cut off its wire and reads LEVEL",
       [](PodConfig& c, std::string_view v) {
         OpenWire o{};
         if (!ParsePair(v, o.pin, o.level) || !Chip::ValidPin(o.pin) || !ValidLevel(o.level)) return false;
         c.board.open.push_back(o);
         return true;
       }},
      {"stuck", "PIN:LEVEL", "the pin's line is stuck at LEVEL",
       [](PodConfig& c, std::string_view v) {
         StuckPin s{};
         if (!ParsePair(v, s.pin, s.level) || !Chip::ValidPin(s.pin) || !ValidLevel(s.level)) return false;
         c.board.stuck.push_back(s);
         return true;
       }},
      {"short", "PIN:PIN[:HOW]",
       "the lines of the two pins are shorted together; HOW they settle: low (the lower level wins, as "
       "without HOW), high (the higher wins) or one of the two PINs (its driver wins)",
       [](PodConfig& c, std::string_view v) {
         ShortedPins s{};
         if (!ParseShort(v, s)) return false;
         c.board.shorts.push_back(s);
         return true;
       }},
  };
  return options;
}

}  // namespace

void AddScenarioOptions(QCommandLineParser& parser) {
  for (const Option& option : Options()) {
    parser.addOption(
        QCommandLineOption(Latin1Text(option.name), Latin1Text(option.help), Latin1Text(option.valueName)));
  }
}

std::optional<PodConfig> ScenarioFromOptions(const QCommandLineParser& parser, std::string& error) {
  PodConfig config;
  for (const Option& option : Options()) {
    const QString name = Latin1Text(option.name);
    // A flag applies once, a value option once for each time it is given.
    const QStringList values =
        option.valueName.empty() ? QStringList(parser.isSet(name) ? 1 : 0, QString()) : parser.values(name);
    for (const QString& value : values) {
      const std::string text = value.toStdString();
      if (!option.apply(config, text)) {
        error = "bad value '" + text + "' for --" + std::string(option.name) + "=" + std::string(option.valueName);
        return std::nullopt;
      }
    }
  }
  return config;
}

}  // namespace brenmoor::sim
