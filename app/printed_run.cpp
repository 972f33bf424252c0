#include "app/printed_run.h"

#include <QCoreApplication>
#include <cstdio>

#include "console/console_run.h"
#include "diagnosis/diagnosis.h"

namespace brenmoor::app {

int PrintedRunRecorded(const std::string& device, const QCommandLineParser& parser,
                       const records::RecordOptions& options, const std::string& program, bool verify,
                       bool interconnect) {
  // The records' reports join the printed log, as the window's join its log.
  records::RunRecording recording(parser, options, program, [](const std::string& line) {
    std::printf("[records] %s\n", line.c_str());
    std::fflush(stdout);
  });
  recording.RunStarts();
  const diagnosis::DiagnosedRun run = diagnosis::Diagnosed(console::RunPrinted(
      device, QCoreApplication::applicationDirPath().toStdString(), recording.Board(), verify, interconnect));
  int status = boardtest::ExitStatus(run.outcome);
  // After the run, what the failed pairs' checks point to: the window's
  // marks stay as they are.
  for (const std::string& line : diagnosis::FailedPairLines(run)) std::printf("[diagnosis] %s\n", line.c_str());
  std::fflush(stdout);
  if (!recording.RunEnded(run)) status = 1;
  return recording.End(status);  // the record in the folder or the spool before the program ends
}

}  // namespace brenmoor::app
