#pragma once

#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "diagnosis/diagnosis.h"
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
// never the caller. A run's record goes before the hand-overs still waiting;
// otherwise records are written in the order they were given.
class RecordKeeper {
 public:
  // How long a program's end waits for the records folder: what it has not
  // taken by then goes to the spool.
  static constexpr std::chrono::seconds kEndBound{3};

  // `say` takes the keeper's reports, one line each, on the keeper's thread:
  // once when records start going to the spool (where, and why), once when
  // the spool has been handed over.
  RecordKeeper(std::string folder, std::string spool, StationInfo station, std::function<void(const std::string&)> say);
  // Ends the keeper, if End has not: within kEndBound.
  ~RecordKeeper();
  RecordKeeper(const RecordKeeper&) = delete;
  RecordKeeper& operator=(const RecordKeeper&) = delete;

  // Hands the spool to the folder, as each run starts. Returns at once.
  void HandOverSpool();
  // The record of a run that ended. Returns at once.
  void Keep(const diagnosis::DiagnosedRun& run);
  // Waits until every record given so far is written.
  void Flush();
  // Waits up to `bound` for what was given to be done; the records still
  // waiting then are written into the spool on the caller's thread, and the
  // keeper's thread, held inside a file operation on the folder, is left to
  // return from it and end by itself, without a word or another file. True
  // when the thread ended in time, false when it was left. Once only.
  bool End(std::chrono::milliseconds bound = kEndBound);

 private:
  struct Desk;
  std::shared_ptr<Desk> desk_;  // shared with the thread, which outlives the keeper when left
  // It uses no QRegularExpression, QDir's name filters included: with Qt
  // built by MinGW, a thread that used one crashed as it ended (a native
  // thread: a page fault in Qt's PCRE2, freeing its per-thread JIT stack) or
  // held up the program's end (a QThread).
  std::unique_ptr<QThread> thread_;
};

}  // namespace brenmoor::records
