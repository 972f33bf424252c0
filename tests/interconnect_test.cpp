// The interconnect step through the real run on the simulated pod: what it
// finds, marks, says and diagnoses for each kind of fault, the guarantee of
// its codes over the whole of its model, and that a run without it sends
// what it always sent.
#include "boardtest/interconnect.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnosis/diagnosis.h"
#include "diagnosis/interconnect_diagnosis.h"
#include "support/settled_clock.h"
#include "support/station.h"

namespace brenmoor {
namespace {

using boardtest::InterconnectWires;
using diagnosis::Fault;
using diagnosis::FaultKind;
using diagnosis::StepFault;
using sim::ShortResolution;
using testsupport::Station;

constexpr std::string_view kStepError = "Error on Interconnect: ";
// After the five pairs: no set-up, 31 writes (a port only where its byte
// changes) and an examine and its end for each input port in 8 patterns.
constexpr int kStepCommands = 31 + boardtest::kInterconnectPatterns * 2 * 5;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A whole run of every option, the demo loaded from the committed file.
std::string WholeRunStream(const sim::BoardFaults& faults) {
  Station station({.board = faults}, {true, true, true});
  station.WriteDemoFile(ReadFile(FIRMWARE_S19));
  station.Run();
  return station.Received();
}

// The streams were recorded from runs made before the step existed.
TEST(InterconnectOff, AWholeRunSendsByteForByteWhatItAlwaysSent) {
  struct Case {
    const char* file;
    sim::BoardFaults faults;
  } cases[] = {
      {"run-stream-good-board.txt", {}},
      {"run-stream-shorted-board.txt", {.shorts = {{54, 55}}}},
  };
  for (const Case& c : cases) {
    const std::string recorded = ReadFile(std::string(TEST_DATA) + "/" + c.file);
    const std::string sent = WholeRunStream(c.faults);
    ASSERT_GT(recorded.size(), 1000u) << c.file << " holds a whole run";
    EXPECT_EQ(sent, recorded) << c.file << ": with the step off the run must send exactly what it sent before";
  }
}

// A run whose waits that nothing can end are over at once.
boardtest::RunOutcome SettledRun(Station& station) {
  testsupport::SettledClock clock(station.pod, station.line);
  return station.Run(clock);
}

std::vector<std::string> CommandsOf(bool interconnect, testsupport::Ticked ticked = {false, true, true}) {
  Station station({}, ticked);
  station.interconnect = interconnect;
  station.Run();
  return station.CommandTexts();
}

std::vector<std::string> Slice(const std::vector<std::string>& commands, std::size_t from, std::size_t count) {
  return {commands.begin() + static_cast<std::ptrdiff_t>(from),
          commands.begin() + static_cast<std::ptrdiff_t>(std::min(commands.size(), from + count))};
}

// With the step on the pairs send what they send without it, and the step
// comes after them. The pairs that ran left their directions set; a port
// is written where its byte changes.
TEST(InterconnectOn, ThePairsCommandsComeFirstAndUnchanged) {
  const auto off = CommandsOf(false);
  const auto on = CommandsOf(true);
  ASSERT_EQ(on.size(), off.size() + kStepCommands) << "the step adds 8 patterns' writes and examines";
  EXPECT_TRUE(std::equal(off.begin(), off.end(), on.begin())) << "the pairs' commands must not change";
  // The first pattern: bit 0 of the codes of J, H, C, G and port E line 3,
  // then A's typed into the examine of its own address, which shows port B,
  // then the other input ports examined. The second writes J, H and C
  // alone: A's byte stays, and port B is examined as the others are.
  EXPECT_EQ(Slice(on, off.size(), 9), (std::vector<std::string>{"mm 28 96", "mm 24 E", "mm 4 E9", "mm 31 38", "mm 8 B",
                                                                "mm 0", "59", ".", "mm ae"}));
  EXPECT_EQ(Slice(on, off.size() + 16, 5), (std::vector<std::string>{"mm 28 C9", "mm 24 95", "mm 4 55", "mm 1", "."}));
}

// A pair that did not run has the step make its set-up, as the pair's own
// but for its data register.
TEST(InterconnectOn, SetsUpThePairsThatDidNotRun) {
  const auto off = CommandsOf(false, {false, false, true});
  const auto on = CommandsOf(true, {false, false, true});
  ASSERT_GT(on.size(), off.size() + 3);
  EXPECT_EQ(Slice(on, off.size(), 4), (std::vector<std::string>{"mm 29 ff", "mm af 00", "mm 25 ff", "mm 28 96"}));
}

// The command number of the `occurrence`-th `text` in a good run with the step on.
int CommandNumber(const std::string& text, int occurrence, testsupport::Ticked ticked = {false, true, true}) {
  const auto commands = CommandsOf(true, ticked);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == text && --occurrence == 0) return static_cast<int>(i + 1);
  }
  throw std::invalid_argument("no " + text);
}

std::set<int> AllWirePins() {
  std::set<int> pins;
  for (const auto& wire : InterconnectWires()) pins.insert({wire.pins.first, wire.pins.second});
  return pins;
}

struct StepCase {
  const char* name;
  sim::PodConfig config;
  std::string status;  // the sixth line after the run
  std::set<int> marked;
  std::vector<std::string> logged;  // the step's log lines, without their "Error on Interconnect: "
  std::vector<std::string> diagnosis;
  boardtest::RunEnd end = boardtest::RunEnd::Finished;
  testsupport::Ticked ticked = {false, true, true};
};

const std::string kJ0 = "PortT and PortJ line 0 (pins 3-105)";
const std::string kA0 = "PortA and PortB line 0 (pins 52-60)";

std::vector<StepCase> StepCases() {
  const int midStep = static_cast<int>(CommandsOf(false).size()) + 40;
  const testsupport::Ticked onlyH2 = {false, false, true};
  return {
      {"a good board", {}, "Interconnect-> Okay", {}, {}, {}},
      {"J0 and A0 shorted, the lower winning: the pairs miss it",
       {.board = {.shorts = {{105, 52}}}},
       "Interconnect-> Failed",
       {3, 52, 60, 105},
       {kJ0 + " reads wrong", kA0 + " reads wrong"},
       {"Interconnect: PortT and PortJ line 0 and PortA and PortB line 0 shorted (pins 3-52 / 105-60)"}},
      {"J0 and A0 shorted, the higher winning",
       {.board = {.shorts = {{105, 52, ShortResolution::HigherWins}}}},
       "Interconnect-> Failed",
       {3, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 105},
       {kJ0 + " reads wrong", kA0 + " reads wrong"},
       {"Interconnect: PortT and PortJ line 0 and PortA and PortB line 0 shorted, the higher level winning (pins 3-52 "
        "/ "
        "105-60)"}},
      {"J0 and A0 shorted, J's driver winning",
       {.board = {.shorts = {{105, 52, ShortResolution::FirstWins}}}},
       "Interconnect-> Failed",
       {3, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 105},
       {kJ0 + " reads right, but another wire reads its code", kA0 + " reads wrong"},
       {"Interconnect: PortA and PortB line 0 shorted to PortT and PortJ line 0, whose driver wins (pins 52 / 60 to 3 "
        "/ "
        "105)"}},
      {"J0 and A0 shorted, A's driver winning: the pairs miss it",
       {.board = {.shorts = {{52, 105, ShortResolution::FirstWins}}}},
       "Interconnect-> Failed",
       {3, 52, 60, 105},
       {kJ0 + " reads wrong", kA0 + " reads right, but another wire reads its code"},
       {"Interconnect: PortT and PortJ line 0 shorted to PortA and PortB line 0, whose driver wins (pins 3 / 105 to 52 "
        "/ "
        "60)"}},
      {"C line 0 stuck low: the pairs cannot tell it from shorts",
       {.board = {.stuck = {{20, 0}}}},
       "Interconnect-> Failed",
       {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35},
       {"PortC and PortD line 0 (pins 20-28) reads wrong"},
       {"Interconnect: PortC and PortD line 0 stuck low or open (pins 20 / 28, either end)"}},
      {"B line 2 cut, reading high",
       {.board = {.open = {{62, 1}}}},
       "Interconnect-> Failed",
       {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67},
       {"PortA and PortB line 2 (pins 54-62) reads wrong"},
       {"Interconnect: PortA and PortB line 2 stuck high or open (pins 54 / 62, either end)"}},
      {"the extra line stuck high",
       {.board = {.stuck = {{39, 1}}}},
       "Interconnect-> Failed",
       {11, 12, 13, 16, 17, 18, 39, 68, 69, 70, 71, 72, 73, 74},
       {"PortF and PortG extra line (pins 39-74) reads wrong"},
       {"Interconnect: PortF and PortG extra line stuck high or open (pins 39 / 74, either end)"}},
      {"two shorts at once",
       {.board = {.shorts = {{105, 52}, {20, 88}}}},
       "Interconnect-> Failed",
       {3, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 52, 60, 76, 88, 105},
       {kJ0 + " reads wrong", "PortAD and PortH line 1 (pins 76-88) reads wrong", kA0 + " reads wrong",
        "PortC and PortD line 0 (pins 20-28) reads wrong"},
       {}},
      {"the pod silent in the middle of the step",
       {.silentFrom = midStep},
       "Interconnect-> Failed",
       AllWirePins(),
       {},
       {}},
      {"the pod silent from the examine that port A's byte is typed into",
       {.silentFrom = CommandNumber("mm 0", 1)},
       "Interconnect-> Failed",
       AllWirePins(),
       {},
       {}},
      {"the pod hanging up in the middle of the step",
       {.hangupAt = midStep},
       "Interconnect-> Failed",
       AllWirePins(),
       {},
       {}},
      {"the pod silent at the step's set-up of a pair that did not run",
       {.silentFrom = CommandNumber("mm 29 ff", 1, onlyH2)},
       "Interconnect -> Unknow",
       {},
       {},
       {},
       boardtest::RunEnd::ProgramEnded,
       onlyH2},
  };
}

std::vector<std::string> StepLogLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = log.find(kStepError); at != std::string::npos; at = log.find(kStepError, at + 1)) {
    const std::size_t from = at + kStepError.size();
    lines.push_back(log.substr(from, log.find("\r\n", from) - from));
  }
  return lines;
}

TEST(InterconnectOn, EachFaultGivesItsStatusMarksLogAndDiagnosis) {
  for (const StepCase& c : StepCases()) {
    Station station(c.config, c.ticked);
    station.interconnect = true;
    // Once the pod is gone its waits pass 40 times faster.
    testsupport::FaultClock fastAfterFault([&station] { return station.pod.FaultBegun(); }, 40);
    const bool podFails = c.config.silentFrom != 0 || c.config.hangupAt != 0;
    const auto outcome = podFails ? station.Run(fastAfterFault) : SettledRun(station);
    EXPECT_EQ(outcome.end, c.end) << c.name;
    EXPECT_EQ(station.view.stepStatus, c.status) << c.name;
    EXPECT_EQ(station.view.marked, c.marked) << c.name << ": both pins of each wire at fault, and no other";
    const bool failed = c.status.ends_with("Failed");
    EXPECT_EQ(outcome.verdict, c.end != boardtest::RunEnd::Finished ? boardtest::Verdict::None
                               : failed                             ? boardtest::Verdict::BoardFailed
                                                                    : boardtest::Verdict::BoardPassed)
        << c.name << ": the step's failure fails the board";
    if (c.config.silentFrom == 0 && c.config.hangupAt == 0) {
      EXPECT_EQ(StepLogLines(station.view.log), c.logged) << c.name << "; the log:\n" << station.view.log;
    }
    if (!c.diagnosis.empty()) {
      EXPECT_EQ(diagnosis::FailedPairLines(diagnosis::Diagnosed(outcome)), c.diagnosis) << c.name;
    }
    ASSERT_TRUE(outcome.interconnect) << c.name;
    const auto found = diagnosis::DiagnoseInterconnect(*outcome.interconnect);
    if (c.config.silentFrom != 0 || c.config.hangupAt != 0) {
      EXPECT_EQ(found.finding, diagnosis::Finding::Unknown) << c.name << ": " << diagnosis::Describe(found);
    }
    if (std::string(c.name) == "two shorts at once") {
      EXPECT_EQ(found.finding, diagnosis::Finding::Outside) << diagnosis::Describe(found);
    }
  }
}

// A byte is typed into an examine only once the pod shows it: into a pod
// that is silent it would be a command of its own.
TEST(InterconnectOn, TypesPortAByteOnlyIntoAShownExamine) {
  const int examine = CommandNumber("mm 0", 1);
  Station station({.silentFrom = examine}, {false, true, true});
  station.interconnect = true;
  testsupport::FaultClock fastAfterFault([&station] { return station.pod.FaultBegun(); }, 40);
  station.Run(fastAfterFault);
  const auto commands = station.CommandTexts();
  ASSERT_GT(commands.size(), static_cast<std::size_t>(examine + 1));
  EXPECT_EQ(commands[static_cast<std::size_t>(examine) - 1], "mm 0");
  EXPECT_EQ(commands[static_cast<std::size_t>(examine)], ".") << "no byte typed while the examine did not show";
}

// What the pairs alone make of the faults the step names: a short across
// pairs that they pass, and a stuck line they cannot tell from shorts.
TEST(InterconnectOff, ThePairsMissOrCannotNameWhatTheStepNames) {
  Station shorted({.board = {.shorts = {{105, 52}}}}, {false, true, true});
  EXPECT_EQ(SettledRun(shorted).verdict, boardtest::Verdict::BoardPassed) << "the five pairs let J0-A0 pass";
  Station stuck({.board = {.stuck = {{20, 0}}}}, {false, true, true});
  const auto lines = diagnosis::FailedPairLines(diagnosis::Diagnosed(SettledRun(stuck)));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("that the checks cannot tell apart"), std::string::npos) << lines[0];
}

// The reads a fault of the model makes, pattern by pattern, as the step's
// outcome holds them.
boardtest::InterconnectOutcome ReadsWith(const std::vector<std::uint16_t>& words) {
  boardtest::InterconnectOutcome found;
  found.finished = true;
  for (int pattern = 0; pattern < boardtest::kInterconnectPatterns; ++pattern) {
    std::vector<boardtest::PortRead> reads(boardtest::PortPairs().size());
    for (std::size_t w = 0; w < words.size(); ++w) {
      const auto& wire = InterconnectWires()[w];
      auto& read = reads[static_cast<std::size_t>(boardtest::StatusLine(*wire.pair) - 1)];
      read.read = static_cast<std::uint8_t>(read.read.value_or(0) | (((words[w] >> pattern) & 1) << wire.bit));
    }
    found.patterns.push_back(reads);
  }
  return found;
}

// Every single fault of the step's model, with the words it makes the wires read.
std::vector<std::pair<Fault, std::vector<std::uint16_t>>> ModelFaults() {
  std::vector<std::uint16_t> good;
  for (const auto& wire : InterconnectWires()) good.push_back(boardtest::GoodWord(wire));
  std::vector<std::pair<Fault, std::vector<std::uint16_t>>> faults;
  const std::size_t n = good.size();
  for (std::size_t a = 0; a < n; ++a) {
    for (const int level : {0, 1}) {
      auto words = good;
      words[a] = level != 0 ? static_cast<std::uint16_t>((1U << boardtest::kInterconnectPatterns) - 1) : 0;
      faults.push_back({StepFault(FaultKind::Stuck, a, std::nullopt, level), words});
    }
    for (std::size_t b = 0; b < n; ++b) {
      if (b == a) continue;
      auto won = good;
      won[b] = good[a];
      faults.push_back({StepFault(FaultKind::ShortedWinning, a, b), won});
      if (b < a) continue;
      auto low = good;
      low[a] = low[b] = good[a] & good[b];
      faults.push_back({StepFault(FaultKind::Shorted, a, b), low});
      auto high = good;
      high[a] = high[b] = good[a] | good[b];
      faults.push_back({StepFault(FaultKind::ShortedHigh, a, b), high});
    }
  }
  return faults;
}

// The codes' guarantee over the whole model: each single fault read wrong on
// some wire, and named exactly from what the wires read.
TEST(InterconnectCodes, NameEverySingleFaultOfTheModelExactly) {
  ASSERT_EQ(InterconnectWires().size(), 39u);
  std::set<int> codes;
  for (const auto& wire : InterconnectWires()) codes.insert(wire.code);
  EXPECT_EQ(codes.size(), 39u) << "each wire a code of its own";
  const auto faults = ModelFaults();
  EXPECT_EQ(faults.size(), 39u * 2 + 39u * 38 + 39u * 38);
  int named = 0;
  for (const auto& [fault, words] : faults) {
    EXPECT_TRUE(diagnosis::IsShaped(fault) && diagnosis::ShapeOf(fault.kind).namedByStep)
        << diagnosis::Describe(fault) << ": not a fault of the table's rows that the step names";
    const auto found = diagnosis::DiagnoseInterconnect(ReadsWith(words));
    ASSERT_EQ(found.finding, diagnosis::Finding::OneFault) << diagnosis::Describe(fault) << " not seen or not named";
    EXPECT_EQ(found.faults.front(), fault)
        << diagnosis::Describe(fault) << " named as " << diagnosis::Describe(found.faults.front());
    named += found.faults.front() == fault;
  }
  EXPECT_EQ(named, static_cast<int>(faults.size()));
}

// brenmoor-console's run with `arguments` on a pod that never answers (it
// ends in seconds, its status lines set first), the system's settings file
// holding `conf` (none when empty): whether it was to take the step, by its
// sixth status line.
bool ConsoleTookTheStep(const QStringList& arguments, const QByteArray& conf) {
  QTemporaryDir root;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_DIRS", root.filePath("config"));
  environment.insert("XDG_DATA_HOME", root.filePath("data"));
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  if (!conf.isEmpty()) {
    QDir(root.path()).mkpath("config/brenmoor");
    QFile file(root.filePath("config/brenmoor/brenmoor.conf"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(conf);
  }
  QProcess console;
  console.setProcessEnvironment(environment);
  console.setProcessChannelMode(QProcess::MergedChannels);
  console.start(CONSOLE, QStringList{"--records", "none", "--silent-from=1"} + arguments);
  EXPECT_TRUE(console.waitForFinished(60000));
  const std::string out = console.readAll().toStdString();
  EXPECT_NE(out.find("[status 5] PortF and PortG -> Unknow"), std::string::npos) << out;
  return out.find("[status 6] Interconnect -> Unknow") != std::string::npos;
}

TEST(InterconnectSwitch, TheSystemSettingOrTheOptionTurnsItOn) {
  struct Case {
    const char* name;
    QStringList arguments;
    QByteArray conf;
    bool on;
  } cases[] = {
      {"neither", {}, {}, false},
      {"a settings file without it", {}, "[Records]\nFolder=\n", false},
      {"the setting true", {}, "[Test]\nInterconnect=true\n", true},
      {"the setting false", {}, "[Test]\nInterconnect=false\n", false},
      {"the option", {"--interconnect"}, {}, true},
      {"the option over the setting false", {"--interconnect"}, "[Test]\nInterconnect=false\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleTookTheStep(c.arguments, c.conf), c.on) << c.name;
}

}  // namespace
}  // namespace brenmoor

namespace brenmoor {
namespace {

// What the model's guarantees ask of the codes, over every two of them: no
// code is all zeros or all ones, none covers another, and the AND and OR of
// two are neither a code nor either level throughout, but where the two are
// complements: the pairs whose two wires, both stuck at one level, read as
// the short between them.
TEST(InterconnectCodes, NoneCoversAnotherAndOnlyComplementsMeetAtALevel) {
  constexpr unsigned kAll = (1U << boardtest::kInterconnectPatterns) - 1;
  std::set<unsigned> codes;
  for (const auto& wire : InterconnectWires()) codes.insert(wire.code);
  int complements = 0;
  for (const unsigned a : codes) {
    EXPECT_TRUE(a != 0 && a != kAll) << a;
    for (const unsigned b : codes) {
      if (b <= a) continue;
      EXPECT_NE(a & b, a) << a << " covers " << b;
      EXPECT_NE(a & b, b) << b << " covers " << a;
      EXPECT_FALSE(codes.contains(a & b)) << a << " AND " << b << " is a code";
      EXPECT_FALSE(codes.contains(a | b)) << a << " OR " << b << " is a code";
      const bool complementary = (a ^ b) == kAll;
      complements += complementary;
      EXPECT_EQ((a & b) == 0, complementary) << a << " AND " << b;
      EXPECT_EQ((a | b) == kAll, complementary) << a << " OR " << b;
    }
  }
  EXPECT_EQ(complements, 18) << "the pairs of codes whose two stuck wires read as their short";
}

}  // namespace
}  // namespace brenmoor
