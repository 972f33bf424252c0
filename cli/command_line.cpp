/*
 * Turns a command line into options held by the caller's parser, or into a status to end with.
 * Both entry points share one routine, which fills in left-out values, parses, and looks for
 * errors before it answers help or version. An unknown option is thus refused with 2 even beside
 * --help.
 */
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace brenmoor::cli {

namespace {

QStringList WithValuesFilledIn(QStringList args, const std::map<QString, QString>& valueWhenLeftOut) {
  for (QString& arg : args) {
    for (const auto& [option, value] : valueWhenLeftOut) {
      // Only the bare option matches: with "5" as its value, --show-demo becomes --show-demo=5,
      // while --show-demo=7 stays. In "--show-demo 7" the 7 is left as a separate argument.
      if (arg == "--" + option) arg += "=" + value;
    }
  }
  return args;
}

std::optional<int> Parse(QCommandLineParser& parser, int argc, char** argv, const char* name,
                         const std::map<QString, QString>& valueWhenLeftOut, bool takesArguments) {
  QCoreApplication::setApplicationName(name);
  QCoreApplication::setApplicationVersion(BRENMOOR_VERSION);
  // Only for the help's usage line, which names the program as it was called.
  int parsingArgc = argc;
  // Qt allows one application object at a time; this one is gone on return, before the program
  // makes its own. It keeps a reference to its argc, hence the copy.
  QCoreApplication parsing(parsingArgc, argv);
  // Qt's own --help-all would list Qt's options, which these programs refuse.
  const QCommandLineOption help({"h", "help"}, "show this help and end");
  const QCommandLineOption version({"v", "version"}, "show the program's version and end");
  parser.addOption(help);
  parser.addOption(version);
  // parse() reports errors back, where process() would end the program itself.
  if (!parser.parse(WithValuesFilledIn(QCoreApplication::arguments(), valueWhenLeftOut))) {
    return Refuse(parser.errorText().toStdString());
  }
  if (!takesArguments && !parser.positionalArguments().isEmpty()) {
    return Refuse("unexpected argument '" + parser.positionalArguments().constFirst().toStdString() + "'");
  }
  if (parser.isSet(help)) {
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("%s %s\n", name, BRENMOOR_VERSION);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> ParseCommandLine(QCommandLineParser& parser, int argc, char** argv, const char* name,
                                    const std::map<QString, QString>& valueWhenLeftOut) {
  return Parse(parser, argc, argv, name, valueWhenLeftOut, false);
}

std::optional<int> ParseCommandLineWithArguments(QCommandLineParser& parser, int argc, char** argv, const char* name) {
  return Parse(parser, argc, argv, name, {}, true);
}

int Refuse(const std::string& why) {
  // The name is static in Qt and outlives the temporary application object, so a program can still
  // refuse arguments after parsing.
  const std::string name = QCoreApplication::applicationName().toStdString();
  std::fprintf(stderr, "%s: %s\nusage: %s [option...]; %s --help lists them\n", name.c_str(), why.c_str(), name.c_str(),
               name.c_str());
  return 2;
}

}  // namespace brenmoor::cli
