// brenmoor-records: a look across runs. Reads every record under the folders
// given, a file at a time, and prints the runs by how they ended, the faults
// the diagnoses found, the pins ranked by how often they were marked and the
// yield per station and per day; optionally a spreadsheet's lines, the map
// of the pins and faults and a page with both. Files that are not records are counted and passed over.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "records/map/pin_map.h"
#include "records/map/summary_map.h"
#include "records/record_reading.h"
#include "records/summary.h"

namespace {

using namespace brenmoor::records;

// Says on stderr why something could not be done; status 1 follows.
void Cannot(const QString& what) { std::fprintf(stderr, "brenmoor-records: %s\n", what.toLocal8Bit().constData()); }

bool WriteWhole(const QString& path, const std::string& text, QString& why) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    why = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Reads every run's record under the folders given and prints the runs (passed, failed, not judged by how "
      "they ended), the faults their diagnoses found, most often first, the pins ranked by how often the runs "
      "marked them, with their pair and the pins most often marked with them, and the yield per station and per "
      "day. Files that are not records are counted and skipped.");
  const QCommandLineOption since("since", "only the runs started on DATE (YYYY-MM-DD, in UTC) or later", "DATE");
  const QCommandLineOption csv("csv", "also write one line per run into FILE, for a spreadsheet", "FILE");
  const QCommandLineOption map(
      "map",
      "also draw the chip with each pin shaded by how often it was marked, and the faults found, into FILE "
      "(.png or .svg)",
      "FILE");
  const QCommandLineOption html(
      "html", "also write the summary and the map as one page into FILE, which fetches nothing", "FILE");
  parser.addOptions({since, csv, map, html});
  parser.addPositionalArgument("folder", "a records folder, read with the folders under it", "FOLDER...");
  if (const auto end = brenmoor::cli::ParseCommandLineWithArguments(parser, argc, argv, "brenmoor-records")) {
    return *end;
  }
  const QStringList folders = parser.positionalArguments();
  if (folders.isEmpty()) return brenmoor::cli::Refuse("no records folder given");
  const QString sinceDay = parser.value(since);
  if (parser.isSet(since) && (sinceDay.size() != 10 || !QDate::fromString(sinceDay, Qt::ISODate).isValid())) {
    return brenmoor::cli::Refuse("bad value '" + sinceDay.toStdString() + "' for --since=DATE (YYYY-MM-DD)");
  }
  const QString mapFile = parser.value(map);
  if (parser.isSet(map) && !mapFile.endsWith(".png", Qt::CaseInsensitive) &&
      !mapFile.endsWith(".svg", Qt::CaseInsensitive)) {
    return brenmoor::cli::Refuse("bad value '" + mapFile.toStdString() + "' for --map=FILE: a .png or .svg file");
  }

  // Painting text needs Qt Gui's fonts, never a display. On Windows the
  // default platform, the one the package ships, gives the system's fonts and
  // shows nothing; elsewhere offscreen, for a machine with no display.
  std::unique_ptr<QTemporaryDir> runtimeFolder;  // outlives the application
  std::unique_ptr<QCoreApplication> app;
  if (parser.isSet(map) && MapNeedsFonts(mapFile)) {
#ifndef Q_OS_WIN
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt Gui looks for a display's socket in the session's runtime folder
    // before it takes the platform named; without a session there is none,
    // and it would say so on every run: an empty one of its own answers it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
      runtimeFolder = std::make_unique<QTemporaryDir>();
      if (runtimeFolder->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder->path()));
    }
#endif
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }

  int status = 0;
  QSaveFile csvFile(parser.value(csv));
  const bool writeCsv = parser.isSet(csv);
  if (writeCsv) {
    if (!csvFile.open(QIODevice::WriteOnly)) {
      Cannot("cannot write " + parser.value(csv) + ": " + csvFile.errorString());
      return 1;
    }
    csvFile.write(QByteArray::fromStdString(CsvHeader()));
  }

  Summary summary;
  summary.SetSince(sinceDay.toStdString());
  RecordFiles files;
  RecordFileReader reader;
  RecordRead record;
  const auto take = [&](const std::filesystem::directory_entry& file) {
    const Read read = reader.ReadFile(file, record);
    if (read.again) return;
    if (!read.isRecord) {
      summary.Skip(read);
      return;
    }
    if (summary.Add(record) && writeCsv) {
      csvFile.write(QByteArray::fromStdString(CsvLine(record, ShownPath(file.path()))));
    }
  };
  std::vector<std::string> folderNames;
  for (const QString& folder : folders) {
    folderNames.push_back(ShownText(QDir::toNativeSeparators(folder).toStdString()));
    QString why;
    if (!files.List(
            folder, take, [&](const std::string& notListed) { summary.SkipFolder(notListed); }, why)) {
      Cannot("cannot read the folder " + folder + ": " + why);
      status = 1;
    }
  }
  files.Links(take);
  const std::string text = SummaryText(summary, folderNames);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);

  if (writeCsv && !csvFile.commit()) {
    Cannot("cannot write " + parser.value(csv) + ": " + csvFile.errorString());
    status = 1;
  }
  if (parser.isSet(map) || parser.isSet(html)) {
    const PinMap drawn = SummaryMap(summary);
    QString why;
    if (parser.isSet(map) && !WriteMap(drawn, mapFile, why)) {
      Cannot("cannot write " + mapFile + ": " + why);
      status = 1;
    }
    const QByteArray svg = MapSvg(drawn, false);
    if (parser.isSet(html) &&
        !WriteWhole(
            parser.value(html),
            SummaryPage(summary, folderNames, std::string_view(svg.constData(), static_cast<std::size_t>(svg.size()))),
            why)) {
      Cannot("cannot write " + parser.value(html) + ": " + why);
      status = 1;
    }
  }
  return status;
}
