// The simulated board's shorts: how two lines settle when their drivers
// disagree, as the chip's input ports see it, and the option that asks for each.
#include "sim/board.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QStringList>

#include "sim/scenario.h"

namespace brenmoor::sim {
namespace {

constexpr int kJ0 = 105;  // port J line 0, wired to port T line 0
constexpr int kT0 = 3;
constexpr int kA0 = 52;  // port A line 0, wired to port B line 0
constexpr int kB0 = 60;

constexpr std::uint16_t kDdrJ = 0x29, kPortJ = 0x28, kDdrA = 0x02, kPortA = 0x00;

// J line 0 and A line 0 shorted, J driving `j` and A driving `a`: the levels
// that T line 0 and B line 0 read.
std::pair<int, int> ReadShorted(const ShortedPins& shorted, int j, int a, bool jDrives = true) {
  Board board({.shorts = {shorted}});
  board.Mcu().DebugWrite(kDdrJ, jDrives ? 0x01 : 0x00);
  board.Mcu().DebugWrite(kDdrA, 0x01);
  board.Mcu().DebugWrite(kPortJ, static_cast<std::uint8_t>(j));
  board.Mcu().DebugWrite(kPortA, static_cast<std::uint8_t>(a));
  return {board.LineLevel(kT0), board.LineLevel(kB0)};
}

TEST(BoardShorts, EachResolutionSettlesTheTwoLinesItsWay) {
  struct Case {
    const char* name;
    ShortedPins shorted;
    int (*settles)(int j, int a);
  } cases[] = {
      {"lower wins", {kJ0, kA0, ShortResolution::LowerWins}, [](int j, int a) { return j & a; }},
      {"higher wins", {kJ0, kA0, ShortResolution::HigherWins}, [](int j, int a) { return j | a; }},
      {"J's driver wins", {kJ0, kA0, ShortResolution::FirstWins}, [](int j, int) { return j; }},
      {"A's driver wins", {kA0, kJ0, ShortResolution::FirstWins}, [](int, int a) { return a; }},
      // Named by the input ends: the wire's driver wins all the same.
      {"T's wire wins", {kT0, kB0, ShortResolution::FirstWins}, [](int j, int) { return j; }},
  };
  for (const Case& c : cases) {
    for (const int j : {0, 1}) {
      for (const int a : {0, 1}) {
        const int level = c.settles(j, a);
        EXPECT_EQ(ReadShorted(c.shorted, j, a), std::make_pair(level, level))
            << c.name << ", J driving " << j << " and A " << a << ": both lines should read " << level;
      }
    }
  }
}

TEST(BoardShorts, AWinnerWithoutADriverLeavesTheLineToTheOther) {
  for (const int a : {0, 1}) {
    EXPECT_EQ(ReadShorted({kJ0, kA0, ShortResolution::FirstWins}, 1, a, false), std::make_pair(a, a))
        << "with port J not driving, A's level " << a << " should reach both lines";
  }
}

TEST(BoardShorts, WithoutAShortEachLineReadsItsOwnDriver) {
  for (const int j : {0, 1}) {
    for (const int a : {0, 1}) {
      Board board;
      board.Mcu().DebugWrite(kDdrJ, 0x01);
      board.Mcu().DebugWrite(kDdrA, 0x01);
      board.Mcu().DebugWrite(kPortJ, static_cast<std::uint8_t>(j));
      board.Mcu().DebugWrite(kPortA, static_cast<std::uint8_t>(a));
      EXPECT_EQ(board.LineLevel(kT0), j) << "T line 0 reads J line 0";
      EXPECT_EQ(board.LineLevel(kB0), a) << "B line 0 reads A line 0";
    }
  }
}

std::optional<PodConfig> Parse(const QString& option, std::string& error) {
  QCommandLineParser parser;
  AddScenarioOptions(parser);
  if (!parser.parse({"podsim", option})) {
    error = parser.errorText().toStdString();
    return std::nullopt;
  }
  return ScenarioFromOptions(parser, error);
}

TEST(BoardShorts, TheShortOptionSaysHowTheShortSettles) {
  struct Case {
    const char* option;
    ShortedPins expected;
  } cases[] = {
      {"--short=54:55", {54, 55, ShortResolution::LowerWins}},
      {"--short=54:55:low", {54, 55, ShortResolution::LowerWins}},
      {"--short=54:55:high", {54, 55, ShortResolution::HigherWins}},
      {"--short=54:55:54", {54, 55, ShortResolution::FirstWins}},
      {"--short=54:55:55", {55, 54, ShortResolution::FirstWins}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto config = Parse(c.option, error);
    ASSERT_TRUE(config) << c.option << ": " << error;
    ASSERT_EQ(config->board.shorts.size(), 1u) << c.option;
    const ShortedPins& got = config->board.shorts.front();
    EXPECT_EQ(got.pinA, c.expected.pinA) << c.option << ": the winning pin comes first";
    EXPECT_EQ(got.pinB, c.expected.pinB) << c.option;
    EXPECT_EQ(got.resolution, c.expected.resolution) << c.option;
  }
  for (const char* bad : {"--short=54:55:56", "--short=54:55:middle", "--short=54:55:", "--short=54:55:high:1"}) {
    std::string error;
    EXPECT_FALSE(Parse(bad, error)) << bad << " should be refused";
    EXPECT_NE(error.find("bad value"), std::string::npos) << bad << ": " << error;
  }
}

}  // namespace
}  // namespace brenmoor::sim
