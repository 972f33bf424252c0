#pragma once

#include <QCommandLineOption>

class QCommandLineParser;

namespace brenmoor::cli {

// --interconnect on a station's command line: the whole-board interconnect
// test after the pairs, whatever the system's setting.
QCommandLineOption InterconnectOption();

// Whether the runs take the interconnect step: --interconnect given, or the
// system-wide setting Test/Interconnect true (/etc/xdg/brenmoor/brenmoor.conf
// on Linux, HKEY_LOCAL_MACHINE\Software\brenmoor\brenmoor on Windows).
bool InterconnectOn(const QCommandLineParser& parser);

}  // namespace brenmoor::cli
