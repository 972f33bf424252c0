#pragma once

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "boardtest/run_outcome.h"
#include "records/record.h"
#include "status/status.h"

namespace brenmoor::records {

// The command line's word for keeping no record, whatever the setting says.
inline constexpr char kNoRecords[] = "none";

// The station's records folder: `fromCommandLine` when given (none when it
// is kNoRecords), else the system-wide setting Records/Folder
// (/etc/xdg/brenmoor/brenmoor.conf on Linux,
// HKEY_LOCAL_MACHINE\Software\brenmoor\brenmoor on Windows). Empty: the
// station keeps no records.
std::string RecordsFolder(const std::string& fromCommandLine);

// Where records wait while the folder cannot take them: a folder of this
// user's application data.
std::string SpoolFolder();

// Keeps each run's record: written into the records folder, or into the
// spool when the folder cannot take it, on a thread of its own, so that a
// folder that hangs (a network share gone away) holds up the records and
// never the caller. Records are written in the order they were given.
class RecordKeeper {
 public:
  // `say` takes the keeper's reports, one line each, on the keeper's thread:
  // once when records start going to the spool (where, and why), once when
  // the spool has been handed over.
  RecordKeeper(std::string folder, std::string spool, StationInfo station, std::function<void(const std::string&)> say);
  // Writes what was given, then ends its thread.
  ~RecordKeeper();
  RecordKeeper(const RecordKeeper&) = delete;
  RecordKeeper& operator=(const RecordKeeper&) = delete;

  // Hands the spool to the folder, as each run starts. Returns at once.
  void HandOverSpool();
  // The record of a run that ended. Returns at once.
  void Keep(const boardtest::RunOutcome& outcome);
  // Waits until every record given so far is written.
  void Flush();

 private:
  void Serve();
  void Post(std::function<void()> job);
  void HandOverNow();
  void KeepNow(const boardtest::RunOutcome& outcome);
  void Spool(const std::string& name, const QByteArray& bytes, const Status& why);

  const std::string folder_;
  const std::string spool_;
  const StationInfo station_;
  const std::function<void(const std::string&)> say_;
  int sequence_ = 0;       // records named so far; the keeper's thread only
  bool spooling_ = false;  // said that records go to the spool; the keeper's thread only

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool ending_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace brenmoor::records
