#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>

class QCommandLineParser;

namespace brenmoor::cli {

// Reads a program's command line as `parser` declares it, with --help and
// --version added. Runs before the program creates its application object,
// so --help and --version need no display and open nothing. Names the
// program `name` (for --version and for message boxes without a title).
// Returns the status to end with when the program should not go on: 0 after
// printing the help or the version, 2 after refusing an argument (see
// Refuse). Returns nothing when it should, `parser` then holding the options.
// `valueWhenLeftOut` names the options whose value may be left out, and the
// value each then takes: {{"show-demo", "5"}} reads --show-demo as
// --show-demo=5.
std::optional<int> ParseCommandLine(QCommandLineParser& parser, int argc, char** argv, const char* name,
                                    const std::map<QString, QString>& valueWhenLeftOut = {});

// The same for a program that takes arguments after its options, as `parser`
// declares them with addPositionalArgument: it checks them itself.
std::optional<int> ParseCommandLineWithArguments(QCommandLineParser& parser, int argc, char** argv, const char* name);

// Says on stderr why the command line was refused, with a short usage, and
// returns the status to end with: 2.
int Refuse(const std::string& why);

}  // namespace brenmoor::cli
