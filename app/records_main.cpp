// brenmoor-records: a look across runs. Reads every record under the folders
// given, a file at a time, and prints the runs by how they ended, the faults
// the diagnoses found, the pins ranked by how often they were marked and the
// yield per station and per day; optionally a spreadsheet's lines, the
// summary's tables as CSV, the map of the pins and faults and a page with
// both. Files that are not records are counted and passed over.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "records/look_across.h"
#include "records/map/pin_map.h"
#include "records/map/summary_map.h"

namespace {

using brenmoor::records::LookRequest;

struct Options {
  QCommandLineOption since{"since", "only the runs started on DATE (YYYY-MM-DD, in UTC) or later", "DATE"};
  QCommandLineOption csv{"csv", "also write one line per run into FILE, for a spreadsheet", "FILE"};
  QCommandLineOption summaryCsv{
      "summary-csv",
      "also write the summary's tables into FILE as CSV, for a spreadsheet: the totals, then each table under its "
      "title",
      "FILE"};
  QCommandLineOption map{"map",
                         "also draw the chip with each pin shaded by how often it was marked, and the faults found, "
                         "into FILE (.png or .svg)",
                         "FILE"};
  QCommandLineOption html{"html", "also write the summary and the map as one page into FILE, which fetches nothing",
                          "FILE"};
};

// The request the command line makes, or the status it is refused with.
std::optional<int> Refused(const QCommandLineParser& parser, const Options& options, LookRequest& request) {
  request.folders = parser.positionalArguments();
  if (request.folders.isEmpty()) return brenmoor::cli::Refuse("no records folder given");
  const QString since = parser.value(options.since);
  if (parser.isSet(options.since) && (since.size() != 10 || !QDate::fromString(since, Qt::ISODate).isValid())) {
    return brenmoor::cli::Refuse("bad value '" + since.toStdString() + "' for --since=DATE (YYYY-MM-DD)");
  }
  request.since = since.toStdString();
  request.map = parser.value(options.map);
  if (parser.isSet(options.map) && brenmoor::records::MapFileOf(request.map) == brenmoor::records::MapFile::None) {
    return brenmoor::cli::Refuse("bad value '" + request.map.toStdString() + "' for --map=FILE: a .png or .svg file");
  }
  for (const QCommandLineOption* file : {&options.csv, &options.summaryCsv, &options.map, &options.html}) {
    if (parser.isSet(*file) && parser.value(*file).isEmpty()) {
      return brenmoor::cli::Refuse("bad value '' for --" + file->names().front().toStdString() + "=FILE");
    }
  }
  request.runsCsv = parser.value(options.csv);
  request.tablesCsv = parser.value(options.summaryCsv);
  request.page = parser.value(options.html);
  return std::nullopt;
}

// The application the look needs. Painting text needs Qt Gui's fonts, never
// a display. On Windows the default platform, the one the package ships,
// gives the system's fonts and shows nothing; elsewhere offscreen, for a
// machine with no display.
class Application {
 public:
  Application(bool paints, int& argc, char** argv) {
    if (!paints) {
      app_ = std::make_unique<QCoreApplication>(argc, argv);
      return;
    }
#ifndef Q_OS_WIN
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt Gui looks for a display's socket in the session's runtime folder
    // before it takes the platform named; without a session there is none,
    // and it would say so on every run: an empty one of its own answers it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
      runtimeFolder_ = std::make_unique<QTemporaryDir>();
      if (runtimeFolder_->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder_->path()));
    }
#endif
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }

 private:
  std::unique_ptr<QTemporaryDir> runtimeFolder_;  // outlives the application
  std::unique_ptr<QCoreApplication> app_;
};

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Reads every run's record under the folders given and prints the runs (passed, failed, not judged by how "
      "they ended), the faults their diagnoses found, most often first, the pins ranked by how often the runs "
      "marked them, with their pair and the pins most often marked with them, and the yield per station and per "
      "day. Files that are not records are counted and skipped.");
  const Options options;
  parser.addOptions({options.since, options.csv, options.summaryCsv, options.map, options.html});
  parser.addPositionalArgument("folder", "a records folder, read with the folders under it", "FOLDER...");
  if (const auto end = brenmoor::cli::ParseCommandLineWithArguments(parser, argc, argv, "brenmoor-records")) {
    return *end;
  }
  LookRequest request;
  if (const auto refused = Refused(parser, options, request)) return *refused;
  const Application app(!request.map.isEmpty() && brenmoor::records::MapNeedsFonts(request.map), argc, argv);
  return brenmoor::records::LookAcross(request, brenmoor::records::SummaryMapDrawing(), stdout, stderr);
}
