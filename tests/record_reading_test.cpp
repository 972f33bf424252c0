// The records' reader on its own: JSONTestSuite's documents (each y_ taken
// as JSON, each n_ refused), a real record altered byte by byte, and a
// record of schema version 1 as that version wrote it.
#include "records/record_reading.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "boardtest/port_pairs.h"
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

// A record read stays as it was, its access time too: a look across a
// line's records writes nothing back to their folder.
TEST(RecordReadingTest, ReadingARecordLeavesItsAccessTime) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path path = std::filesystem::path(folder.path().toStdString()) / "record.json";
  std::filesystem::copy_file(RECORD_V1, path);
  // Accessed a day before it was last written: a plain read would set it
  // to now, even where the system sets it only when it is that old.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const timespec times[2] = {{before.st_mtim.tv_sec - 86400, 0}, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  records::RecordFileReader reader;
  records::RecordRead read;
  const records::Read result = reader.ReadFile(std::filesystem::directory_entry(path), read);
  ASSERT_TRUE(result.isRecord) << Said(result);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, times[0].tv_sec) << "the record's access time was written";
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
}

}  // namespace
}  // namespace brenmoor
