// The records' reader on its own: JSONTestSuite's documents (each y_ taken
// as JSON, each n_ refused), a real record altered byte by byte, records of
// schema versions 1 and 3 as those versions wrote them, and the
// interconnect step's section.
#include "records/record_reading.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "boardtest/port_pairs.h"
#include "diagnosis/interconnect_diagnosis.h"
#include "diagnosis/pair_faults.h"
#include "records/record.h"

namespace brenmoor {
namespace {

using records::NotARecord;

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What the reader said of a document, for a failing assertion.
std::string Said(const records::Read& read) {
  if (read.isRecord) return "a record";
  return std::string(records::Described(read.why)) + (read.detail.empty() ? "" : " (" + read.detail + ")");
}

// A read that refused a document as not JSON: not JSON, or a record's text
// that is not UTF-8.
bool RefusedAsNotJson(const records::Read& read) {
  return !read.isRecord &&
         (read.why == NotARecord::NotJson || (read.why == NotARecord::Damaged && read.detail == "not valid UTF-8"));
}

// Each y_ file is JSON, each n_ file is not, each i_ file either; the reader
// of records says the same, and the table of what it took is printed.
TEST(RecordReadingTest, JsonTestSuiteIsJudgedAsJsonSays) {
  const std::filesystem::path corpus = JSON_TEST_SUITE;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus << ": JSONTestSuite's test_parsing";
  struct Tally {
    int accepted = 0;
    int refused = 0;
  };
  std::map<std::string, Tally> byPrefix;
  records::RecordRead record;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    const std::string prefix = name.substr(0, 2);
    if (entry.path().extension() != ".json" || (prefix != "y_" && prefix != "n_" && prefix != "i_")) continue;
    const std::string bytes = FileBytes(entry.path());
    const bool json = records::IsJson(bytes);
    ++(json ? byPrefix[prefix].accepted : byPrefix[prefix].refused);
    if (prefix != "i_") {
      EXPECT_EQ(json, prefix == "y_") << name << (json ? " taken as JSON" : " refused as not JSON");
    }
    const records::Read read = records::ReadRecord(bytes, record);
    EXPECT_FALSE(read.isRecord) << name;
    EXPECT_EQ(RefusedAsNotJson(read), !json) << name << ": " << Said(read);
  }
  std::printf("JSONTestSuite %-6s %8s %8s\n", "prefix", "accepted", "refused");
  for (const auto& [prefix, tally] : byPrefix) {
    std::printf("JSONTestSuite %-6s %8d %8d\n", prefix.c_str(), tally.accepted, tally.refused);
  }
  EXPECT_GT(byPrefix["y_"].accepted, 90) << "the corpus whole";
  EXPECT_GT(byPrefix["n_"].refused, 180) << "the corpus whole";
}

// Texts JSON forbids, which the reader once took or a lax parser takes.
TEST(RecordReadingTest, WhatJsonForbidsIsRefused) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a lone high surrogate", R"(["\ud800"])"},
      {"a lone low surrogate", R"(["\udc00"])"},
      {"a high surrogate then a letter", R"(["\ud800\u0041"])"},
      {"a raw tab in a string", "[\"a\tb\"]"},
      {"a byte FF", "[\"\xff\"]"},
      {"an overlong slash", "[\"\xc0\xaf\"]"},
      {"a surrogate's own bytes", "[\"\xed\xa0\x80\"]"},
      {"65 arrays deep", std::string(65, '[') + std::string(65, ']')},
      {"200,000 arrays open", std::string(200000, '[')},
      {"a second document", "{} {}"},
      {"a number with a leading zero", "[01]"},
      {"an empty file", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(records::IsJson(c.bytes)) << c.what;
  EXPECT_TRUE(records::IsJson(std::string(64, '[') + std::string(64, ']'))) << "64 deep, the deepest taken";
  EXPECT_TRUE(records::IsJson(R"(["\ud83d\ude00", 1e-400, 1e400, -0])"))
      << "a pair of surrogates; numbers past a double";
}

class RecordReadingAlteredTest : public ::testing::Test {
 protected:
  // One real record of a run that found a short on A/B.
  static void SetUpTestSuite() {
    const QTemporaryDir made;
    QProcess run;
    run.start(BRENMOOR_CONSOLE, {"--records", made.path(), "--board", "B1", "--short=54:55"});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QStringList names = QDir(made.path()).entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(names.size(), 1) << "the run's record";
    QFile file(made.filePath(names.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    record = new std::string(file.readAll().toStdString());
  }
  static void TearDownTestSuite() { delete record; }
  static std::string* record;
};
std::string* RecordReadingAlteredTest::record = nullptr;

// Each byte of a real record changed to a few values, and deleted: the
// reader takes no document that is not JSON (none that Qt's parser, laxer,
// refuses), and of one that is, reads a record or says why not.
TEST_F(RecordReadingAlteredTest, EachByteChangedIsReadOrNamed) {
  records::RecordRead read;
  ASSERT_TRUE(records::ReadRecord(*record, read).isRecord) << "the record as written";
  ASSERT_EQ(read.host.empty(), false);
  static constexpr char kValues[] = {'\0', '\t', '"', '\\', '{', ']', ',', '9', 'x', '\x7f', '\xc0', '\xff'};
  std::map<std::string, int> said;
  std::string altered;
  const auto judge = [&](std::size_t at, const char* how) {
    const bool json = records::IsJson(altered);
    const records::Read result = records::ReadRecord(altered, read);
    ++said[result.isRecord ? "a record" : std::string(records::Described(result.why))];
    QJsonParseError qtError{};
    QJsonDocument::fromJson(QByteArray::fromRawData(altered.data(), static_cast<qsizetype>(altered.size())), &qtError);
    if (qtError.error != QJsonParseError::NoError) {
      EXPECT_FALSE(json) << how << " at " << at << ": Qt refuses it, " << qtError.errorString().toStdString();
    }
    if (!json) {
      EXPECT_TRUE(RefusedAsNotJson(result)) << how << " at " << at << ": " << Said(result);
    } else {
      EXPECT_FALSE(RefusedAsNotJson(result)) << how << " at " << at << ": JSON, yet " << Said(result);
    }
    if (result.isRecord) {
      EXPECT_EQ(read.pairs.size(), boardtest::PortPairs().size()) << how << " at " << at;
    } else if (json) {
      EXPECT_NE(result.why, NotARecord::NotAFile) << how << " at " << at;
    }
  };
  for (std::size_t at = 0; at < record->size(); ++at) {
    for (const char value : kValues) {
      if ((*record)[at] == value) continue;
      altered = *record;
      altered[at] = value;
      judge(at, "changed");
    }
    altered = *record;
    altered.erase(at, 1);
    judge(at, "deleted");
  }
  for (const auto& [what, n] : said) std::printf("altered records %-50s %7d\n", what.c_str(), n);
  EXPECT_GT(said["a record"], 0);
  EXPECT_GT(said["not JSON"], 0);
}

// A record of schema version 1, as that version's stations wrote it, reads
// as it did: by version 1's own pair names, whatever today's table says.
TEST(RecordReadingTest, AVersion1RecordIsReadByItsOwnWords) {
  records::RecordRead read;
  const records::Read result = records::ReadRecord(FileBytes(RECORD_V1), read);
  ASSERT_TRUE(result.isRecord) << Said(result);
  EXPECT_EQ(result.schemaVersion, 1);
  EXPECT_EQ(read.host, "bench-3");
  EXPECT_EQ(read.board, "SN100417");
  EXPECT_EQ(read.Day(), "2026-11-02");
  EXPECT_EQ(read.verdict, boardtest::Verdict::BoardFailed);
  ASSERT_EQ(read.pairs.size(), 5u);
  EXPECT_EQ(read.pairs[2].name, "A/B");
  EXPECT_EQ(read.pairs[2].pinsMarked, (std::vector<int>{54, 55, 62, 63}));
  EXPECT_FALSE(read.pairs[2].diagnosed) << "version 1 has no diagnosis";

  // Its words are the reader's own, frozen: a pair name no version wrote is
  // damage, in version 1 as in today's.
  const std::vector<std::string_view> version1 = {"T/J", "AD/H", "A/B", "C/D", "F/G"};
  EXPECT_TRUE(std::ranges::equal(records::PairNamesOf(1), version1));
  EXPECT_TRUE(records::FaultWordsOf(1).empty());
  std::string renamed = FileBytes(RECORD_V1);
  renamed.replace(renamed.find("\"A/B\""), 5, "\"A-B\"");
  const records::Read wrong = records::ReadRecord(renamed, read);
  EXPECT_EQ(wrong.why, NotARecord::Damaged) << Said(wrong);
  EXPECT_EQ(wrong.detail, "pairs.name");
}

// The record of one run of brenmoor-console with `arguments`.
std::string RecordOfRun(const QStringList& arguments) {
  const QTemporaryDir made;
  QProcess run;
  run.start(BRENMOOR_CONSOLE, QStringList{"--records", made.path()} + arguments);
  EXPECT_TRUE(run.waitForFinished(120000));
  const QStringList names = QDir(made.path()).entryList({"*.json"}, QDir::Files);
  EXPECT_EQ(names.size(), 1) << "the run's record";
  if (names.size() != 1) return {};
  return FileBytes(QDir(made.path()).filePath(names.front()).toStdString());
}

// A record with what differs from run to run and station to station (its
// start, its times, the station) taken out.
std::string WithoutWhatEachRunHasOfItsOwn(const std::string& record) {
  static const QRegularExpression kVaries(R"re("(started|seconds)":("[^"]*"|[-0-9.e+]+)|"station":\{[^}]*\})re");
  return QString::fromStdString(record).replace(kVaries, "\\1").toStdString();
}

// A record of schema version 3, as the last stations before the
// interconnect step wrote it, is read as it was; and a station of today with
// the step off writes the same bytes for the same run, but for the version.
TEST(RecordReadingTest, AVersion3RecordIsReadAndTodaysWithTheStepOffDiffersOnlyInItsVersion) {
  const std::string version3 = FileBytes(RECORD_V3);
  records::RecordRead read;
  const records::Read result = records::ReadRecord(version3, read);
  ASSERT_TRUE(result.isRecord) << Said(result);
  EXPECT_EQ(result.schemaVersion, 3);
  EXPECT_EQ(read.board, "SN200311");
  ASSERT_EQ(read.pairs.size(), 5u) << "the pairs alone: version 3 has no step";
  const records::PairRead& ab = read.pairs[2];
  EXPECT_EQ(ab.name, "A/B");
  ASSERT_EQ(ab.finding, diagnosis::Finding::OneFault) << ab.diagnosis;
  EXPECT_EQ(ab.fault.kind, diagnosis::FaultKind::Shorted);
  EXPECT_EQ(ab.fault.lines.size(), 2u);

  std::string today = RecordOfRun({"--board", "SN200311", "--short=54:55"});
  const std::string version = "\"schemaVersion\":" + std::to_string(records::kSchemaVersion);
  ASSERT_NE(today.find(version), std::string::npos) << today;
  today.replace(today.find(version), version.size(), "\"schemaVersion\":3");
  EXPECT_EQ(WithoutWhatEachRunHasOfItsOwn(today), WithoutWhatEachRunHasOfItsOwn(version3));
}

// The step's section is read from version 4 on, by that version's words: a
// record altered in it is damaged, named by the field found wrong.
TEST(RecordReadingTest, TheStepIsReadByTheWordsOfItsVersion) {
  const std::string step = RecordOfRun({"--interconnect", "--short=52:105:52"});
  const std::string version3 = FileBytes(RECORD_V3);
  const auto altered = [](std::string bytes, const std::string& from, const std::string& to) {
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
  };
  const std::string v4 = "\"schemaVersion\":" + std::to_string(records::kSchemaVersion);
  const struct {
    const char* what;
    std::string bytes;
    const char* damage;  // nullptr: a record
  } cases[] = {
      {"as written", step, nullptr},
      {"of version 3", altered(step, v4, "\"schemaVersion\":3"), "interconnect before version 4"},
      {"a kind no version wrote", altered(step, "\"shortedWinning\"", "\"shortedSideways\""),
       "interconnect.diagnosis.faults"},
      {"a kind the step does not name", altered(step, "\"shortedWinning\"", "\"crossed\""),
       "interconnect.diagnosis.faults"},
      {"a wire of a pair no version had", altered(step, "\"pair\":\"A/B\"", "\"pair\":\"A-B\""),
       "interconnect.diagnosis.faults"},
      {"a line past the port's", altered(step, "\"line\":0", "\"line\":9"), "interconnect.diagnosis.faults.wires.line"},
      {"a winner without its loser", altered(step, ",{\"line\":0,\"pair\":\"T/J\",\"pins\":[3,105]}]", "]"),
       "interconnect.diagnosis.faults"},
      {"no word of whether it ran", altered(step, "\"ran\":true", "\"run\":true"), "interconnect"},
      {"a pin past the chip's", altered(step, "\"pinsMarked\":[3", "\"pinsMarked\":[113"), "interconnect.pinsMarked"},
      {"a short where the higher level wins, on a pair, in version 3",
       altered(version3, "\"kind\":\"shorted\"", "\"kind\":\"shortedHigh\""), "pairs.diagnosis.faults"},
      {"the same in version 4",
       altered(altered(version3, "\"kind\":\"shorted\"", "\"kind\":\"shortedHigh\""), "\"schemaVersion\":3", v4),
       nullptr},
  };
  records::RecordRead read;
  for (const auto& c : cases) {
    const records::Read result = records::ReadRecord(c.bytes, read);
    if (!c.damage) {
      EXPECT_TRUE(result.isRecord) << c.what << ": " << Said(result);
      continue;
    }
    EXPECT_EQ(result.why, NotARecord::Damaged) << c.what << ": " << Said(result);
    EXPECT_EQ(result.detail, c.damage) << c.what;
  }

  ASSERT_TRUE(records::ReadRecord(step, read).isRecord);
  ASSERT_EQ(read.pairs.size(), 6u) << "the five pairs, then the step";
  const records::PairRead& found = read.pairs.back();
  EXPECT_EQ(found.name, diagnosis::kInterconnect);
  EXPECT_TRUE(found.diagnosed && found.finished);
  ASSERT_EQ(found.finding, diagnosis::Finding::OneFault) << found.diagnosis;
  const std::vector<diagnosis::FaultLine> wires = {{"A/B", 0, {52, 60}}, {"T/J", 0, {3, 105}}};
  EXPECT_EQ(found.fault, (diagnosis::Fault{std::string(diagnosis::kInterconnect), diagnosis::FaultKind::ShortedWinning,
                                           wires, std::nullopt}));
  EXPECT_EQ(std::set<int>(found.pinsMarked.begin(), found.pinsMarked.end()), (std::set<int>{3, 52, 60, 105}));
}

// Today's tables are the words of today's schema version: renaming a pair
// or a fault kind is a new version, with its words beside the older ones'.
TEST(RecordReadingTest, TodaysWordsAreThoseOfTodaysSchemaVersion) {
  std::vector<std::string_view> pairs;
  for (const auto& pair : boardtest::PortPairs()) pairs.push_back(pair.name);
  EXPECT_TRUE(std::ranges::equal(records::PairNamesOf(records::kSchemaVersion), pairs))
      << "a pair renamed: the record's schema version goes up, and the reader learns its names";
  std::vector<std::pair<std::string_view, diagnosis::FaultKind>> faults;
  for (const auto& shape : diagnosis::FaultModel()) faults.emplace_back(shape.word, shape.kind);
  auto known = records::FaultWordsOf(records::kSchemaVersion);
  std::ranges::sort(faults);
  std::ranges::sort(known);
  EXPECT_EQ(known, faults) << "a fault kind renamed: the record's schema version goes up";
  std::vector<std::pair<std::string_view, diagnosis::FaultKind>> stepFaults;
  for (const auto& shape : diagnosis::FaultModel()) {
    if (shape.namedByStep) stepFaults.emplace_back(shape.word, shape.kind);
  }
  auto stepKnown = records::FaultWordsOf(records::kSchemaVersion, true);
  std::ranges::sort(stepFaults);
  std::ranges::sort(stepKnown);
  EXPECT_EQ(stepKnown, stepFaults) << "a kind the interconnect step names, new or renamed: a new schema version";
}

}  // namespace
}  // namespace brenmoor
