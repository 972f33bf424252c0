#pragma once

#include <QByteArray>
#include <string>

#include "link/status.h"

namespace brenmoor::records {

// Record files: written whole or not at all, never over one another.

// Writes `bytes` as `folder`/`name` through a temporary file in the same
// folder that is flushed and then renamed, so a reader never sees half a
// record and a crash leaves the whole record or none. Fails, naming the
// folder and the system's reason, when the folder is missing, read-only or
// full, or the name is already taken (a record is never overwritten).
[[nodiscard]] link::Status WriteRecordFile(const std::string& folder, const std::string& name, const QByteArray& bytes);

// The record files (*.json) in `folder`, oldest first: their names begin
// with the run's start in UTC.
QStringList RecordFilesIn(const std::string& folder);

// What a hand-over of the spool came to.
struct HandOver {
  int handed = 0;    // records now in the folder and gone from the spool
  int left = 0;      // still in the spool
  link::Status why;  // why the rest stayed, when some did
};

// Hands every record in `spool` to `folder`, oldest first, each exactly
// once: a record is copied whole before its spool file is removed, and one
// whose name the folder already holds (a copy made before the station was
// stopped) is only removed from the spool. Stops at the first the folder
// cannot take.
HandOver HandOverSpool(const std::string& spool, const std::string& folder);

}  // namespace brenmoor::records
