#pragma once

#include <QByteArray>
#include <QStringList>
#include <string>
#include <vector>

#include "status/status.h"

namespace brenmoor::records {

// Record files: written whole or not at all, never over one another.

// Writes `bytes` as `folder`/`name` through a temporary file in the same
// folder that is flushed and then renamed, so a reader never sees half a
// record and a crash leaves the whole record or none. Fails, naming the
// folder and the system's reason, when the folder is missing, read-only or
// full, or the name is already taken (a record is never overwritten).
[[nodiscard]] Status WriteRecordFile(const std::string& folder, const std::string& name, const QByteArray& bytes);

// The record files (*.json) in `folder`, oldest first: their names begin
// with the run's start in UTC.
QStringList RecordFilesIn(const std::string& folder);

// Removes from `folder` the temporary files of records that stations of
// `host` were writing when they were stopped: where the file system has no
// unnamed temporary files (a network share, Windows), a killed writer leaves
// its record's temporary file beside the records, "NAME.json.XXXXXX". Only a
// process of this host that no longer runs is taken for such a writer.
// Returns how many were removed.
int RemoveLeftovers(const std::string& folder, const std::string& host);

// The spool keeps the records meant for each records folder in a subfolder
// of their own, so that each goes to the folder it was meant for and no
// other: named after the folder's last part and a hash of its whole path as
// the system compares paths (on Windows without regard to case or the kind
// of slash, so that \\server\share\line3 and //SERVER/share/line3/ are
// one), with the folder's path written in kSpoolTargetFile beside them.
inline constexpr char kSpoolTargetFile[] = "records-folder.txt";
// Spool files that are not whole records are set aside in this subfolder
// of their folder's spool.
inline constexpr char kSpoolDamagedFolder[] = "damaged";

// The spool subfolder of the records meant for `folder`.
std::string SpoolFor(const std::string& spool, const std::string& folder);

// The path as the spool compares records folders: absolute, clean, '/'
// separated and, for Windows paths, case-folded.
QString ComparedPath(const QString& folder, bool windowsPaths);

// Fails when `folder` is the spool or inside it: the spool hands its records
// on, a records folder keeps them.
[[nodiscard]] Status CheckRecordsFolder(const std::string& spool, const std::string& folder);

// Writes a run's record into `folder` (see WriteRecordFile), unless it is no
// folder for records (see CheckRecordsFolder).
[[nodiscard]] Status KeepRecordFile(const std::string& spool, const std::string& folder, const std::string& name,
                                    const QByteArray& bytes);

// Writes a record meant for `folder` into its spool subfolder, made as
// needed with its kSpoolTargetFile.
[[nodiscard]] Status SpoolRecordFile(const std::string& spool, const std::string& folder, const std::string& name,
                                     const QByteArray& bytes);

// What a hand-over of the spool came to.
struct HandOver {
  int handed = 0;                    // records now in the folder and gone from the spool
  int left = 0;                      // still in the spool
  Status why;                        // why the rest stayed, when some did
  std::vector<std::string> damaged;  // spool files set aside: no whole record
  std::string damagedFolder;         // where they were set aside
};

// The line that names the spool files a hand-over set aside.
std::string DamagedSetAside(const HandOver& handOver);

// Hands the records spooled for `folder` to it, oldest first, each exactly
// once. A record is copied whole before its spool file is removed; when the
// folder holds its name already, the spool file is only removed if the
// folder's file has the same bytes (a copy made before the station was
// stopped), else it is handed over under a fresh name. A spool file that is
// no whole record (cut short, not JSON, not a run's record) is moved into
// kSpoolDamagedFolder and not counted. Stops at the first record the folder
// cannot take.
HandOver HandOverSpool(const std::string& spool, const std::string& folder);

}  // namespace brenmoor::records
