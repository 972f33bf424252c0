#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "boardtest/run_outcome.h"
#include "diagnosis/diagnosis.h"
#include "diagnosis/pair_faults.h"

namespace brenmoor::records {

// The oldest schema version the reader takes: the station, the run's start,
// end and verdict and each pair's marked pins are the same from version 1 to
// kSchemaVersion; version 2 added the bytes read back, which a summary does
// not read, and each pair's diagnosis, which a version-1 record lacks;
// version 3 the download's read-back and where the board's identity came
// from; version 4 the interconnect step, with the fault kinds of its shorts.
inline constexpr int kOldestSchemaVersionRead = 1;

// What a record says of its download's read-back.
enum class ReadBackRead {
  None,      // not made (switched off, no download), or a record before version 3
  Verified,  // every byte read back as the file has it
  Failed,    // some byte differed, or the pod stopped answering
};

// Reading records back: what a look across runs needs of each, a file at a
// time, so that memory does not grow with the count of records.

// A record is a few KiB; a file larger than this is not one, and is not read.
inline constexpr std::int64_t kLargestRecord = std::int64_t{1} << 20;
// The longest station's host or program name a record may hold, in bytes: a
// host name as the system bounds it.
inline constexpr std::size_t kLongestName = 255;
// The longest board identity or diagnosis text a record may hold, in bytes:
// the longest diagnosis, of many faults that fit, is a few KiB.
inline constexpr std::size_t kLongestText = 16384;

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

// A pair of a record: its name, the pins marked on it and its diagnosis.
struct PairRead {
  std::string name;
  bool finished = false;
  int errors = 0;
  std::vector<int> pinsMarked;
  bool diagnosed = false;  // false in a version-1 record, which has no diagnosis
  diagnosis::Finding finding = diagnosis::Finding::Unknown;
  std::string diagnosis;   // the finding in words, as the run printed it
  diagnosis::Fault fault;  // OneFault only: the one, as the record names it

  bool Failed() const { return errors > 0 || !finished || !pinsMarked.empty(); }
};

// What a look across runs needs of a record. Its texts are as shown (see
// ShownText): what a record holds cannot act on a terminal or a spreadsheet.
struct RecordRead {
  std::string host;     // the station
  std::string program;  // brenmoor, brenmoor-run...
  std::string board;    // empty when the record has none
  std::string started;  // ISO 8601 in UTC: its first 10 characters are the day
  double seconds = 0;
  boardtest::RunEnd end = boardtest::RunEnd::Finished;
  boardtest::Verdict verdict = boardtest::Verdict::None;
  // The record's pairs, then the interconnect step where the run took it,
  // named diagnosis::kInterconnect: its pins and its finding count as a pair's.
  std::vector<PairRead> pairs;
  ReadBackRead readBack = ReadBackRead::None;

  std::string_view Day() const { return std::string_view(started).substr(0, 10); }
};

// The answer of a read: a record, or why not.
struct Read {
  bool isRecord = false;
  NotARecord why = NotARecord::NotJson;
  std::int64_t schemaVersion = 0;  // for UnknownVersion and NewerVersion
  std::string detail;  // what was wrong, for Damaged (a field and how, in words of this program's own), Unreadable...
  bool again = false;  // the same file as one read before, reached another way: neither read nor skipped
};

// Reads `bytes` as a run's record into `record`, whose storage it reuses.
// Checks the document's JSON syntax whole (simdjson's On-Demand parser,
// which takes UTF-8 only: a record of other bytes is Damaged, "not valid
// UTF-8"), and the fields it takes; walks the rest (the checks, the
// download, the faults of an ambiguous diagnosis) without building them.
Read ReadRecord(std::string_view bytes, RecordRead& record);

// Whether `bytes` are one JSON document, as ReadRecord's parser judges them:
// UTF-8 throughout, no lone surrogate escape, nested at most 64 deep.
bool IsJson(std::string_view bytes);

// The pair names and the fault kinds' words of a schema version, as its
// records hold them (none for a version this program never wrote): frozen,
// so that a rename since keeps that version's records readable.
std::span<const std::string_view> PairNamesOf(std::int64_t schemaVersion);
// `ofStep`: the words of the interconnect step's faults, from version 4.
std::vector<std::pair<std::string_view, diagnosis::FaultKind>> FaultWordsOf(std::int64_t schemaVersion,
                                                                            bool ofStep = false);

// Reads record files one after the other into one buffer.
class RecordFileReader {
 public:
  // Reads `file` into `record`, unless it is no regular file, or one read
  // before under another name (a hard link) or through a link.
  Read ReadFile(const std::filesystem::directory_entry& file, RecordRead& record);

  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const Identity&) const = default;
  };
  struct IdentityHash {
    std::size_t operator()(const Identity& id) const { return std::hash<std::uint64_t>()(id.device * 31 ^ id.file); }
  };

 private:
  std::vector<char> buffer_;
  // Of the files that more than one name reaches: few, so that memory does
  // not grow with the records.
  std::unordered_set<Identity, IdentityHash> seen_;
};

// The *.json files under records folders, each once however it is reached:
// a folder given twice, a folder and one under it, a link to a folder given,
// a link to a record of a folder listed.
class RecordFiles {
 public:
  // Calls `each` with every *.json file under `folder` and the folders under
  // it, hidden ones too and whatever bytes their names hold, as the system
  // lists them, but for a folder listed before and for links: a link to a
  // folder is not followed, a link to a file is kept for Links(). Calls
  // `unlisted` with why, for each folder under it that could not be listed.
  // False, with `why` said, when `folder` is no folder that can be listed.
  bool List(const QString& folder, const std::function<void(const std::filesystem::directory_entry&)>& each,
            const std::function<void(const std::string& why)>& unlisted, QString& why);
  // Once every folder is listed: calls `each` with every link to a file
  // met, unless it leads to a file that a listed folder holds under a name
  // that was listed.
  void Links(const std::function<void(const std::filesystem::directory_entry&)>& each);

 private:
  std::unordered_set<std::filesystem::path::string_type> listed_;  // the folders listed, by their canonical paths
  std::vector<std::filesystem::directory_entry> links_;
};

// What a listed folder is said to be when this user may not list it.
inline constexpr std::string_view kMayNotList = "this user may not list";

// Text as it is shown, in the summary, its CSV and its page: well-formed
// UTF-8, each byte that is not part of it as U+FFFD, and each control
// character as a visible escape (\n, \t, \r, \x1b, \u009b).
std::string ShownText(std::string_view bytes);

// A path as it is shown: its name in the system's separators, as ShownText.
std::string ShownPath(const std::filesystem::path& path);

// How a NotARecord is said: "not JSON", "larger than 1 MiB"...
std::string_view Described(NotARecord why);

}  // namespace brenmoor::records
