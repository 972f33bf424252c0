#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <optional>

#include "cli/command_line.h"

namespace brenmoor::bench {

// A benchmark's one optional argument, for its help.
struct Argument {
  const char* name;
  const char* description;
};

// Reads a benchmark's command line as the programs read theirs: --help says
// what it measures and ends, as --version does, before any of its work;
// anything else than its one optional argument is refused. The status to end
// with, or nothing when it should go on.
inline std::optional<int> BenchCommandLine(int argc, char** argv, const char* name, const char* what,
                                           std::optional<Argument> argument = std::nullopt) {
  QCommandLineParser parser;
  parser.setApplicationDescription(what);
  if (!argument) return cli::ParseCommandLine(parser, argc, argv, name);
  parser.addPositionalArgument(argument->name, argument->description, QString("[%1]").arg(argument->name));
  if (const auto end = cli::ParseCommandLineWithArguments(parser, argc, argv, name)) return end;
  const QStringList given = parser.positionalArguments();
  if (given.size() > 1) return cli::Refuse("unexpected argument '" + given[1].toStdString() + "'");
  return std::nullopt;
}

}  // namespace brenmoor::bench
