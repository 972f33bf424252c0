#include "records/look_across.h"

#include <QDir>
#include <QSaveFile>
#include <vector>

#include "records/record.h"
#include "records/record_reading.h"
#include "records/summary_tables.h"

namespace brenmoor::records {
namespace {

// Says why something could not be done; status 1 follows.
void Cannot(std::FILE* err, const QString& what) {
  std::fprintf(err, "brenmoor-records: %s\n", what.toLocal8Bit().constData());
}

bool WriteWhole(const QString& path, const std::string& text, QString& why) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    why = file.errorString();
    return false;
  }
  return true;
}

// The runs' spreadsheet: the line of the columns' names, then one a run.
std::string RunsCsvHeader() {
  return "file,started,station,program,board,end,verdict,seconds,failed pairs,pins marked,diagnoses\n";
}

std::string RunsCsvLine(const RecordRead& record, std::string_view file) {
  std::vector<std::string> failedPairs;
  std::vector<std::string> pins;
  std::vector<std::string> diagnoses;
  for (const PairRead& pair : record.pairs) {
    if (pair.errors > 0 || !pair.finished) failedPairs.push_back(pair.name);
    for (const int pin : pair.pinsMarked) pins.push_back(std::to_string(pin));
    if (pair.diagnosed ? pair.finding != diagnosis::Finding::NoFault : pair.Failed()) {
      diagnoses.push_back(DiagnosisWithPair(pair));
    }
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
  return CsvField(file) + "," + CsvField(record.started) + "," + CsvField(record.host) + "," +
         CsvField(record.program) + "," + CsvField(record.board) + "," + std::string(NameOf(record.end)) + "," +
         std::string(NameOf(record.verdict)) + "," + seconds + "," + CsvField(Joined(failedPairs, " ")) + "," +
         Joined(pins, " ") + "," + CsvField(Joined(diagnoses, " | ")) + "\n";
}

// Reads every record under the folders into `summary`, each run taken also
// as a line of `runsCsv` when it is open. False when a folder given could
// not be listed; said on `err`.
bool ReadFolders(const QStringList& folders, Summary& summary, QSaveFile& runsCsv, std::FILE* err) {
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
    if (summary.Add(record) && runsCsv.isOpen()) {
      runsCsv.write(QByteArray::fromStdString(RunsCsvLine(record, ShownPath(file.path()))));
    }
  };
  bool all = true;
  for (const QString& folder : folders) {
    QString why;
    if (!files.List(
            folder, take, [&](const std::string& notListed) { summary.SkipFolder(notListed); }, why)) {
      Cannot(err, "cannot read the folder " + folder + ": " + why);
      all = false;
    }
  }
  files.Links(take);
  return all;
}

// Writes `text` into `path` when it is asked for; false, said on `err`,
// when it cannot be.
bool WriteAsked(const QString& path, const std::function<std::string()>& text, std::FILE* err) {
  if (path.isEmpty()) return true;
  QString why;
  if (WriteWhole(path, text(), why)) return true;
  Cannot(err, "cannot write " + path + ": " + why);
  return false;
}

// Opens the runs' spreadsheet and writes its header; false, said on
// `err`, when it cannot be.
bool OpenRunsCsv(QSaveFile& runsCsv, const QString& path, std::FILE* err) {
  if (!runsCsv.open(QIODevice::WriteOnly)) {
    Cannot(err, "cannot write " + path + ": " + runsCsv.errorString());
    return false;
  }
  runsCsv.write(QByteArray::fromStdString(RunsCsvHeader()));
  return true;
}

// The folders as the totals name them.
std::vector<std::string> ShownFolders(const QStringList& folders) {
  std::vector<std::string> shown;
  for (const QString& folder : folders) shown.push_back(ShownText(QDir::toNativeSeparators(folder).toStdString()));
  return shown;
}

}  // namespace

int LookAcross(const LookRequest& request, const MapDrawing& map, std::FILE* out, std::FILE* err) {
  bool done = true;
  QSaveFile runsCsv(request.runsCsv);
  if (!request.runsCsv.isEmpty()) done = OpenRunsCsv(runsCsv, request.runsCsv, err);
  Summary summary;
  summary.SetSince(request.since);
  done = ReadFolders(request.folders, summary, runsCsv, err) && done;
  const SummaryTables tables = TablesOf(summary, ShownFolders(request.folders));
  const std::string text = TablesText(tables);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  if (runsCsv.isOpen() && !runsCsv.commit()) {
    Cannot(err, "cannot write " + request.runsCsv + ": " + runsCsv.errorString());
    done = false;
  }
  done = WriteAsked(
             request.tablesCsv, [&] { return TablesCsv(tables); }, err) &&
         done;
  if (!request.map.isEmpty()) {
    QString why;
    if (!map.write(summary, request.map, why)) {
      Cannot(err, "cannot write " + request.map + ": " + why);
      done = false;
    }
  }
  done = WriteAsked(
             request.page, [&] { return TablesPage(tables, map.svg(summary)); }, err) &&
         done;
  return done ? 0 : 1;
}

}  // namespace brenmoor::records
