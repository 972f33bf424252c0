#pragma once

#include <QCommandLineOption>
#include <functional>
#include <memory>
#include <string>

#include "diagnosis/diagnosis.h"
#include "records/record_keeper.h"

class QCommandLineParser;

namespace brenmoor::records {

// The records' options of a program's command line: --records DIR for every
// station, and for a run on a terminal --board ID and --junit FILE.
struct RecordOptions {
  QCommandLineOption records{"records",
                             QString("keep a record of each run in DIR (default: the system's Records/Folder "
                                     "setting; %1: no record, whatever the setting)")
                                 .arg(kNoRecords),
                             "DIR"};
  QCommandLineOption board{"board", "the identity of the board under test (its serial number), for its record", "ID"};
  QCommandLineOption junit{"junit", "also write the run as JUnit XML into FILE", "FILE"};
  bool oneRun = false;  // --board and --junit were added

  // --records; and --board and --junit when `oneRunGiven` (a run on a terminal).
  void AddTo(QCommandLineParser& parser, bool oneRunGiven);
};

// What a program keeps of its runs, as its command line and the system's
// setting ask: a record of each in the records folder (or none), and the
// JUnit XML of a one-run program.
class RunRecording {
 public:
  // `say` takes the records' one-line reports (where a record was kept, and
  // why), from the keeper's thread.
  RunRecording(const QCommandLineParser& parser, const RecordOptions& options, const std::string& program,
               std::function<void(const std::string&)> say);

  const std::string& Board() const { return board_; }
  // As a run starts: the spool goes to the folder, off the caller's thread.
  void RunStarts();
  // As a run has ended: its record is queued, off the caller's thread; the
  // JUnit file, if asked for, is written at once. False, with the reason
  // said, when the JUnit file could not be written.
  bool RunEnded(const diagnosis::DiagnosedRun& run);
  // As the program ends, before its other objects go: waits for the records
  // given to be written, or put in the spool, within RecordKeeper::kEndBound,
  // and returns `status`. When the keeper's thread had to be left inside a
  // file operation on the folder, the program ends here with `status`, its
  // output flushed: nothing else is destroyed under that thread.
  int End(int status);

 private:
  StationInfo station_;
  std::string board_;
  std::string junit_;
  std::function<void(const std::string&)> say_;
  std::unique_ptr<RecordKeeper> keeper_;  // none: records are off
};

}  // namespace brenmoor::records
