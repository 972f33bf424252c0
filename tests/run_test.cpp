// Whole runs against the simulated pod and board, through the real link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include "boardtest/demo_download.h"
#include "support/clocks.h"
#include "support/station.h"
#include "support/status_check.h"

namespace brenmoor {
namespace {

using testsupport::IsOk;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::Station;
using testsupport::Ticked;

// What the five pair lines read as long as no pair has been tested. The order is that of
// view.status, with T/J at index 0, and the texts are compared letter for letter.
const std::array<std::string, 5> kUnknown = {"PortT and PortJ -> Unknow", "PortAD and PortH -> Unknow",
                                             "PortA and PortB -> Unknow", "PortC and PortD -> Unknow",
                                             "PortF and PortG -> Unknow"};

// A short but well-formed demo file: header, one data record, end record.
constexpr char kSmallDemo[] = "S00600004844521B\r\nS107F00001020304FE\r\nS9030000FC\r\n";

// Runs all eight combinations of the three options on a good board. The budgets must add up: H1
// alone is 36, H2 alone 49, both 85, and the download adds kDemo to any of them.
TEST(TestRun, BudgetFollowsTheOptions) {
  // The download's steps are the demo file's records; H1's and H2's their patterns'.
  constexpr int kDemo = boardtest::kDemoFileSteps;
  struct Case {
    Ticked ticked;
    int budget;  // 0: the bar is left alone
  } cases[] = {
      {{false, false, false}, 0}, {{true, false, false}, kDemo},     {{false, true, false}, 36},
      {{false, false, true}, 49}, {{true, true, false}, kDemo + 36}, {{true, false, true}, kDemo + 49},
      {{false, true, true}, 85},  {{true, true, true}, kDemo + 85},
  };
  for (const Case& c : cases) {
    Station station({}, c.ticked);
    // Written for every case, though only those with loadDemo need it. The expected maximum comes
    // from kDemoFileSteps, not from counting this file's three records.
    station.WriteDemoFile(kSmallDemo);
    const boardtest::RunOutcome outcome = station.Run();
    EXPECT_EQ(outcome.end, boardtest::RunEnd::Finished);
    EXPECT_EQ(outcome.verdict, boardtest::Verdict::BoardPassed);
    // Each bool prints as 0 or 1, so 110 in a failure means download and H1 without H2.
    const std::string label =
        std::to_string(c.ticked.loadDemo) + std::to_string(c.ticked.h1) + std::to_string(c.ticked.h2);
    if (c.budget == 0) {
      // Count also matches a call by the start of its text, so zero here rules out SetProgressMax
      // as well.
      EXPECT_EQ(station.view.Count("SetProgress"), 0) << label;
    } else {
      EXPECT_EQ(station.view.Count("SetProgressMax " + std::to_string(c.budget)), 1) << label;
      // The line above finds the right maximum once; this one, without the number, rules out a
      // second maximum of another value.
      EXPECT_EQ(station.view.Count("SetProgressMax"), 1) << label;
    }
    EXPECT_THAT(station.view.log, HasSubstr("BOARD PASSED\r\n")) << label;
  }
}

TEST(TestRun, NoOptionContactsAndPreparesThePodAndPasses) {
  Station station;
  EXPECT_EQ(station.Run().end, boardtest::RunEnd::Finished);
  // The empty text is the bare CR LF that seeks the prompt; the other three prepare the pod.
  EXPECT_THAT(station.CommandTexts(), ElementsAre("", "stop", "device 812a4", "reset"));
  EXPECT_EQ(station.view.log, "BDM POD CONNECTION OK\r\nBOARD PASSED\r\n");
  EXPECT_EQ(station.view.status, kUnknown);
  EXPECT_EQ(station.view.messages,
            (std::vector<testsupport::Message>{{"RESET BDM POD", boardtest::Icon::None, boardtest::Title::None}}));
  EXPECT_EQ(station.view.Count("SetProgress"), 0);
  // Old marks have to go before the log is replaced, and both before anything else reaches the
  // view.
  EXPECT_EQ(station.view.calls.front(), "ClearPinMarks");
  EXPECT_EQ(station.view.calls[1], "SetLog");
  EXPECT_FALSE(station.view.ended);
  EXPECT_EQ(station.pod.LineSpeed(), 38400);
}

TEST(TestRun, PodFormatsDoNotMatter) {
  struct Case {
    const char* name;
    sim::PodConfig config;
  } cases[] = {
      {"no echo", {.echo = false}},
      {"split replies", {.splitReplies = true}},
      {"garbage before replies", {.garbage = "\x01~?\xfe s"}},
      {"banner", {.banner = "BDM pod monitor v2"}},
  };
  for (const Case& c : cases) {
    Station station(c.config, {true, true, true});
    station.WriteDemoFile(kSmallDemo);
    // Plays the operator who presses reset when asked. It has to be set before Run, which is what
    // raises the message.
    station.view.onMessage = [&](const std::string& text) {
      if (text == "RESET BDM POD") station.pod.PressReset();
    };
    EXPECT_EQ(station.Run().end, boardtest::RunEnd::Finished) << c.name;
    EXPECT_TRUE(station.view.marked.empty()) << c.name;
    EXPECT_THAT(station.view.log, HasSubstr("BDM POD CONNECTION OK\r\n")) << c.name;
    EXPECT_THAT(station.view.log, HasSubstr("BOARD PASSED\r\n")) << c.name;
    EXPECT_EQ(station.view.messages.back().text, "Demo & Boot loaded") << c.name;
  }
}

// With no prompt to the first CR LF, the run sends 1 and 16000 before the usual three commands,
// and the log has no connection line.
TEST(TestRun, PodWithoutPromptGetsTheStartUpDialogue) {
  Station station({.withholdPrompt = true});
  EXPECT_EQ(station.Run(station.settled).end, boardtest::RunEnd::Finished);
  EXPECT_THAT(station.CommandTexts(), ElementsAre("", "1", "16000", "stop", "device 812a4", "reset"));
  EXPECT_EQ(station.view.log, "BOARD PASSED\r\n");
}

TEST(TestRun, PodLeftStoppedAnswersWithItsStoppedPrompt) {
  Station station({.startStopped = true});
  EXPECT_EQ(station.Run().end, boardtest::RunEnd::Finished);
  EXPECT_EQ(station.view.log, "BDM POD CONNECTION OK\r\nBOARD PASSED\r\n");
}

TEST(TestRun, UnansweredHaltCommandAbandonsTheRun) {
  struct Case {
    const char* command;
    // Counted from 1, so the bare CR LF is 1 and stop is 2.
    int number;  // among the pod's commands: CR LF, stop, device, reset
  } cases[] = {{"stop", 2}, {"device 812a4", 3}, {"reset", 4}};
  for (const Case& c : cases) {
    // Everything is ticked, yet no demo file is needed: the run must end before the download or
    // any pair test starts.
    Station station({.unanswered = {c.number}}, {true, true, true});
    const boardtest::RunOutcome outcome = station.Run(station.settled);
    EXPECT_EQ(outcome.end, boardtest::RunEnd::Abandoned) << c.command;
    EXPECT_EQ(outcome.verdict, boardtest::Verdict::None) << c.command;
    // Nothing different may be sent after the command that got no answer.
    EXPECT_EQ(station.CommandTexts().back(), c.command);
    EXPECT_EQ(station.view.messages.back().text, "Either Connection Problem or Reset BDM POD and Try Again");
    EXPECT_EQ(station.view.status, kUnknown);
    EXPECT_EQ(station.view.log, "BDM POD CONNECTION OK\r\n");  // no verdict
    EXPECT_FALSE(station.view.ended);
    EXPECT_TRUE(station.line.IsOpen());
  }
}

TEST(TestRun, EveryRunReopensTheLineAt38400AndStartsClean) {
  // Commands 1 to 4 contact and prepare the pod, so 9 falls within the H1 test.
  Station station({.unanswered = {9}}, {false, true, false});  // first examine unanswered: a failed run
  station.Run(station.settled);
  // Without marks from the first run, the second would have nothing to clear.
  ASSERT_FALSE(station.view.marked.empty());
  // Moves the line off 38400, so the speed checks below hold only if the second run sets it again.
  ASSERT_TRUE(IsOk(station.line.Settings("9600,n,8,1")));
  // Makes indexes 0 and 1 below the second run's first calls.
  station.view.calls.clear();
  station.Run(station.settled);
  EXPECT_EQ(station.view.calls[0], "ClearPinMarks");
  EXPECT_EQ(station.view.calls[1], "SetLog");
  EXPECT_EQ(station.pod.LineSpeed(), 38400);
  for (const auto& command : station.pod.Commands()) EXPECT_EQ(command.baud, 38400) << command.text;
  EXPECT_EQ(station.pod.WrongSpeedCharacters(), 0u);
}

TEST(TestRun, RunsAgainstThePodsimProgram) {
  QProcess podsim;
  podsim.start(PODSIM, {"--banner=pod v2", "--split"});
  // The first line podsim prints is the device to open, so reading must wait for it.
  ASSERT_TRUE(podsim.waitForReadyRead(10000));
  const std::string device = podsim.readLine().trimmed().toStdString();
  link::PodLink line(device);
  testsupport::RecordingView view(false, true, false);
  EXPECT_EQ(boardtest::TestRun(line, view, {}).end, boardtest::RunEnd::Finished);
  EXPECT_EQ(view.log, "BDM POD CONNECTION OK\r\nBOARD PASSED\r\n");
  // The tested text has no space before its arrow, unlike those in kUnknown.
  EXPECT_EQ(view.status[0], "PortT and PortJ-> Okay");
  podsim.terminate();
  EXPECT_TRUE(podsim.waitForFinished(10000));
  // Being told to terminate must still lead to an orderly exit with code 0.
  EXPECT_EQ(podsim.exitCode(), 0);
}

TEST(TestRun, UnopenablePortEndsInThePlatformsReport) {
  link::PodLink line("/dev/no-such-pod-line");
  testsupport::RecordingView view(true, true, true);
  const boardtest::RunOutcome outcome = boardtest::TestRun(line, view, {});
  EXPECT_EQ(outcome.end, boardtest::RunEnd::PlatformFailure);
  EXPECT_EQ(outcome.verdict, boardtest::Verdict::None);
  EXPECT_THAT(outcome.failure, HasSubstr("/dev/no-such-pod-line"));
  EXPECT_THAT(outcome.failure, HasSubstr("No such file or directory"));
  // Stops here if there is no message, since the next check reads the first one.
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0],
            (testsupport::Message{outcome.failure, boardtest::Icon::Critical, boardtest::Title::Brenmoor}));
  // Unlike an abandoned run, which leaves the program open, a platform failure ends it, and only
  // after the message has been shown.
  EXPECT_TRUE(view.ended);
  EXPECT_EQ(view.calls.back(), "EndProgram");
}

}  // namespace
}  // namespace brenmoor
