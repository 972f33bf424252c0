#include "records/record_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>

#include <cerrno>
#endif

namespace brenmoor::records {
namespace {

QString Path(const std::string& folder, const QString& name) {
  return QDir(QString::fromStdString(folder)).filePath(name);
}

link::Status Failed(const std::string& what, const QString& reason) { return {what + ": " + reason.toStdString()}; }

bool ProcessRuns(qint64 pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
#else
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// A temporary record file's writer, as its name tells.
struct Writer {
  std::string host;
  qint64 process = 0;
};

// START_HOST_PROCESS_SEQUENCE.json and the six characters of the temporary
// file, read field by field: the record keeper's thread uses no
// QRegularExpression (see RecordKeeper).
std::optional<Writer> WriterOfLeftover(const QString& name) {
  const QString recordEnd = QStringLiteral(".json.");
  constexpr qsizetype kTemporaryEnd = 6;
  const qsizetype json = name.lastIndexOf(recordEnd);
  if (json < 0 || name.size() != json + recordEnd.size() + kTemporaryEnd) return std::nullopt;
  const QStringList fields = name.left(json).split('_');
  if (fields.size() < 4) return std::nullopt;
  bool isNumber = false;
  const qint64 process = fields[2].toLongLong(&isNumber);
  if (!isNumber || process <= 0) return std::nullopt;
  return Writer{fields[1].toStdString(), process};
}

}  // namespace

int RemoveLeftovers(const std::string& folder, const std::string& host) {
  int removed = 0;
  const QDir dir(QString::fromStdString(folder));
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    const std::optional<Writer> writer = WriterOfLeftover(name);
    if (!writer || writer->host != host || ProcessRuns(writer->process)) continue;
    removed += QFile::remove(dir.filePath(name)) ? 1 : 0;
  }
  return removed;
}

link::Status WriteRecordFile(const std::string& folder, const std::string& name, const QByteArray& bytes) {
  const QString path = Path(folder, QString::fromStdString(name));
  const std::string cannot = "cannot write the record " + QDir::toNativeSeparators(path).toStdString();
  if (!QFileInfo(QString::fromStdString(folder)).isDir()) return Failed(cannot, "no such folder");
  if (QFileInfo::exists(path)) return Failed(cannot, "a record of that name is there already");
  QSaveFile file(path);
  // A record is whole or absent: never written in place. Unbuffered, so that
  // a full disk fails the write itself, and the commit with it, rather than
  // a flush whose failure the commit would not see.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return Failed(cannot, file.errorString());
  if (file.write(bytes) != bytes.size() || !file.commit()) return Failed(cannot, file.errorString());
  return {};
}

QStringList RecordFilesIn(const std::string& folder) {
  // Not by QDir's name filters, which are regular expressions.
  QStringList records;
  for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name)) {
    if (name.endsWith(".json")) records << name;
  }
  return records;
}

HandOver HandOverSpool(const std::string& spool, const std::string& folder) {
  HandOver result;
  const QStringList names = RecordFilesIn(spool);
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString spooled = Path(spool, names[i]);
    if (!QFileInfo::exists(Path(folder, names[i]))) {
      QFile file(spooled);
      if (!file.open(QIODevice::ReadOnly)) {
        result.left = static_cast<int>(names.size() - i);
        result.why = Failed("cannot read the spooled record " + QDir::toNativeSeparators(spooled).toStdString(),
                            file.errorString());
        return result;
      }
      if (link::Status written = WriteRecordFile(folder, names[i].toStdString(), file.readAll()); !written.ok()) {
        result.left = static_cast<int>(names.size() - i);
        result.why = std::move(written);
        return result;
      }
    }
    QFile::remove(spooled);
    ++result.handed;
  }
  return result;
}

}  // namespace brenmoor::records
