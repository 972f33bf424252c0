// The Windows build's whole run under Wine: the station's console run
// (brenmoor-wine-run.exe, in a copy of the unpacked package) with its COM1 on
// the simulated pod's pseudo-terminal. What it prints must be what the same
// run shows on Linux, character for character.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdio>
#include <cstdlib>

#include "boardtest/demo_download.h"
#include "boardtest/run.h"
#include "console/console_view.h"
#include "diagnosis/diagnosis.h"
#include "link/pod_link.h"
#include "sim/sim_pod.h"
#include "support/clocks.h"
#include "support/demo_file.h"
#include "support/eeprom_image.h"
#include "support/station.h"
#include "support/status_check.h"

namespace brenmoor {
namespace {

using testsupport::IsOk;

using ::testing::HasSubstr;

constexpr int kWineRunMs = 300000;  // the first run also makes the Wine prefix

// The Windows console's text mode writes a line break as CR LF.
std::string WithUnixLineBreaks(const QByteArray& text) {
  std::string out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string CommandTexts(const sim::SimPod& pod) {
  std::string texts;
  for (const auto& command : pod.Commands()) texts += command.text + "\n";
  return texts;
}

// One run under Wine.
struct WindowsRun {
  explicit WindowsRun(const sim::PodConfig& config) : pod(config) {
    QProcess wine;
    wine.start(WINE_RUN, {WINE_PREFIX, QString::fromStdString(pod.DevicePath()), WINE_RUNNER});
    EXPECT_TRUE(wine.waitForFinished(kWineRunMs)) << "still running";
    output = WithUnixLineBreaks(wine.readAllStandardOutput());
    errors = wine.readAllStandardError().toStdString();
    status = wine.exitStatus() == QProcess::NormalExit ? wine.exitCode() : -1;
  }
  sim::SimPod pod;
  std::string output;
  std::string errors;
  int status = -1;
};

// The same run natively: the console view the Windows program uses, on this
// machine's build of the link and the run, and the failed pairs' diagnosis
// printed after it, as the program prints it. Its writes skip the line's
// pacing: the pod reads at once.
struct LinuxRun {
  explicit LinuxRun(const sim::PodConfig& config) : pod(config) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    {
      testsupport::SkippingClock skipping;
      link::PodLink line(pod.DevicePath(), skipping);
      console::ConsoleView view(out);
      EXPECT_TRUE(IsOk(line.PortOpen(true)));
      const boardtest::RunOutcome outcome = boardtest::TestRun(line, view, {&link::DefaultClock(), WINE_RUN_FOLDER});
      // The run's last character, the CR after "baud 38400", is taken before
      // the line closes.
      testsupport::AwaitPodTookAll(pod, line);
      for (const std::string& said : diagnosis::FailedPairLines(diagnosis::Diagnosed(outcome))) {
        std::fprintf(out, "[diagnosis] %s\n", said.c_str());
      }
    }
    std::fclose(out);
    output.assign(text, size);
    std::free(text);
  }
  sim::SimPod pod;
  std::string output;
};

TEST(WindowsRun, PassingBoardGetsTheDemoByteForByteAt1200Baud) {
  const WindowsRun windows({});
  const LinuxRun linux({});
  EXPECT_EQ(windows.status, 0) << windows.errors;
  EXPECT_EQ(windows.output, linux.output);
  EXPECT_THAT(windows.output, HasSubstr("[log] BOARD PASSED"));
  EXPECT_THAT(windows.output, HasSubstr("[message ii] Demo & Boot loaded  [OK]"));
  EXPECT_EQ(CommandTexts(windows.pod), CommandTexts(linux.pod));

  EXPECT_EQ(windows.pod.Eeprom(), testsupport::ImageBySrecCat(BRENMOOR_DEMO_FILE));
  const sim::LoadReport load = windows.pod.Load();
  EXPECT_TRUE(load.ended);
  EXPECT_EQ(load.records, boardtest::kDemoFileSteps);
  EXPECT_EQ(load.badChecksums, 0);
  EXPECT_EQ(load.strayCharacters, 0);
  EXPECT_EQ(windows.pod.WrongSpeedCharacters(), 0u);
  std::string at1200;
  for (const auto& piece : windows.pod.Transcript()) {
    if (piece.baud == 1200) at1200 += piece.text;
  }
  std::string records = testsupport::DemoFile();
  std::erase(records, '\r');
  std::erase(records, '\n');
  EXPECT_THAT(at1200, HasSubstr(records)) << "every record at 1200 baud";
  ASSERT_FALSE(windows.pod.Transcript().empty());
  EXPECT_EQ(windows.pod.Transcript().back().baud, 38400) << "the last CR back at the run's speed";
}

TEST(WindowsRun, ShortedLinesAreMarkedAsOnLinux) {
  sim::PodConfig shorted;
  shorted.board.shorts.push_back({54, 55});
  const WindowsRun windows(shorted);
  const LinuxRun linux(shorted);
  EXPECT_EQ(windows.status, 1) << "the board failed: " << windows.errors;
  EXPECT_EQ(windows.output, linux.output);
  EXPECT_THAT(windows.output, HasSubstr("[pins] pin 54 suspect"));
  EXPECT_THAT(windows.output, HasSubstr("[pins] pin 55 suspect"));
  EXPECT_THAT(windows.output, HasSubstr("[message !!] Board Failed  [OK]"));
  EXPECT_EQ(CommandTexts(windows.pod), CommandTexts(linux.pod));
  EXPECT_EQ(windows.pod.Load().records, 0);
}

}  // namespace
}  // namespace brenmoor
