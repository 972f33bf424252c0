/*
 * Decides whether a run takes the interconnect step, asking the command line first and the
 * system-wide settings second.
 */
#include "cli/interconnect_option.h"

#include <QCommandLineParser>
#include <QSettings>

namespace brenmoor::cli {

QCommandLineOption InterconnectOption() {
  return {"interconnect",
          "after the pairs, test every wire of the board at once (about 2 s more a board; default: the system's "
          "Test/Interconnect setting)"};
}

bool InterconnectOn(const QCommandLineParser& parser) {
  // The option can only switch the step on; without it the setting decides, and a missing setting
  // counts as off.
  if (parser.isSet(InterconnectOption())) return true;
  const QSettings system(QSettings::SystemScope, "brenmoor", "brenmoor");
  return system.value("Test/Interconnect", false).toBool();
}

}  // namespace brenmoor::cli
