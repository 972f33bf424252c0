#include "records/record_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>
#include <string_view>

#include "link/process_runs.h"
#include "records/record.h"
#include "records/record_reading.h"

namespace brenmoor::records {
namespace {

QString Path(const std::string& folder, const QString& name) {
  return QDir(QString::fromStdString(folder)).filePath(name);
}

Status Failed(const std::string& what, const QString& reason) { return {what + ": " + reason.toStdString()}; }

#ifdef _WIN32
constexpr bool kWindowsPaths = true;
#else
constexpr bool kWindowsPaths = false;
#endif

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// The path as the system names the folder itself: through its links, when
// it is there.
QString Resolved(const std::string& folder) {
  const QString canonical = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
  return ComparedPath(canonical.isEmpty() ? QString::fromStdString(folder) : canonical, kWindowsPaths);
}

// A subfolder's name that a person can tell: the folder's last part, kept
// to letters, digits and '-'.
QString Readable(const QString& comparedPath) {
  QString part = comparedPath.section('/', -1, -1, QString::SectionSkipEmpty).left(40);
  for (QChar& c : part) {
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-') c = '-';
  }
  return part.isEmpty() ? "root" : part;
}

// The same name with a random part of its own: "NAME_RANDOM.json".
QString FreshName(const QString& name) {
  return name.chopped(5) + "_" + QString::fromStdString(UniqueNamePart()) + ".json";
}

// A name in `folder` that nothing holds yet: `name`, or a fresh one.
QString FreeName(const QString& folder, const QString& name) {
  return QFileInfo::exists(QDir(folder).filePath(name)) ? FreshName(name) : name;
}

bool HoldsBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

// A whole record, as the station wrote it: one a newer station wrote is
// whole too, though this one cannot read it.
bool IsWholeRecord(const QByteArray& bytes) {
  RecordRead record;
  const Read read = ReadRecord(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), record);
  return read.isRecord || read.why == NotARecord::NewerVersion;
}

// Moves a spool file that is no whole record out of the way, keeping it for
// a person to look at. False when it could not be moved.
bool SetAside(const QString& from, const QString& name) {
  const QString damaged = QDir(from).filePath(kSpoolDamagedFolder);
  if (!QDir().mkpath(damaged)) return false;
  return QFile::rename(QDir(from).filePath(name), QDir(damaged).filePath(FreeName(damaged, name)));
}

// Writes `bytes`, handed over from the spool as `name`, into `folder`:
// nothing when the folder has them under that name already, under a fresh
// name when that name holds other bytes.
Status Place(const std::string& folder, const QString& name, const QByteArray& bytes) {
  const QString there = Path(folder, name);
  if (QFileInfo::exists(there)) {
    if (HoldsBytes(there, bytes)) return {};
    return WriteRecordFile(folder, FreshName(name).toStdString(), bytes);
  }
  return WriteRecordFile(folder, name.toStdString(), bytes);
}

// A temporary record file's writer, as its name tells.
struct Writer {
  std::string host;
  qint64 process = 0;
};

// START_HOST_PROCESS_SEQUENCE_RANDOM.json (RANDOM only in later names) and
// the six characters of the temporary file, read field by field: the record
// keeper's thread uses no QRegularExpression (see RecordKeeper).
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

QString ComparedPath(const QString& folder, bool windowsPaths) {
  QString path = windowsPaths ? QString(folder).replace('\\', '/') : folder;
  const bool unc = windowsPaths && path.startsWith("//");
  const bool absolute =
      windowsPaths ? path.startsWith('/') || (path.size() > 2 && path[0].isLetter() && path[1] == ':' && path[2] == '/')
                   : QDir::isAbsolutePath(path);
  if (!absolute) path = QDir::current().absoluteFilePath(path);
  path = QDir::cleanPath(path);
  if (unc && !path.startsWith("//")) path.prepend('/');
  return windowsPaths ? path.toCaseFolded() : path;
}

std::string SpoolFor(const std::string& spool, const std::string& folder) {
  const QString compared = ComparedPath(QString::fromStdString(folder), kWindowsPaths);
  const QByteArray hash = QCryptographicHash::hash(compared.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return Path(spool, Readable(compared) + "-" + QString::fromLatin1(hash)).toStdString();
}

Status CheckRecordsFolder(const std::string& spool, const std::string& folder) {
  const QString records = Resolved(folder);
  const QString spooled = Resolved(spool);
  if (records != spooled && !records.startsWith(spooled.endsWith('/') ? spooled : spooled + '/')) return {};
  return {"the records folder " + Native(QString::fromStdString(folder)).toStdString() + " is the spool " +
          Native(QString::fromStdString(spool)).toStdString() + " or inside it: set a folder outside it"};
}

Status KeepRecordFile(const std::string& spool, const std::string& folder, const std::string& name,
                      const QByteArray& bytes) {
  if (Status refused = CheckRecordsFolder(spool, folder); !refused.ok()) return refused;
  return WriteRecordFile(folder, name, bytes);
}

Status SpoolRecordFile(const std::string& spool, const std::string& folder, const std::string& name,
                       const QByteArray& bytes) {
  const std::string into = SpoolFor(spool, folder);
  QDir().mkpath(QString::fromStdString(into));
  if (const QString target = Path(into, kSpoolTargetFile); !QFileInfo::exists(target)) {
    QSaveFile file(target);
    // Only for a person or a tool to read back: the hand-over goes by the
    // subfolder's name.
    if (file.open(QIODevice::WriteOnly)) {
      file.write(Native(QFileInfo(QString::fromStdString(folder)).absoluteFilePath()).toUtf8() + '\n');
      file.commit();
    }
  }
  return WriteRecordFile(into, name, bytes);
}

int RemoveLeftovers(const std::string& folder, const std::string& host) {
  int removed = 0;
  const QDir dir(QString::fromStdString(folder));
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    const std::optional<Writer> writer = WriterOfLeftover(name);
    if (!writer || writer->host != host || link::ProcessRuns(writer->process)) continue;
    removed += QFile::remove(dir.filePath(name)) ? 1 : 0;
  }
  return removed;
}

Status WriteRecordFile(const std::string& folder, const std::string& name, const QByteArray& bytes) {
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

std::string DamagedSetAside(const HandOver& handOver) {
  std::string names;
  for (const std::string& name : handOver.damaged) names += (names.empty() ? "" : ", ") + name;
  return std::to_string(handOver.damaged.size()) + " damaged spool file(s), no whole record, set aside in " +
         handOver.damagedFolder + ": " + names;
}

HandOver HandOverSpool(const std::string& spool, const std::string& folder) {
  HandOver result;
  const QString from = QString::fromStdString(SpoolFor(spool, folder));
  const QStringList names = RecordFilesIn(from.toStdString());
  if (names.isEmpty()) return result;  // the folder is not touched
  if (Status refused = CheckRecordsFolder(spool, folder); !refused.ok()) {
    result.left = static_cast<int>(names.size());
    result.why = std::move(refused);
    return result;
  }
  result.damagedFolder = Native(QDir(from).filePath(kSpoolDamagedFolder)).toStdString();
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString spooled = QDir(from).filePath(names[i]);
    QFile file(spooled);
    if (!file.open(QIODevice::ReadOnly)) {
      result.left = static_cast<int>(names.size() - i);
      result.why = Failed("cannot read the spooled record " + Native(spooled).toStdString(), file.errorString());
      return result;
    }
    const QByteArray bytes = file.read(kLargestRecord + 1);
    file.close();
    if (!IsWholeRecord(bytes)) {
      if (SetAside(from, names[i])) result.damaged.push_back(names[i].toStdString());
      continue;
    }
    if (Status placed = Place(folder, names[i], bytes); !placed.ok()) {
      result.left = static_cast<int>(names.size() - i);
      result.why = std::move(placed);
      return result;
    }
    QFile::remove(spooled);
    ++result.handed;
  }
  return result;
}

}  // namespace brenmoor::records
