// Every command of a full run, with the pod falling silent from it on or
// hanging up at it: the run ends as the rules for that step say, on time,
// without spinning.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/clocks.h"
#include "support/demo_file.h"
#include "support/good_run.h"
#include "support/process_stats.h"
#include "support/run_thread.h"
#include "support/station.h"
#include "support/status_check.h"

namespace brenmoor {
namespace {

using testsupport::IsOk;

using testsupport::GoodRun;
using testsupport::NumberOf;
using testsupport::ProcessCpuSeconds;
using testsupport::Station;

// Commands the pod receives in a full run (all options, good board).
constexpr int kFullRunCommands = 284;

enum class Fault { SilentFrom, HangUpAt };

void PrintTo(Fault fault, std::ostream* out) { *out << (fault == Fault::SilentFrom ? "silent from" : "hang-up at"); }

enum class Ending { Abandoned, ConnectionProblem, Loaded };

// Up to "reset" the halt is lost (the CR LF only costs the prompt and brings
// the start-up dialogue, whose "stop" then goes unanswered); in the pair
// tests some later set-up or the F/G extra check finds the pod gone; in the
// download nothing is judged.
Ending ExpectedEnding(int command) {
  if (command <= NumberOf("reset")) return Ending::Abandoned;
  if (command < NumberOf("baud 1200")) return Ending::ConnectionProblem;
  return Ending::Loaded;
}

// `scale`: seconds of the run's clock to a real second once the fault has
// begun; before it, the pod's answers get real time.
void ExpectEnding(Fault fault, int command, double scale) {
  sim::PodConfig config;
  (fault == Fault::SilentFrom ? config.silentFrom : config.hangupAt) = command;
  Station station(config, {true, true, true});
  station.WriteDemoFile(testsupport::DemoFile());
  testsupport::FaultClock fastAfterFault([&station] { return station.pod.FaultBegun(); }, scale);
  link::Clock& clock = scale == 1 ? link::DefaultClock() : fastAfterFault;

  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  const boardtest::RunOutcome outcome = station.Run(clock);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  const double cpu = ProcessCpuSeconds() - cpuBefore;

  const std::string where = "at command " + std::to_string(command) + " \"" + GoodRun().at(command - 1) + "\"";
  switch (ExpectedEnding(command)) {
    case Ending::Abandoned:
      EXPECT_EQ(outcome.end, boardtest::RunEnd::Abandoned) << where;
      EXPECT_EQ(station.view.messages.back().text, "Either Connection Problem or Reset BDM POD and Try Again") << where;
      EXPECT_FALSE(station.view.ended) << where;
      break;
    case Ending::ConnectionProblem:
      EXPECT_EQ(outcome.end, boardtest::RunEnd::ProgramEnded) << where;
      EXPECT_EQ(station.view.messages.back().text, "Connection Problem") << where;
      EXPECT_EQ(station.view.calls.back(), "EndProgram") << where;
      break;
    case Ending::Loaded:
      EXPECT_EQ(outcome.end, boardtest::RunEnd::Finished) << where;
      EXPECT_EQ(station.view.messages.back().text, "Demo & Boot loaded") << where;
      EXPECT_NE(station.view.log.find("BOARD PASSED"), std::string::npos) << where;
      break;
  }
  // No wait lasts more than its second: at most one per command still to
  // come, and the download's two waits for a prompt without a command. The
  // run up to the fault, in real time, and its own work get a few real
  // seconds on top, for a slow machine.
  const int waitsLeft = kFullRunCommands - command + 1 + 2;
  constexpr double kWorkSeconds = 10.0;
  EXPECT_LT(wall, 1.1 * waitsLeft / scale + kWorkSeconds) << where;
  EXPECT_LT(cpu, 0.5 * wall + 0.05) << where << ": " << cpu << " s of CPU in " << wall << " s";
  if (fault == Fault::HangUpAt) {
    EXPECT_TRUE(station.pod.HungUp());
    EXPECT_FALSE(station.line.Output("stop\r\n")) << "a dead line takes nothing";
    EXPECT_FALSE(station.line.IsOpen()) << "a dead line is closed";
    EXPECT_TRUE(IsOk(station.line.PortOpen(false))) << "and still closes";
  }
}

TEST(FaultMatrix, CoversEveryCommandOfAFullRun) { EXPECT_EQ(static_cast<int>(GoodRun().size()), kFullRunCommands); }

class EveryCommand : public ::testing::TestWithParam<std::tuple<Fault, int>> {};

TEST_P(EveryCommand, EndsAsTheRulesForThatStepSay) {
  constexpr double kScale = 40;  // after the fault, a second in 25 ms
  ExpectEnding(std::get<0>(GetParam()), std::get<1>(GetParam()), kScale);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, EveryCommand,
                         ::testing::Combine(::testing::Values(Fault::SilentFrom, Fault::HangUpAt),
                                            ::testing::Range(1, kFullRunCommands + 1)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param) == Fault::SilentFrom ? "SilentFrom" : "HangUpAt") +
                                  std::to_string(std::get<1>(row.param));
                         });

// A few rows in real seconds, where the injected clock plays no part.
TEST(FaultMatrix, RealTimeRows) {
  ExpectEnding(Fault::SilentFrom, NumberOf("device 812a4"), 1);
  ExpectEnding(Fault::HangUpAt, NumberOf("mm 08 B"), 1);
  ExpectEnding(Fault::HangUpAt, NumberOf("baud 38400"), 1);
}

// The pod hangs up at some moment of a run, or between runs; then the
// station idles as between runs, its link on a thread of its own: the line
// is closed and the thread sleeps.
struct Death {
  const char* name;
  const char* hangupAt;  // the command the pod hangs up at; none: after the open or the run
  bool runFirst;
};

void PrintTo(const Death& death, std::ostream* out) { *out << death.name; }

class AfterADeath : public ::testing::TestWithParam<Death> {};

TEST_P(AfterADeath, TheLineIsClosedAndItsThreadSleeps) {
  const Death& death = GetParam();
  sim::PodConfig config;
  if (death.hangupAt) config.hangupAt = NumberOf(death.hangupAt);
  Station station(config, {true, true, true});
  station.WriteDemoFile(testsupport::DemoFile());
  testsupport::RunThread thread;
  ASSERT_TRUE(IsOk(thread.Call([&] { return station.line.PortOpen(true); })));
  testsupport::FaultClock clock([&station] { return station.pod.FaultBegun(); }, 40);
  if (death.hangupAt || death.runFirst) thread.Call([&] { station.Run(clock); });
  if (!death.hangupAt) station.pod.Stop();

  const auto closedBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (thread.Call([&] { return station.line.IsOpen(); }) && std::chrono::steady_clock::now() < closedBy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(thread.Call([&] { return station.line.IsOpen(); }));
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.05 * elapsed) << "the idle thread spins";
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, AfterADeath,
                         ::testing::Values(Death{"BeforeARun", nullptr, false},
                                           Death{"InThePatternTests", "mm 08 B", false},
                                           Death{"InTheDownload", "load", false},
                                           Death{"AfterTheVerdict", nullptr, true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace brenmoor
