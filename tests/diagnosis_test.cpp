// The diagnosis of failed pairs: the simulated board's faults, each through
// the real run on the simulated pod, and what the diagnosis makes of them.
#include "diagnosis/diagnosis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

#include "records/record.h"
#include "support/fault_space.h"
#include "support/settled_clock.h"
#include "support/station.h"

namespace brenmoor {
namespace {

using boardtest::CheckKind;
using diagnosis::Finding;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::RunOn;

const diagnosis::PairDiagnosis& Of(const std::vector<diagnosis::PairDiagnosis>& all, std::string_view pair) {
  const auto found = std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.pair->name == pair; });
  if (found == all.end()) throw std::invalid_argument("no diagnosis of " + std::string(pair));
  return *found;
}

const boardtest::PairOutcome& PairOf(const boardtest::RunOutcome& outcome, std::string_view pair) {
  const auto found =
      std::find_if(outcome.pairs.begin(), outcome.pairs.end(), [&](const auto& p) { return p.name == pair; });
  if (found == outcome.pairs.end()) throw std::invalid_argument("no pair " + std::string(pair));
  return *found;
}

// The walking checks of a pair that failed, as "1:3" (walking one of bit 3)
// and "0:5" (walking zero of bit 5).
std::vector<std::string> FailedWalks(const boardtest::PairOutcome& pair) {
  std::vector<std::string> failed;
  for (const auto& check : pair.checks) {
    if (check.echoed || (check.kind != CheckKind::WalkingOne && check.kind != CheckKind::WalkingZero)) continue;
    failed.push_back((check.kind == CheckKind::WalkingOne ? "1:" : "0:") + std::to_string(check.bit));
  }
  return failed;
}

TEST(Diagnosis, TwoShortedLinesAreNamedWithBothPinsOfEach) {
  const auto outcome = RunOn({.shorts = {{54, 55}}});
  // The lower level wins: the walking ones and zeros of the two bits fail, and no other walk.
  const auto& ab = PairOf(outcome, "A/B");
  EXPECT_THAT(FailedWalks(ab), ElementsAre("1:2", "1:3", "0:2", "0:3"));
  EXPECT_EQ(ab.checks[2].read, 0x00);   // walking one of bit 2: both lines low
  EXPECT_EQ(ab.checks[10].read, 0xF3);  // walking zero of bit 2
  EXPECT_EQ(ab.checks[16].read, 0xA2);  // $AA: bit 3's one lost to bit 2's zero
  EXPECT_EQ(ab.checks[0].read, 0x01);   // a check that passed read what it should
  EXPECT_THAT(diagnosis::FailedPairLines(diagnosis::Diagnosed(outcome)),
              ElementsAre("PortA and PortB: lines 2 and 3 shorted (pins 54-55 / 62-63)"));
}

TEST(Diagnosis, AStuckLineFailsItsOwnWalkAndEveryOtherOfTheOtherPhase) {
  struct Case {
    sim::BoardFaults faults;
    std::vector<std::string> failed;
    std::string printed;
  } cases[] = {
      {{.stuck = {{105, 0}}},
       {"1:0", "0:1", "0:2", "0:3", "0:4", "0:5", "0:6", "0:7"},
       "PortT and PortJ: line 0 stuck low or open (pins 3 / 105, either end)"},
      {{.stuck = {{108, 1}}},
       {"1:0", "1:1", "1:2", "1:4", "1:5", "1:6", "1:7", "0:3"},
       "PortT and PortJ: line 3 stuck high or open (pins 6 / 108, either end)"},
      // A cut wire reads its level like a stuck line; after T/J, so does a
      // short to a line of J that T/J's test left high, where the higher wins.
      {{.open = {{81, 1}}},
       {"1:0", "1:1", "1:2", "1:3", "1:5", "1:6", "1:7", "0:4"},
       "PortAD and PortH: one of 5 faults that the checks cannot tell apart, most likely first: line 4 stuck high or "
       "open (pins 81 / 91, either end); line 4 shorted to PortT and PortJ line 0, which that pair's test left high "
       "(pins 81 / 91 to 3 / 105); line 4 shorted to PortT and PortJ line 2, which that pair's test left high (pins 81 "
       "/ 91 to 5 / 107); or 2 more"},
  };
  for (const Case& c : cases) {
    const auto outcome = RunOn(c.faults);
    const auto& failedPair = outcome.pairs[c.printed.starts_with("PortT") ? 0 : 1];
    EXPECT_EQ(FailedWalks(failedPair), c.failed) << c.printed;
    EXPECT_THAT(diagnosis::FailedPairLines(diagnosis::Diagnosed(outcome)), ElementsAre(c.printed));
  }
}

TEST(Diagnosis, FaultsThatReadAlikeAreListedMostLikelyFirst) {
  // Port B line 2 stuck low reads as a short to a line that T/J or AD/H left low.
  const auto diagnoses = diagnosis::Diagnose(RunOn({.stuck = {{62, 0}}}));
  const auto& ab = Of(diagnoses, "A/B");
  ASSERT_EQ(ab.finding, Finding::Several) << diagnosis::Describe(ab);
  EXPECT_EQ(ab.faults.size(), 1U + 8U);  // lines 1, 3, 5 and 7 of J and of H hold $55's zeros
  EXPECT_EQ(diagnosis::Describe(ab.faults.front()), "line 2 stuck low or open (pins 54 / 62, either end)");
  EXPECT_TRUE(std::all_of(ab.faults.begin() + 1, ab.faults.end(),
                          [](const auto& f) { return f.kind == diagnosis::FaultKind::ShortedAcross; }));
  EXPECT_EQ(Of(diagnoses, "T/J").finding, Finding::NoFault);
}

TEST(Diagnosis, ShortAcrossPairsShowsOnTheLaterPair) {
  // J line 1 is left low after T/J's test: C/D's line 4 reads low from then on.
  const auto diagnoses = diagnosis::Diagnose(RunOn({.shorts = {{106, 24}}}));
  EXPECT_EQ(Of(diagnoses, "T/J").finding, Finding::NoFault);
  const auto& cd = Of(diagnoses, "C/D");
  ASSERT_EQ(cd.finding, Finding::Several);
  const auto& pairs = boardtest::PortPairs();
  const diagnosis::Fault across{"C/D",
                                diagnosis::FaultKind::ShortedAcross,
                                {diagnosis::LineOf(pairs[3], 4), diagnosis::LineOf(pairs[0], 1)},
                                std::nullopt};
  EXPECT_NE(std::find(cd.faults.begin(), cd.faults.end(), across), cd.faults.end()) << diagnosis::Describe(cd);
  EXPECT_THAT(diagnosis::Describe(across),
              ::testing::HasSubstr("line 4 shorted to PortT and PortJ line 1, which that pair's test left low"));
}

// Each way a short settles, named by the pairs' own checks: within a pair
// exactly, across pairs among the faults that read alike, and not at all
// where the later pair's own driver wins (the interconnect step's to see).
TEST(Diagnosis, EachWayAShortSettlesIsNamedByThePairs) {
  using sim::ShortResolution;
  const auto& pairs = boardtest::PortPairs();
  const auto fault = [](const boardtest::PortPair& on, diagnosis::FaultKind kind, diagnosis::FaultLine a,
                        diagnosis::FaultLine b) {
    return diagnosis::Fault{std::string(on.name), kind, {a, b}, {}};
  };
  const auto ab = [&](int line) { return diagnosis::LineOf(pairs[2], line); };
  // C/D's line 4 (pins 24 / 32) and J's line 0 (pins 105 / 3), which T/J's test leaves high.
  const auto acrossHigh = fault(pairs[3], diagnosis::FaultKind::ShortedAcrossHigh, diagnosis::LineOf(pairs[3], 4),
                                diagnosis::LineOf(pairs[0], 0));
  struct Case {
    const char* what;
    sim::ShortedPins shorted;
    std::string pair;
    Finding finding;
    std::optional<diagnosis::Fault> truth;
    std::string said;  // the truth in words
  } cases[] = {
      {"lower wins",
       {54, 55},
       "A/B",
       Finding::OneFault,
       fault(pairs[2], diagnosis::FaultKind::Shorted, ab(2), ab(3)),
       "lines 2 and 3 shorted (pins 54-55 / 62-63)"},
      {"higher wins",
       {54, 55, ShortResolution::HigherWins},
       "A/B",
       Finding::OneFault,
       fault(pairs[2], diagnosis::FaultKind::ShortedHigh, ab(2), ab(3)),
       "lines 2 and 3 shorted, the higher level winning (pins 54-55 / 62-63)"},
      {"line 2's driver wins",
       {54, 55, ShortResolution::FirstWins},
       "A/B",
       Finding::OneFault,
       fault(pairs[2], diagnosis::FaultKind::ShortedWinning, ab(2), ab(3)),
       "line 3 shorted to line 2, whose driver wins (pins 55 / 63 to 54 / 62)"},
      {"line 3's driver wins",
       {55, 54, ShortResolution::FirstWins},
       "A/B",
       Finding::OneFault,
       fault(pairs[2], diagnosis::FaultKind::ShortedWinning, ab(3), ab(2)),
       "line 2 shorted to line 3, whose driver wins (pins 54 / 62 to 55 / 63)"},
      {"across, higher wins",
       {24, 105, ShortResolution::HigherWins},
       "C/D",
       Finding::Several,
       acrossHigh,
       "line 4 shorted to PortT and PortJ line 0, which that pair's test left high (pins 24 / 32 to 3 / 105)"},
      {"across, J's driver wins",
       {105, 24, ShortResolution::FirstWins},
       "C/D",
       Finding::Several,
       acrossHigh,
       "line 4 shorted to PortT and PortJ line 0, which that pair's test left high (pins 24 / 32 to 3 / 105)"},
      {"across, C's driver wins", {24, 105, ShortResolution::FirstWins}, "C/D", Finding::NoFault, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto diagnoses = diagnosis::Diagnose(RunOn({.shorts = {c.shorted}}));
    const auto& found = Of(diagnoses, c.pair);
    EXPECT_EQ(found.finding, c.finding) << c.what << ": " << diagnosis::Describe(found);
    for (const auto& other : diagnoses) {
      if (other.pair->name == c.pair) continue;
      EXPECT_EQ(other.finding, Finding::NoFault) << c.what << ": " << other.pair->name;
    }
    if (!c.truth) continue;
    EXPECT_NE(std::find(found.faults.begin(), found.faults.end(), *c.truth), found.faults.end())
        << c.what << ": " << diagnosis::Describe(found);
    EXPECT_EQ(diagnosis::Describe(*c.truth), c.said) << c.what;
  }
}

// Every single fault the simulator can take, in pieces that ctest runs side
// by side.
constexpr int kShards = 12;

class EverySingleFault : public ::testing::TestWithParam<int> {};

TEST_P(EverySingleFault, IsDiagnosedExactlyOrAmongOthersNeverWrongly) {
  const auto all = testsupport::SingleFaults();
  std::vector<testsupport::BoardFault> mine;
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size(); i += kShards) mine.push_back(all[i]);
  const auto tally = testsupport::JudgeAll(mine, testsupport::RunAll(mine, 6));
  tally.Print(stdout, "Single faults, piece " + std::to_string(GetParam() + 1) + " of " + std::to_string(kShards));
  EXPECT_EQ(tally.Total(), static_cast<int>(mine.size()));
  EXPECT_THAT(tally.Wrongs(), IsEmpty());
  EXPECT_GT(tally.Count(testsupport::Judgement::Exact), 0);
}

INSTANTIATE_TEST_SUITE_P(Pieces, EverySingleFault, ::testing::Range(0, kShards));

class DoubleFaults : public ::testing::TestWithParam<int> {};

TEST_P(DoubleFaults, AreMoreThanOneFaultOrEachPairRightNeverAWrongSingleOne) {
  constexpr int kDrawn = 200;
  const auto all = testsupport::DoubleFaults(kDrawn);
  std::vector<testsupport::BoardFault> mine;
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size(); i += 2) mine.push_back(all[i]);
  const auto tally = testsupport::JudgeAll(mine, testsupport::RunAll(mine, 6));
  tally.Print(stdout, "Double faults, half " + std::to_string(GetParam() + 1) + " of 2");
  EXPECT_THAT(tally.Wrongs(), IsEmpty());
  EXPECT_GT(tally.Count(testsupport::Judgement::Several), 0);
}

INSTANTIATE_TEST_SUITE_P(Halves, DoubleFaults, ::testing::Range(0, 2));

// With the interconnect step, every single fault (each short settling in
// each of its three ways) is seen, and named exactly; the pairs' own
// diagnosis of the same runs names it exactly or among others, never wrongly.
class EverySingleFaultWithTheStep : public ::testing::TestWithParam<int> {};

TEST_P(EverySingleFaultWithTheStep, IsSeenAndNamedExactly) {
  const auto all = testsupport::SingleFaults(true);
  std::vector<testsupport::BoardFault> mine;
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size(); i += kShards) mine.push_back(all[i]);
  const auto outcomes = testsupport::RunAll(mine, 6, true);
  const auto tally = testsupport::JudgeAll(mine, outcomes, true);
  // The pairs are tested before the step, and alike with it or without.
  const auto pairs = testsupport::JudgeAll(mine, outcomes);
  testsupport::PrintSpaceHeader(stdout);
  testsupport::PrintSpaceRow(stdout, "piece " + std::to_string(GetParam() + 1), tally);
  testsupport::PrintSpaceRow(stdout, "piece " + std::to_string(GetParam() + 1) + ", the pairs'", pairs);
  EXPECT_EQ(tally.Total(), static_cast<int>(mine.size()));
  EXPECT_EQ(tally.Count(testsupport::Judgement::Unseen), 0) << "a single fault the step does not see";
  EXPECT_EQ(tally.Count(testsupport::Judgement::Exact), tally.Total()) << "a single fault the step does not name";
  EXPECT_THAT(tally.Wrongs(), IsEmpty());
  EXPECT_THAT(pairs.Wrongs(), IsEmpty())
      << "the pairs' own diagnosis wrong on a short that settles high, or by a driver";
}

INSTANTIATE_TEST_SUITE_P(Pieces, EverySingleFaultWithTheStep, ::testing::Range(0, kShards));

// Double faults with the step: each seen, and never named as a fault the
// board has not (two that read, wire for wire, as one are named as that one).
class DoubleFaultsWithTheStep : public ::testing::TestWithParam<int> {};

TEST_P(DoubleFaultsWithTheStep, AreSeenAndNeverNamedWrongly) {
  constexpr int kDrawn = 400;
  const auto all = testsupport::DoubleFaults(kDrawn, true);
  std::vector<testsupport::BoardFault> mine;
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size(); i += 2) mine.push_back(all[i]);
  const auto outcomes = testsupport::RunAll(mine, 6, true);
  const auto tally = testsupport::JudgeAll(mine, outcomes, true);
  const auto pairs = testsupport::JudgeAll(mine, outcomes);
  testsupport::PrintSpaceHeader(stdout);
  testsupport::PrintSpaceRow(stdout, "half " + std::to_string(GetParam() + 1), tally);
  testsupport::PrintSpaceRow(stdout, "half " + std::to_string(GetParam() + 1) + ", the pairs'", pairs);
  EXPECT_EQ(tally.Count(testsupport::Judgement::Unseen), 0) << "a double fault the step does not see";
  EXPECT_THAT(tally.Wrongs(), IsEmpty());
  EXPECT_THAT(pairs.Wrongs(), IsEmpty());
  EXPECT_GT(tally.Count(testsupport::Judgement::Several), 0);
}

INSTANTIATE_TEST_SUITE_P(Halves, DoubleFaultsWithTheStep, ::testing::Range(0, 2));

// A run on `config`'s pod and board, all pairs ticked.
boardtest::RunOutcome RunWith(const sim::PodConfig& config) {
  testsupport::Station station(config, {false, true, true});
  testsupport::SettledClock clock(station.pod, station.line);
  return station.Run(clock);
}

// The number the pod gives the `occurrence`-th `text` of a good run.
int CommandNumber(const std::string& text, int occurrence) {
  testsupport::Station station({}, {false, true, true});
  station.Run();
  const auto commands = station.CommandTexts();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == text && --occurrence == 0) return static_cast<int>(i + 1);
  }
  throw std::invalid_argument("no " + text);
}

TEST(Diagnosis, NoiseInPlaceOfTheEchoesLeavesEveryPairUnknown) {
  const auto outcome = RunWith({.scrambleEchoes = true, .board = {.shorts = {{54, 55}}}});
  const auto diagnoses = diagnosis::Diagnose(outcome);
  ASSERT_EQ(diagnoses.size(), 5U);
  for (const auto& found : diagnoses) {
    EXPECT_EQ(found.finding, Finding::Unknown) << found.pair->name << ": " << diagnosis::Describe(found);
    EXPECT_THAT(found.faults, IsEmpty()) << found.pair->name;
    EXPECT_EQ(found.checksNotSeen, found.checksPlanned) << found.pair->name;
  }
  for (const auto& check : PairOf(outcome, "A/B").checks) EXPECT_FALSE(check.read.has_value());
  EXPECT_EQ(diagnosis::FailedPairLines(diagnosis::Diagnosed(outcome))[2],
            "PortA and PortB: unknown: 18 of 18 checks not seen (noise, or a silent pod)");
}

TEST(Diagnosis, APodSilentMidPairLeavesWhatItDidNotSeeUnknown) {
  // Silent from A/B's sixth examine: its walking ones of bits 2 and 3 were seen reading low.
  const auto outcome = RunWith({.silentFrom = CommandNumber("mm 01", 6), .board = {.shorts = {{54, 55}}}});
  const auto diagnoses = diagnosis::Diagnose(outcome);
  EXPECT_EQ(Of(diagnoses, "T/J").finding, Finding::NoFault);
  const auto& ab = Of(diagnoses, "A/B");
  EXPECT_EQ(ab.finding, Finding::Unknown) << diagnosis::Describe(ab);
  EXPECT_THAT(ab.faults, IsEmpty());
  EXPECT_THAT(ab.lines, ElementsAre(2, 3));
  EXPECT_EQ(ab.checksNotSeen, 18 - 5);
  // The next set-up found the pod gone: C/D has nothing seen.
  EXPECT_EQ(Of(diagnoses, "C/D").finding, Finding::Unknown);
  EXPECT_EQ(Of(diagnoses, "C/D").checksNotSeen, 18);
  EXPECT_EQ(diagnosis::FailedPairLines(diagnosis::Diagnosed(outcome))[0],
            "PortA and PortB: unknown: 13 of 18 checks not seen (noise, or a silent pod); read wrong where seen: "
            "line 2 (pins 54 / 62) and line 3 (pins 55 / 63)");
}

TEST(Diagnosis, OneEchoLostOnAGoodBoardIsNoGuess) {
  const auto diagnoses = diagnosis::Diagnose(RunWith({.unanswered = {CommandNumber("mm 05", 4)}}));
  const auto& cd = Of(diagnoses, "C/D");
  EXPECT_EQ(cd.finding, Finding::Unknown);
  EXPECT_THAT(cd.faults, IsEmpty());
  EXPECT_THAT(cd.lines, IsEmpty());
  EXPECT_EQ(cd.checksNotSeen, 1);
}

TEST(Diagnosis, NoiseAroundTheEchoesLeavesTheirBytesReadable) {
  const auto outcome = RunWith({.garbage = "\x01#0001 \x7f", .board = {.stuck = {{108, 1}}}});
  EXPECT_THAT(diagnosis::FailedPairLines(diagnosis::Diagnosed(outcome)),
              ElementsAre("PortT and PortJ: line 3 stuck high or open (pins 6 / 108, either end)"));
}

TEST(Diagnosis, TheRecordHoldsTheBytesReadAndTheDiagnosis) {
  const QJsonObject record =
      records::RecordOf(diagnosis::Diagnosed(RunOn({.shorts = {{54, 55}}})), {"bench", "brenmoor-run", "0.1", 1});
  EXPECT_EQ(record["schemaVersion"].toInt(), records::kSchemaVersion);
  const QJsonObject ab = record["pairs"].toArray()[2].toObject();
  EXPECT_EQ(ab["checks"].toArray()[2].toObject()["read"].toInt(-1), 0);
  EXPECT_EQ(ab["checks"].toArray()[0].toObject()["read"].toInt(-1), 1);
  const QJsonObject found = ab["diagnosis"].toObject();
  EXPECT_EQ(found["finding"].toString(), "oneFault");
  EXPECT_EQ(found["text"].toString(), "lines 2 and 3 shorted (pins 54-55 / 62-63)");
  const QJsonObject fault = found["faults"].toArray()[0].toObject();
  EXPECT_EQ(fault["kind"].toString(), "shorted");
  EXPECT_EQ(fault["lines"].toArray(), (QJsonArray{2, 3}));
  EXPECT_EQ(fault["pins"].toArray(), (QJsonArray{QJsonArray{54, 62}, QJsonArray{55, 63}}));
  EXPECT_EQ(record["pairs"].toArray()[0].toObject()["diagnosis"].toObject()["finding"].toString(), "noFault");

  const QJsonObject noisy =
      records::RecordOf(diagnosis::Diagnosed(RunWith({.scrambleEchoes = true})), {"bench", "brenmoor-run", "0.1", 1});
  const QJsonObject tj = noisy["pairs"].toArray()[0].toObject();
  EXPECT_TRUE(tj["checks"].toArray()[0].toObject()["read"].isNull());
  EXPECT_EQ(tj["diagnosis"].toObject()["finding"].toString(), "unknown");
  EXPECT_EQ(tj["diagnosis"].toObject()["checksNotSeen"].toInt(), 18);
}

}  // namespace
}  // namespace brenmoor
