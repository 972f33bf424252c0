#pragma once

#include <QCommandLineOption>

class QCommandLineParser;

namespace brenmoor::boardtest {

// The station's switches: each a system-wide setting, read where
// Records/Folder is read (QSettings' system scope: /etc/xdg/brenmoor/
// brenmoor.conf on Linux, HKLM\Software\brenmoor\brenmoor on Windows), that
// its option on a program's command line turns on for that program.
struct StationSwitches {
  QCommandLineOption verify{"verify",
                            "read the EEPROM back after the download and compare it with the file (default: the "
                            "system's Download/Verify setting)"};
  QCommandLineOption interconnect{"interconnect",
                                  "after the pairs, test every wire of the board at once (about 2 s more a board; "
                                  "default: the system's Test/Interconnect setting)"};
  QCommandLineOption askBoard{"ask-board",
                              "ask for the board's serial number when Test is pressed (default: the system's "
                              "Records/AskBoard setting)"};

  // --verify and --interconnect; and --ask-board for a program with the window.
  void AddTo(QCommandLineParser& parser, bool withWindow) const;
  bool Verify(const QCommandLineParser& parser) const;
  bool Interconnect(const QCommandLineParser& parser) const;
  bool AskBoard(const QCommandLineParser& parser) const;
};

// The system-wide setting `key` ("Download/Verify") is on: true, 1, yes or on.
bool SystemSwitch(const char* key);

}  // namespace brenmoor::boardtest
