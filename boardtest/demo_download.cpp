#include "boardtest/demo_download.h"

#include <QDir>
#include <chrono>

#include "boardtest/demo_file.h"
#include "boardtest/eeprom_image.h"
#include "boardtest/read_back.h"
#include "link/commands.h"

namespace brenmoor::boardtest {
namespace {

namespace cmd = link::cmd;

constexpr std::string_view kLoaded = "Demo & Boot loaded";

// Each wait of the download is for "S>", and none is judged.
void SendAndWait(RunState& run, std::string_view command) {
  run.Send(command);
  run.Await(cmd::kStoppedPrompt);
}

// A line that refuses the new speed is a dead one (an adapter pulled out):
// like every other silence of the download it goes unnoticed.
void ChangeSpeed(RunState& run, std::string_view settings) { static_cast<void>(run.link.Settings(settings)); }

// Each line is sent as it is read. Its step waits for its turn on the line,
// so the bar and the log follow the records on the wire rather than the
// driver's queue: one step of the bar before the line, its first two
// characters in the log after it. A long line goes out in pieces, back to
// back as one. A record counts as sent when the line took all of it. Fails
// when the file cannot be read.
// What the records put into the EEPROM is gathered on the way, for a
// read-back.
Status SendRecords(RunState& run, DemoFileReader& file, DownloadOutcome& found, EepromImage& image) {
  LinePiece piece;
  std::string head;
  bool whole = true;
  int records = 0;
  while (file.Next(piece)) {
    if (piece.starts) {
      run.link.AwaitTurn();
      run.AdvanceProgress();
      head.clear();
      whole = true;
    }
    whole = run.Write(piece.bytes) && whole;
    image.TakePiece(piece.bytes, piece.starts, piece.ends);
    head += piece.bytes.substr(0, 2 - head.size());
    if (piece.ends) {
      run.view.AppendLog(head);
      ++records;
      if (whole) ++found.recordsSent;
    }
  }
  if (file.ReadStatus().ok()) found.recordsInFile = records;
  return file.ReadStatus();
}

// What the download came to, once it is over or has failed.
void Conclude(const RunState& run, DownloadOutcome& found, std::int64_t takenBefore, int refusedBefore,
              std::chrono::steady_clock::time_point start) {
  found.characters = run.charactersTaken - takenBefore;
  found.duration = std::chrono::steady_clock::now() - start;
  if (found.end == DownloadEnd::Loaded && run.writesRefused > refusedBefore) found.end = DownloadEnd::LineLost;
}

// The EEPROM read back and compared: the operator told what it found, and
// a board that does not hold the file failed.
void Verify(RunState& run, DownloadOutcome& found, const EepromImage& image) {
  const ReadBackOutcome& readBack = found.readBack.emplace(ReadBack(run, image, kReadBackSteps));
  for (const std::string& line : ReadBackLog(readBack)) run.view.AppendLog(line);
  if (readBack.Verified()) {
    run.view.ShowMessage(ReadBackMessage(readBack), Icon::Information, Title::Brenmoor);
    return;
  }
  run.outcome.verdict = Verdict::BoardFailed;
  run.view.ShowMessage(ReadBackMessage(readBack), Icon::Warning, Title::Brenmoor);
}

}  // namespace

std::string DemoFilePath(const std::string& folder) {
  return QDir::toNativeSeparators(QDir(QString::fromStdString(folder))
                                      .filePath(QString::fromUtf8(kDemoFileName.data(), kDemoFileName.size())))
      .toStdString();
}

RunEnd DemoDownload(RunState& run, const std::string& programFolder, bool verify) {
  DownloadOutcome& found = run.outcome.download.emplace();
  const std::int64_t takenBefore = run.charactersTaken;
  const int refusedBefore = run.writesRefused;
  const auto start = std::chrono::steady_clock::now();
  run.Await(cmd::kStoppedPrompt);
  SendAndWait(run, cmd::Baud(cmd::kDownloadBaud));
  ChangeSpeed(run, cmd::kDownloadSettings);
  run.Write(cmd::kCr);
  run.Await(cmd::kStoppedPrompt);
  SendAndWait(run, cmd::kEepromBase);
  SendAndWait(run, cmd::kLiftEepromProtection);
  SendAndWait(run, cmd::kBulkErase);
  run.Send(cmd::kLoad);
  run.Write(cmd::kCr);

  DemoFileReader file;
  Status sent = file.Open(DemoFilePath(programFolder));
  EepromImage image;
  if (sent.ok()) sent = SendRecords(run, file, found, image);
  if (!sent.ok()) {
    found.end = DownloadEnd::FileFailed;
    Conclude(run, found, takenBefore, refusedBefore, start);
    return run.Fatal(sent.error);
  }

  run.Await(cmd::kStoppedPrompt);
  SendAndWait(run, cmd::Baud(cmd::kRunBaud));
  ChangeSpeed(run, cmd::kRunSettings);
  run.Write(cmd::kCr);
  Conclude(run, found, takenBefore, refusedBefore, start);
  if (verify) {
    Verify(run, found, image);
  } else {
    run.view.ShowMessage(std::string(kLoaded), Icon::Information, Title::Brenmoor);
  }
  return RunEnd::Finished;
}

}  // namespace brenmoor::boardtest
