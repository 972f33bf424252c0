/*
 * Decides whether each station switch is on from two sources, the parsed command line or the
 * system-wide setting, either of which is enough. An option can therefore turn a switch on but not
 * off. AddTo must come before the parse, and the parse before the queries.
 */
#include "boardtest/station_settings.h"

#include <QCommandLineParser>
#include <QSettings>

namespace brenmoor::boardtest {
namespace {

constexpr const char* kVerifyKey = "Download/Verify";
constexpr const char* kInterconnectKey = "Test/Interconnect";
constexpr const char* kAskBoardKey = "Records/AskBoard";

}  // namespace

void StationSwitches::AddTo(QCommandLineParser& parser, bool withWindow) const {
  parser.addOption(verify);
  parser.addOption(interconnect);
  if (withWindow) parser.addOption(askBoard);
}

bool StationSwitches::Verify(const QCommandLineParser& parser) const {
  return parser.isSet(verify) || SystemSwitch(kVerifyKey);
}

bool StationSwitches::Interconnect(const QCommandLineParser& parser) const {
  return parser.isSet(interconnect) || SystemSwitch(kInterconnectKey);
}

// Meant for a parser filled with `withWindow` true; otherwise Qt warns of an undefined option.
bool StationSwitches::AskBoard(const QCommandLineParser& parser) const {
  return parser.isSet(askBoard) || SystemSwitch(kAskBoardKey);
}

bool SystemSwitch(const char* key) {
  const QSettings system(QSettings::SystemScope, "brenmoor", "brenmoor");
  // A missing key gives an empty string, which matches none of the words, so the switch is off.
  const QString value = system.value(key).toString().trimmed().toLower();
  return value == "true" || value == "1" || value == "yes" || value == "on";
}

}  // namespace brenmoor::boardtest
