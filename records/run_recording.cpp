/*
 * Decides from the parsed command line what is kept of a program's runs and passes each run on to
 * it. AddTo must come before the parser reads the arguments and before the constructor, which goes
 * by the oneRun it sets. A run then goes through RunStarts and RunEnded, and End closes the keeper
 * last.
 */
#include "records/run_recording.h"

#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#include "records/junit.h"

namespace brenmoor::records {

void RecordOptions::AddTo(QCommandLineParser& parser, bool oneRunGiven) {
  parser.addOption(records);
  oneRun = oneRunGiven;
  if (!oneRun) return;
  parser.addOption(board);
  parser.addOption(junit);
}

RunRecording::RunRecording(const QCommandLineParser& parser, const RecordOptions& options, const std::string& program,
                           std::function<void(const std::string&)> say)
    : station_(ThisStation(program)),
      board_(options.oneRun ? parser.value(options.board).toStdString() : std::string()),
      junit_(options.oneRun ? parser.value(options.junit).toStdString() : std::string()),
      say_(std::move(say)) {
  const std::string folder = RecordsFolder(parser.value(options.records).toStdString());
  // An empty folder leaves keeper_ null, which the other methods take as records off; the JUnit
  // file does not depend on it.
  if (!folder.empty()) keeper_ = std::make_unique<RecordKeeper>(folder, SpoolFolder(), station_, say_);
}

void RunRecording::RunStarts() {
  if (keeper_) keeper_->HandOverSpool();
}

bool RunRecording::RunEnded(const diagnosis::DiagnosedRun& run) {
  if (keeper_) keeper_->Keep(run);
  if (junit_.empty()) return true;
  const Status written = WriteJUnit(run, station_, junit_);
  if (!written.ok()) say_(written.error);
  return written.ok();
}

int RunRecording::End(int status) {
  if (!keeper_ || keeper_->End()) return status;
  // Neither way out below flushes stdio's buffers, so output still held there would be lost
  // without this.
  std::fflush(nullptr);
#ifdef _WIN32
  // Not ExitProcess: it would still detach the DLLs, the left thread maybe
  // inside one of them.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
  std::_Exit(status);
}

}  // namespace brenmoor::records
