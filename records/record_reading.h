#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boardtest/pair_faults.h"
#include "boardtest/run_outcome.h"
#include "diagnosis/diagnosis.h"

namespace brenmoor::records {

// The oldest schema version the reader takes: the station, the run's start,
// end and verdict and each pair's marked pins are the same from version 1 to
// kSchemaVersion; version 2 added the bytes read back, which a summary does
// not read, and each pair's diagnosis, which a version-1 record lacks.
inline constexpr int kOldestSchemaVersionRead = 1;

// Reading records back: what a look across runs needs of each, a file at a
// time, so that memory does not grow with the count of records.

// A record is a few KiB; a file larger than this is not one, and is not read.
inline constexpr std::int64_t kLargestRecord = std::int64_t{1} << 20;

// Why a file under a records folder was not taken as a run's record.
enum class NotARecord {
  NotAFile,        // a named pipe, a device, a socket, a link to nothing
  Unreadable,      // the system would not let it be read
  TooLarge,        // over kLargestRecord
  NotJson,         // not a JSON document: garbage, or a file cut short
  OtherKind,       // JSON, but not a run's record
  UnknownVersion,  // a run's record of a schema version this program never wrote
  NewerVersion,    // a run's record of a later schema version than this program's
  Damaged,         // this version, but a field is missing or wrong
};
inline constexpr int kNotARecordKinds = 8;

// The one fault of a pair's diagnosis that found exactly one: what its map
// draws.
struct FaultRead {
  boardtest::FaultKind kind = boardtest::FaultKind::Held;
  std::vector<std::pair<int, int>> pins;  // both pins of each line it touches
  int level = 0;                          // Held: the level its line reads
};

// A pair of a record: its name, the pins marked on it and its diagnosis.
struct PairRead {
  std::string name;
  bool finished = false;
  int errors = 0;
  std::vector<int> pinsMarked;
  bool diagnosed = false;  // false in a version-1 record, which has no diagnosis
  diagnosis::Finding finding = diagnosis::Finding::Unknown;
  std::string diagnosis;  // the finding in words, as the run printed it
  FaultRead fault;        // OneFault only

  bool Failed() const { return errors > 0 || !finished || !pinsMarked.empty(); }
};

// What a look across runs needs of a record.
struct RecordRead {
  std::string host;     // the station
  std::string program;  // brenmoor, brenmoor-run...
  std::string board;    // empty when the record has none
  std::string started;  // ISO 8601 in UTC: its first 10 characters are the day
  double seconds = 0;
  boardtest::RunEnd end = boardtest::RunEnd::Finished;
  boardtest::Verdict verdict = boardtest::Verdict::None;
  std::vector<PairRead> pairs;

  std::string_view Day() const { return std::string_view(started).substr(0, 10); }
};

// The answer of a read: a record, or why not.
struct Read {
  bool isRecord = false;
  NotARecord why = NotARecord::NotJson;
  std::int64_t schemaVersion = 0;  // for UnknownVersion and NewerVersion
  std::string detail;              // what was wrong, for Damaged, Unreadable...
};

// Reads `bytes` as a run's record into `record`, whose storage it reuses.
// Checks the document's JSON syntax whole, and the fields it takes; skips
// the rest (the checks, the download, the faults of an ambiguous diagnosis)
// without building them.
Read ReadRecord(std::string_view bytes, RecordRead& record);

// Reads record files one after the other into one buffer.
class RecordFileReader {
 public:
  // Reads `file` into `record`, unless it is no regular file.
  Read ReadFile(const QFileInfo& file, RecordRead& record);

 private:
  QByteArray buffer_;
};

// Calls `each` with every *.json file under `folder` and its folders, as the
// system lists them, without following links to folders. False, with `why`
// said, when `folder` is no folder that can be listed.
bool ForEachRecordFile(const QString& folder, const std::function<void(const QFileInfo& file)>& each, QString& why);

// How a NotARecord is said: "not JSON", "larger than 1 MiB"...
std::string_view Described(NotARecord why);

}  // namespace brenmoor::records
