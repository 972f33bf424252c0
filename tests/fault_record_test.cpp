// Each kind of fault of the model through the record: the writer's bytes for
// it, as every record of this schema version holds them, and the reader's
// fault back from those bytes, the same fault; and a fault whose lines or
// level do not fit its kind, or whose words are not its version's, refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "boardtest/port_pairs.h"
#include "diagnosis/diagnosis.h"
#include "diagnosis/pair_faults.h"
#include "records/record.h"
#include "records/record_reading.h"

namespace brenmoor {
namespace {

using diagnosis::Fault;
using diagnosis::FaultKind;
using diagnosis::LineOf;

// Linear search by exact name, returning a reference into the port pair table rather than a copy,
// because RunThatFound keeps the address. An unknown name records a non-fatal failure and falls
// back to the first pair, so the caller still holds a valid reference and the test runs on,
// already marked as failed. The fallback needs a table with at least one pair.
const boardtest::PortPair& PairNamed(std::string_view name) {
  for (const auto& pair : boardtest::PortPairs()) {
    if (pair.name == name) return pair;
  }
  ADD_FAILURE() << "no pair " << name;
  return boardtest::PortPairs().front();
}

// A run whose one pair's diagnosis found `fault` alone: what the record's
// writer is given as a run ends.
diagnosis::DiagnosedRun RunThatFound(const Fault& fault) {
  const boardtest::PortPair& pair = PairNamed(fault.pair);
  diagnosis::DiagnosedRun run;
  run.outcome.verdict = boardtest::Verdict::BoardFailed;
  boardtest::PairOutcome tested;
  tested.name = fault.pair;
  // Finished with an error count above zero goes with the BoardFailed verdict set above; the count
  // is 1 whatever the number of lines in the fault.
  tested.finished = true;
  tested.errors = 1;
  for (const auto& line : fault.lines) {
    if (line.pair == fault.pair) tested.pinsMarked.push_back(line.pins.first);
  }
  run.outcome.pairs.push_back(tested);
  diagnosis::PairDiagnosis found;
  // Stored as a pointer, so `pair` has to stay a reference to the table's entry; the address of a
  // local copy would dangle once this function returns.
  found.pair = &pair;
  found.finding = diagnosis::Finding::OneFault;
  found.faults = {fault};
  run.pairs.push_back(found);
  return run;
}

std::string Text(const QByteArray& bytes) { return bytes.toStdString(); }

struct KindCase {
  Fault fault;
  // Looked for as a substring of the whole record, so spacing and key order count: no spaces
  // between keys, and the keys in alphabetical order.
  std::string entry;  // the fault as the record holds it, byte for byte
};

// One fault of each row, and F/G's extra line, which is named, not numbered.
std::vector<KindCase> KindCases() {
  const auto& cd = PairNamed("C/D");
  const auto& tj = PairNamed("T/J");
  const auto& fg = PairNamed("F/G");
  return {
      {{"C/D", FaultKind::Stuck, {LineOf(cd, 0)}, 0},
       R"j({"kind":"stuck","level":0,"lines":[0],"pins":[[20,28]],)j"
       R"j("text":"line 0 stuck low or open (pins 20 / 28, either end)"})j"},
      {{"C/D", FaultKind::Stuck, {LineOf(cd, 7)}, 1},
       R"j({"kind":"stuck","level":1,"lines":[7],"pins":[[27,35]],)j"
       R"j("text":"line 7 stuck high or open (pins 27 / 35, either end)"})j"},
      {{"C/D", FaultKind::Shorted, {LineOf(cd, 0), LineOf(cd, 1)}, std::nullopt},
       R"j({"kind":"shorted","lines":[0,1],"pins":[[20,28],[21,29]],"text":"lines 0 and 1 shorted (pins 20-21 / 28-29)"})j"},
      {{"C/D", FaultKind::ShortedAcross, {LineOf(cd, 0), LineOf(tj, 1)}, std::nullopt},
       R"j({"kind":"shortedAcross","lines":[0],"otherLine":1,"otherPair":"T/J","pins":[[20,28],[4,106]],)j"
       R"j("text":"line 0 shorted to PortT and PortJ line 1, which that pair's test left low (pins 20 / 28 to 4 / 106)"})j"},
      {{"C/D", FaultKind::Crossed, {LineOf(cd, 0), LineOf(cd, 1)}, std::nullopt},
       R"j({"kind":"crossed","lines":[0,1],"pins":[[20,28],[21,29]],"text":"lines 0 and 1 crossed (pins 20-21 / 28-29)"})j"},
      {{"C/D", FaultKind::ShortedHigh, {LineOf(cd, 0), LineOf(cd, 1)}, std::nullopt},
       R"j({"kind":"shortedHigh","lines":[0,1],"pins":[[20,28],[21,29]],)j"
       R"j("text":"lines 0 and 1 shorted, the higher level winning (pins 20-21 / 28-29)"})j"},
      {{"C/D", FaultKind::ShortedWinning, {LineOf(cd, 1), LineOf(cd, 0)}, std::nullopt},
       R"j({"kind":"shortedWinning","lines":[1,0],"pins":[[21,29],[20,28]],)j"
       R"j("text":"line 0 shorted to line 1, whose driver wins (pins 20 / 28 to 21 / 29)"})j"},
      {{"C/D", FaultKind::ShortedAcrossHigh, {LineOf(cd, 0), LineOf(tj, 1)}, std::nullopt},
       R"j({"kind":"shortedAcrossHigh","lines":[0],"otherLine":1,"otherPair":"T/J","pins":[[20,28],[4,106]],)j"
       R"j("text":"line 0 shorted to PortT and PortJ line 1, which that pair's test left high (pins 20 / 28 to 4 / )j"
       R"j(106)"})j"},
      {{"F/G", FaultKind::Shorted, {LineOf(fg, 0), LineOf(fg, 6)}, std::nullopt},
       R"j({"kind":"shorted","lines":[0,6],"pins":[[11,68],[39,74]],)j"
       R"j("text":"line 0 and the extra line shorted (pins 11-39 / 68-74)"})j"},
  };
}

TEST(FaultRecord, EveryKindIsWrittenAsBeforeAndReadBackAsTheSameFault) {
  std::set<FaultKind> kinds;
  const records::StationInfo station{"bench", "fault_record_test", "0.1", 1};
  for (const KindCase& c : KindCases()) {
    kinds.insert(c.fault.kind);
    const std::string word(diagnosis::ShapeOf(c.fault.kind).word);
    const std::string bytes = Text(records::RecordBytes(RunThatFound(c.fault), station));
    EXPECT_NE(bytes.find(c.entry), std::string::npos) << word << ": not written as the record holds it:\n" << bytes;

    // The reader gets the bytes just written, not the expected entry, so this half checks that
    // writer and reader agree with each other.
    records::RecordRead read;
    const records::Read answer = records::ReadRecord(bytes, read);
    // Asserted, as is the size below, because the lines after it index pairs[0].
    ASSERT_TRUE(answer.isRecord) << word << ": " << answer.detail << "\n" << bytes;
    ASSERT_EQ(read.pairs.size(), 1u);
    EXPECT_EQ(read.pairs[0].finding, diagnosis::Finding::OneFault) << word;
    EXPECT_EQ(read.pairs[0].fault, c.fault) << word << ": read back as " << diagnosis::Describe(read.pairs[0].fault);
  }
  // Walks the model's own table, so a row added there without a case in KindCases fails here
  // instead of going untested.
  for (const diagnosis::FaultShape& row : diagnosis::FaultModel()) {
    EXPECT_EQ(kinds.count(row.kind), 1u) << "no case of the row \"" << row.word << "\"";
  }
}

// The record of a short of A/B, its fault changed.
std::string Altered(const std::function<void(QJsonObject&)>& change) {
  const auto& ab = PairNamed("A/B");
  // The starting point the cases below rely on: two lines, 2 and 3, of one pair, and no level.
  const Fault fault{"A/B", FaultKind::Shorted, {LineOf(ab, 2), LineOf(ab, 3)}, std::nullopt};
  QJsonObject record = records::RecordOf(RunThatFound(fault), {"bench", "fault_record_test", "0.1", 1});
  // Qt's toArray and toObject return copies, so each level is unpacked into a local, the entry
  // changed, and every level put back from the innermost outwards. Leaving out one of those
  // assignments would lose the change and hand the reader the unaltered record.
  QJsonArray pairs = record["pairs"].toArray();
  QJsonObject pair = pairs[0].toObject();
  QJsonObject found = pair["diagnosis"].toObject();
  QJsonArray faults = found["faults"].toArray();
  QJsonObject entry = faults[0].toObject();
  change(entry);
  faults[0] = entry;
  found["faults"] = faults;
  pair["diagnosis"] = found;
  pairs[0] = pair;
  record["pairs"] = pairs;
  return Text(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

TEST(FaultRecord, AFaultWhoseLinesOrLevelDoNotFitItsKindIsDamage) {
  struct Case {
    const char* what;
    std::function<void(QJsonObject&)> change;
  };
  const std::vector<Case> cases = {
      {"a kind no version wrote", [](QJsonObject& f) { f["kind"] = "bridged"; }},
      {"a short with a level", [](QJsonObject& f) { f["level"] = 0; }},
      {"a stuck line of two lines", [](QJsonObject& f) { f["kind"] = "stuck"; }},
      {"a short of one line", [](QJsonObject& f) { f["lines"] = QJsonArray{2}; }},
      {"a short of one line to itself",
       [](QJsonObject& f) {
         // Two entries, as a short needs, so a check of the count alone would let this through.
         f["lines"] = QJsonArray{2, 2};
       }},
      {"no lines", [](QJsonObject& f) { f.remove("lines"); }},
      {"a bit past the port's",
       [](QJsonObject& f) {
         // Lines count from 0 and the last of an eight-bit port is 7, so 8 is the first value out
         // of range.
         f["lines"] = QJsonArray{2, 8};
       }},
      {"fewer pins than lines",
       [](QJsonObject& f) {
         f["pins"] = QJsonArray{QJsonArray{54, 62}};
       }},
      {"a short across without its other line",
       [](QJsonObject& f) {
         // "lines" shrinks to one because an across kind lists just its own pair's line there; the
         // two "pins" entries stay, one for each end of the short. What is left out is
         // "otherLine".
         f["kind"] = "shortedAcross";
         f["lines"] = QJsonArray{2};
         f["otherPair"] = "T/J";
       }},
      {"a short across to a pair no version named",
       [](QJsonObject& f) {
         f["kind"] = "shortedAcross";
         f["lines"] = QJsonArray{2};
         f["otherPair"] = "X/Y";
         f["otherLine"] = 1;
       }},
      {"a short across to its own pair",
       [](QJsonObject& f) {
         f["kind"] = "shortedAcross";
         f["lines"] = QJsonArray{2};
         f["otherPair"] = "A/B";
         f["otherLine"] = 3;
       }},
  };
  for (const Case& c : cases) {
    records::RecordRead read;
    const records::Read answer = records::ReadRecord(Altered(c.change), read);
    EXPECT_FALSE(answer.isRecord) << c.what << ": read as a record";
    EXPECT_EQ(answer.why, records::NotARecord::Damaged) << c.what;
    // The prefix shows that the reader got as far as the fault entry and refused it there, not
    // over some earlier part of the record.
    EXPECT_THAT(answer.detail, ::testing::StartsWith("pairs.diagnosis.faults")) << c.what;
  }
  // The same record unaltered is one: the cases are damaged by their change.
  records::RecordRead read;
  // Goes through the same unpacking and repacking with a change that does nothing, so a mistake in
  // Altered itself would show here.
  EXPECT_TRUE(records::ReadRecord(Altered([](QJsonObject&) {}), read).isRecord);
}

}  // namespace
}  // namespace brenmoor
