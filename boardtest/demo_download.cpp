#include "boardtest/demo_download.h"

#include <QDir>
#include <QFile>

#include "link/commands.h"

namespace brenmoor::boardtest {
namespace {

namespace cmd = link::cmd;

constexpr std::string_view kLoaded = "Demo & Boot loaded";

// Reads the whole file; false with the path and the system's reason when it
// cannot be opened or read (absent, unreadable, a folder).
bool ReadDemoFile(const std::string& path, std::string& content, std::string& report) {
  QFile file(QString::fromStdString(path));
  if (QFileInfo(file).isDir()) {
    report = "Cannot open " + path + ": it is a folder";
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    report = "Cannot open " + path + ": " + file.errorString().toStdString();
    return false;
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    report = "Cannot read " + path + ": " + file.errorString().toStdString();
    return false;
  }
  content.assign(data.constData(), static_cast<std::size_t>(data.size()));
  return true;
}

// Each wait of the download is for "S>", and none is judged.
void SendAndWait(RunState& run, std::string_view command) {
  run.Send(command);
  run.Await(cmd::kStoppedPrompt);
}

// A line that refuses the new speed is a dead one (an adapter pulled out):
// like every other silence of the download it goes unnoticed.
void ChangeSpeed(RunState& run, std::string_view settings) { static_cast<void>(run.link.Settings(settings)); }

// Each record's step waits for its turn on the line, so the bar and the log
// follow the records on the wire rather than the driver's queue.
void SendRecords(RunState& run, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    run.link.AwaitTurn();
    run.view.SetProgress(AddSaturated(run.view.GetProgress(), 1));
    run.Write(line);
    run.view.AppendLog(line.substr(0, 2));
  }
}

}  // namespace

std::string DemoFilePath(const std::string& folder) {
  return QDir::toNativeSeparators(QDir(QString::fromStdString(folder))
                                      .filePath(QString::fromUtf8(kDemoFileName.data(), kDemoFileName.size())))
      .toStdString();
}

std::vector<std::string> SplitLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(content.substr(start));
      break;
    }
    lines.emplace_back(content.substr(start, end - start));
    start = end + 1;
    if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
  }
  return lines;
}

StepEnd DemoDownload(RunState& run, const std::string& programFolder) {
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

  const std::string path = DemoFilePath(programFolder);
  std::string content;
  std::string report;
  if (!ReadDemoFile(path, content, report)) return run.Fatal(report);
  SendRecords(run, SplitLines(content));

  run.Await(cmd::kStoppedPrompt);
  SendAndWait(run, cmd::Baud(cmd::kRunBaud));
  ChangeSpeed(run, cmd::kRunSettings);
  run.Write(cmd::kCr);
  run.view.ShowMessage(std::string(kLoaded), Icon::Information, Title::Brenmoor);
  return StepEnd::Done;
}

}  // namespace brenmoor::boardtest
