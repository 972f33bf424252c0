// The loopback tests of the five port pairs on the simulated board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>

#include "boardtest/port_pairs.h"
#include "link/commands.h"
#include "support/clocks.h"
#include "support/station.h"

namespace brenmoor {
namespace {

using ::testing::ElementsAreArray;
using testsupport::Station;
using testsupport::Ticked;

// Each expected log is built from these lines with strict equality, so the CR LF endings and the
// order of the parts count.
const std::string kConnected = "BDM POD CONNECTION OK\r\n";
const std::string kPassed = "BOARD PASSED\r\n";
const std::string kHighlighted = "Pins with possible error are highlighted!\r\n";

// The spacing before the arrow is not uniform: two of these prefixes have a space there and three
// do not, while the "Unknow" texts further down have one for every pair. This is why those texts
// are spelled out in full and not built from these constants.
const std::string kTJ = "PortT and PortJ-> ";
const std::string kADH = "PortAD and PortH -> ";
const std::string kAB = "PortA and PortB-> ";
const std::string kCD = "PortC and PortD-> ";
const std::string kFG = "PortF and PortG -> ";

// Built from the prefixes at start-up, so it has to stay below them: objects in one source file
// are initialised in the order they are written.
const std::array<std::string, 5> kAllOkay = {kTJ + "Okay", kADH + "Okay", kAB + "Okay", kCD + "Okay", kFG + "Okay"};

// Both ends are included: Range(3, 10) holds eight pins. A last below first gives an empty set.
std::set<int> Range(int first, int last) {
  std::set<int> pins;
  for (int pin = first; pin <= last; ++pin) pins.insert(pin);
  return pins;
}

// Takes `a` by value and merges into that copy, so the caller's set is unchanged; a pin in both
// sets appears once.
std::set<int> Union(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Bit n of this pair sits on pins 3 + n and 105 + n, so bit 3 is pins 6 and 108.
const std::set<int> kAllTJPins = Union(Range(3, 10), Range(105, 112));
// The AD lines are in two runs: bits 0 to 3 on pins 75 to 78 and bits 4 to 7 on 81 to 84. The H
// lines run on from 87 without a gap, so bit 4 is pins 81 and 91.
const std::set<int> kAllADHPins = Union(Union(Range(75, 78), Range(81, 84)), Range(87, 94));

// Where a command stands in a good board's run with the same options: the
// number the pod gives it, counting from 1.
int CommandNumber(Ticked ticked, const std::string& text, int occurrence) {
  // Kept for the life of the process, so a good board is run once for each combination of options,
  // however many cases ask for it.
  static std::map<std::tuple<bool, bool, bool>, std::vector<std::string>> references;
  auto& commands = references[{ticked.loadDemo, ticked.h1, ticked.h2}];
  // The lookup above creates an empty list for a combination not seen before, which is the sign
  // that the reference run is still to be made.
  if (commands.empty()) {
    Station station({}, ticked);
    station.Run();
    commands = station.CommandTexts();
  }
  // The count goes down only on a match, because && skips it otherwise. In the run with both H1
  // and H2 ticked the first "mm ae" has index 8, so occurrence 1 returns 9; each pattern takes
  // three commands, so occurrence 4 returns 18.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == text && --occurrence == 0) return static_cast<int>(i + 1);
  }
  // The recorded failure is what reports a command or occurrence that does not exist; the 0
  // returned after it is no command's number, as those start at 1.
  ADD_FAILURE() << "no " << text << " in a good run";
  return 0;
}

// Returns what follows `prefix` in the commands that start with it, in the order sent. The prefix
// needs its closing space: "mm 28 " turns "mm 28 1" into "1" and does not match a bare "mm 28".
std::vector<std::string> WrittenValues(const Station& station, const std::string& prefix) {
  std::vector<std::string> values;
  for (const auto& text : station.CommandTexts()) {
    if (text.rfind(prefix, 0) == 0) values.push_back(text.substr(prefix.size()));
  }
  return values;
}

TEST(PortPairs, GoodBoardPassesEveryPair) {
  Station station({}, {false, true, true});
  const boardtest::RunOutcome outcome = station.Run();
  EXPECT_EQ(outcome.end, boardtest::RunEnd::Finished);
  EXPECT_EQ(outcome.verdict, boardtest::Verdict::BoardPassed);
  EXPECT_TRUE(station.view.marked.empty());
  EXPECT_EQ(station.view.status, kAllOkay);
  EXPECT_EQ(station.view.log, kConnected + kPassed);
  EXPECT_TRUE(station.view.messages.size() == 1);  // only "RESET BDM POD"
  // Each eight-bit pair is examined once per pattern: 8 walking ones, 8 walking zeros and 2
  // alternating patterns make 18.
  for (const char* examine : {"mm ae", "mm 6f", "mm 01", "mm 05"})
    EXPECT_EQ(station.CountCommands(examine), 18) << examine;
  EXPECT_EQ(station.CountCommands("mm 30"), 13);  // 12 patterns and the extra line
  // The whole run is 4 pairs of 18 checks and one of 13, 72 + 13 = 85.
  EXPECT_EQ(station.view.progressMax, 85);
  EXPECT_EQ(station.view.progress, 85);
  EXPECT_EQ(station.view.progressSteps, 1 + 85);  // SetProgress(0), then one per step
}

TEST(PortPairs, PatternsAreWalkingOneWalkingZeroAndAlternating) {
  Station station({}, {false, true, true});
  station.Run();
  // Values are sent in upper-case hex without leading zeros. The walking zeros are the complements
  // of the walking ones, FF - 1 = FE up to FF - 80 = 7F.
  const std::vector<std::string> eightBits = {"1",  "2",  "4",  "8",  "10", "20", "40", "80", "FE",
                                              "FD", "FB", "F7", "EF", "DF", "BF", "7F", "AA", "55"};
  for (const char* write : {"mm 28 ", "mm 24 ", "mm 00 ", "mm 04 "}) {
    auto values = WrittenValues(station, write);
    values.erase(values.begin());  // the set-up's "00"
    EXPECT_THAT(values, ElementsAreArray(eightBits)) << write;
  }
  // Six bits wide, so the walking zeros are complements within 3F: 3F - 1 = 3E up to 3F - 20 = 1F.
  // The closing 0 belongs to the extra line's check, and no set-up value has to be dropped here.
  EXPECT_THAT(WrittenValues(station, "mm 31 "),
              ElementsAreArray({"1", "2", "4", "8", "10", "20", "3E", "3D", "3B", "37", "2F", "1F", "0"}));
  // The four commands skipped come before the first pair's set-up. The nine compared are three of
  // set-up and two patterns of three: write, examine, and the "." that ends the examine.
  const auto commands = station.CommandTexts();
  EXPECT_THAT(std::vector<std::string>(commands.begin() + 4, commands.begin() + 13),
              ElementsAreArray({"mm 29 ff", "mm af 00", "mm 28 00", "mm 28 1", "mm ae", ".", "mm 28 2", "mm ae", "."}));
  const auto fgSetup = std::find(commands.begin(), commands.end(), "mm 33 3f");
  ASSERT_NE(fgSetup, commands.end());
  EXPECT_THAT(std::vector<std::string>(fgSetup, fgSetup + 5),
              ElementsAreArray({"mm 33 3f", "mm a 0", "mm a 0", "mm 09 fc", "mm 08 03"}));
  const auto extra = std::find(commands.begin(), commands.end(), "mm 08 B");
  ASSERT_NE(extra, commands.end());
  EXPECT_EQ(*(extra - 3), "mm 31 1F");  // after the walking zero
  // Comparing up to the end of the list also proves that nothing is sent after the extra check.
  EXPECT_THAT(std::vector<std::string>(extra, commands.end()), ElementsAreArray({"mm 08 B", "mm 31 0", "mm 30", "."}));
}

// A fault of the pod: one command left unanswered, or silence from it on.
struct PodFault {
  enum Kind { None, NoAnswer, SilentFrom } kind = None;
  std::string command;
  int occurrence = 1;
};

// One row of the table: `ticked`, `board` and `pod` set up the run, the remaining fields are what
// it must produce. Rows are filled by position, so a change in the order of the fields changes the
// meaning of every row. The name is also the key for CaseNamed and the source of the test's name,
// so it must be unique.
struct FaultCase {
  const char* name;
  // H1 brings in the T/J and AD/H pairs, H2 the A/B, C/D and F/G pairs; a pair left out keeps its
  // "Unknow" status.
  Ticked ticked;
  sim::BoardFaults board;
  PodFault pod;
  // Walking patterns mark the two pins of the bit they walk; a failed alternating pattern marks
  // none and adds an "Error on" line to the log instead.
  std::set<int> marked;
  std::array<std::string, 5> status;
  std::string log;
  boardtest::RunEnd end;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase; without it a failing case would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// Turns a fault given as text and occurrence into the command number the simulated pod works with.
// A case without a pod fault returns first, since looking up its empty command would record a
// failure.
sim::PodConfig ConfigOf(const FaultCase& c) {
  sim::PodConfig config{.board = c.board};
  if (c.pod.kind == PodFault::None) return config;
  const int number = CommandNumber(c.ticked, c.pod.command, c.pod.occurrence);
  if (c.pod.kind == PodFault::NoAnswer) config.unanswered.push_back(number);
  if (c.pod.kind == PodFault::SilentFrom) config.silentFrom = number;
  return config;
}

// Runs case `c` on `clock`, by default one whose waits end at once when no
// answer can come.
void ExpectRun(const FaultCase& c, link::Clock* clock = nullptr) {
  Station station(ConfigOf(c), c.ticked);
  const boardtest::RunOutcome outcome = station.Run(clock != nullptr ? *clock : station.settled);
  EXPECT_EQ(outcome.end, c.end);
  EXPECT_EQ(station.view.marked, c.marked);
  EXPECT_EQ(station.view.status, c.status);
  EXPECT_EQ(station.view.log, c.log);
  // The verdict and the beeps are derived from the expected log, not from the status: a run cut
  // short can have "Error on" lines and a failed pair, yet it ends without the highlight line,
  // with no beeps and no verdict.
  const bool failed = c.end == boardtest::RunEnd::Finished && c.log.ends_with(kHighlighted);
  EXPECT_EQ(station.view.beeps, failed ? 3 : 0);
  // The outcome says what the log says.
  const boardtest::Verdict verdict = c.end != boardtest::RunEnd::Finished ? boardtest::Verdict::None
                                     : failed                             ? boardtest::Verdict::BoardFailed
                                                                          : boardtest::Verdict::BoardPassed;
  EXPECT_EQ(outcome.verdict, verdict);
  if (failed) {
    EXPECT_EQ(station.view.messages.back(),
              (testsupport::Message{"Board Failed", boardtest::Icon::Critical, boardtest::Title::Brenmoor}));
  }
  if (c.end == boardtest::RunEnd::ProgramEnded) {
    EXPECT_EQ(station.view.messages.back(),
              (testsupport::Message{"Connection Problem", boardtest::Icon::None, boardtest::Title::None}));
    // Being the last call proves that the view is not touched once the program has been told to
    // end.
    EXPECT_EQ(station.view.calls.back(), "EndProgram");
  }
}

const std::array<std::string, 5> Status(const std::string& tj, const std::string& adh, const std::string& ab,
                                        const std::string& cd, const std::string& fg) {
  return {tj, adh, ab, cd, fg};
}

// For an unanswered examine the occurrence picks the pattern: 1 to 8 walk a one, 9 to 16 a zero,
// 17 and 18 alternate. So the 13th is bit 4 of the second phase. A line stuck or cut high fails
// only the alternating pattern that drives it low, one "Error on" line: bit 3 is set in AA and
// clear in 55. Shorted neighbours differ in both patterns, so they log two. In the last case, 36
// counts the "." of A/B and C/D, 18 each, and 13 those of F/G up to its extra check.
const FaultCase kFaultCases[] = {
    {"T/J pattern 8 in phase 1 unanswered",
     {false, true, false},
     {},
     {PodFault::NoAnswer, "mm ae", 4},
     {6, 108},
     Status(kTJ + "Failed", kADH + "Okay", "PortA and PortB -> Unknow", "PortC and PortD -> Unknow",
            "PortF and PortG -> Unknow"),
     kConnected + kHighlighted,
     boardtest::RunEnd::Finished},
    {"AD/H bit 4 in phase 2 unanswered",
     {false, true, true},
     {},
     {PodFault::NoAnswer, "mm 6f", 13},
     {81, 91},
     Status(kTJ + "Okay", kADH + "Failed", kAB + "Okay", kCD + "Okay", kFG + "Okay"),
     kConnected + kHighlighted,
     boardtest::RunEnd::Finished},
    {"F/G bit 3 unanswered",
     {false, false, true},
     {},
     {PodFault::NoAnswer, "mm 30", 4},
     {16, 71},
     Status("PortT and PortJ -> Unknow", "PortAD and PortH -> Unknow", kAB + "Okay", kCD + "Okay", kFG + "Failed"),
     kConnected + kHighlighted,
     boardtest::RunEnd::Finished},
    {"A/B alternating pattern unanswered",
     {false, true, true},
     {},
     {PodFault::NoAnswer, "mm 01", 17},
     {},
     Status(kTJ + "Okay", kADH + "Okay", kAB + "Failed", kCD + "Okay", kFG + "Okay"),
     kConnected + "Error on PortA and PortB \r\n" + kHighlighted,
     boardtest::RunEnd::Finished},
    {"F/G extra line cut",
     {false, true, true},
     {.open = {{74, 0}}},
     {},
     {39, 74},
     Status(kTJ + "Okay", kADH + "Okay", kAB + "Okay", kCD + "Okay", kFG + "Failed"),
     kConnected + kHighlighted,
     boardtest::RunEnd::Finished},
    // A static fault fails the passes of the other bits: each marks the bit it walks.
    {"J line 3 stuck high",
     {false, true, true},
     {.stuck = {{108, 1}}},
     {},
     kAllTJPins,
     Status(kTJ + "Failed", kADH + "Okay", kAB + "Okay", kCD + "Okay", kFG + "Okay"),
     kConnected + "Error on PortJ and PortT \r\n" + kHighlighted,
     boardtest::RunEnd::Finished},
    {"AD line 4 cut, reading high",
     {false, true, true},
     {.open = {{81, 1}}},
     {},
     kAllADHPins,
     Status(kTJ + "Okay", kADH + "Failed", kAB + "Okay", kCD + "Okay", kFG + "Okay"),
     kConnected + "Error on PortAD and PortH \r\n" + kHighlighted,
     boardtest::RunEnd::Finished},
    {"A lines 2 and 3 shorted",
     {false, true, true},
     {.shorts = {{54, 55}}},
     {},
     {54, 55, 62, 63},
     Status(kTJ + "Okay", kADH + "Okay", kAB + "Failed", kCD + "Okay", kFG + "Okay"),
     kConnected + "Error on PortA and PortB \r\nError on PortA and PortB \r\n" + kHighlighted,
     boardtest::RunEnd::Finished},
    {"C and D lines shorted across bits",
     {false, false, true},
     {.shorts = {{20, 29}}},
     {},
     {20, 21, 28, 29},
     Status("PortT and PortJ -> Unknow", "PortAD and PortH -> Unknow", kAB + "Okay", kCD + "Failed", kFG + "Okay"),
     kConnected + "Error on PortC and PortD \r\nError on PortC and PortD \r\n" + kHighlighted,
     boardtest::RunEnd::Finished},
    {"pod silent after the AD/H set-up, H1 only",
     {false, true, false},
     {},
     {PodFault::SilentFrom, "mm 24 1"},
     kAllADHPins,
     Status(kTJ + "Okay", kADH + "Failed", "PortA and PortB -> Unknow", "PortC and PortD -> Unknow",
            "PortF and PortG -> Unknow"),
     kConnected + "Error on PortAD and PortH \r\nError on PortAD and PortH \r\n" + kHighlighted,
     boardtest::RunEnd::Finished},
    {"pod silent after the AD/H set-up, next set-up lost",
     {false, true, true},
     {},
     {PodFault::SilentFrom, "mm 24 1"},
     kAllADHPins,
     Status(kTJ + "Okay", kADH + "Failed", "PortA and PortB -> Unknow", "PortC and PortD -> Unknow",
            "PortF and PortG -> Unknow"),
     kConnected + "Error on PortAD and PortH \r\nError on PortAD and PortH \r\n",
     boardtest::RunEnd::ProgramEnded},
    {"pod silent at the F/G extra check",
     {false, false, true},
     {},
     {PodFault::SilentFrom, "mm 08 B"},
     {},
     Status("PortT and PortJ -> Unknow", "PortAD and PortH -> Unknow", kAB + "Okay", kCD + "Okay",
            "PortF and PortG -> Unknow"),
     kConnected,
     boardtest::RunEnd::ProgramEnded},
    {"F/G extra check's end unanswered",
     {false, false, true},
     {},
     {PodFault::NoAnswer, ".", 36 + 13},
     {},
     Status("PortT and PortJ -> Unknow", "PortAD and PortH -> Unknow", kAB + "Okay", kCD + "Okay",
            "PortF and PortG -> Unknow"),
     kConnected,
     boardtest::RunEnd::ProgramEnded},
};

// The table's case of that name.
const FaultCase& CaseNamed(std::string_view name) {
  // Comparing with a string_view compares the characters, not the pointers to them.
  const auto* found = std::ranges::find(kFaultCases, name, &FaultCase::name);
  if (found == std::end(kFaultCases)) throw std::invalid_argument("no case " + std::string(name));
  return *found;
}

class PortPairFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PortPairFaults, MarksStatusAndLogFollowTheRules) { ExpectRun(GetParam()); }

// GoogleTest accepts only letters, digits and underscores in these names, so "T/J pattern 8"
// becomes "T_J_pattern_8". Two case names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Board, PortPairFaults, ::testing::ValuesIn(kFaultCases), [](const auto& row) {
  std::string name;
  // The cast matters because isalnum is undefined for a negative char.
  for (const char c : std::string(row.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// The other runs use a clock that does not sit out a wait for an answer that cannot come; this one
// checks that a real timeout gives the same result.
TEST(PortPairs, MissingEchoInRealTime) {
  ExpectRun(CaseNamed("T/J pattern 8 in phase 1 unanswered"), &link::DefaultClock());
}

TEST(PortPairs, SilentPodAfterASetUpSendsNothingAfterTheLostSetUp) {
  const FaultCase& c = CaseNamed("pod silent after the AD/H set-up, next set-up lost");
  Station station(ConfigOf(c), c.ticked);
  station.Run(station.settled);
  EXPECT_EQ(station.CommandTexts().back(), "mm 02 ff");  // A/B's first set-up command, then nothing
  // The silence starts at the pair's first pattern, yet all 18 examines are sent: a missing answer
  // fails a check without stopping the pair.
  EXPECT_EQ(station.CountCommands("mm 6f"), 18);         // the silent pair ran to its end
}

TEST(PortPairs, FGExtraCheckAdvancesTheBarByOne) {
  Station station({.board = {.open = {{74, 0}}}}, {false, false, true});
  station.Run();
  // 18 + 18 + 13 = 49 with H2 alone. The cut on pin 74 makes the extra check fail, and it still
  // counts as one step.
  EXPECT_EQ(station.view.progress, 49);
  EXPECT_EQ(station.view.Count("SetProgress "), 1 + 49);
}

TEST(PortPairs, EachPairsStepsAreItsChecks) {
  const std::array<std::int16_t, 5> steps = {18, 18, 18, 18, 13};  // F/G: 12 patterns and the extra line
  ASSERT_EQ(boardtest::PortPairs().size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(boardtest::ProgressSteps(boardtest::PortPairs()[i]), steps[i]) << i;
  }
}

// An echo is the address as four upper-case hex digits, a space and the value, although the
// command itself is sent as "mm ae".
TEST(PortPairs, TableEchoesAreThoseOfTheExamineAddresses) {
  const char* echoes[] = {"00AE ", "006F ", "0001 ", "0005 ", "0030 "};
  for (std::size_t i = 0; i < boardtest::PortPairs().size(); ++i) {
    EXPECT_EQ(link::cmd::ExamineEcho(boardtest::PortPairs()[i].examineAddress, 0x12), std::string(echoes[i]) + "12");
  }
}

}  // namespace
}  // namespace brenmoor
