// The EEPROM read back after the download, through the real run and link on
// the simulated pod: what the operator is told, the verdict and the exit
// status for each way a download can go wrong, and a run without it that
// sends exactly what a run always sent.
#include "boardtest/read_back.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLocale>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "boardtest/board_identity.h"
#include "boardtest/eeprom_image.h"
#include "support/demo_file.h"
#include "support/eeprom_image.h"
#include "support/good_run.h"
#include "support/station.h"

namespace brenmoor {
namespace {

using ::testing::HasSubstr;
using testsupport::Message;
using testsupport::NumberOf;
using testsupport::Station;

// The addresses the demo file's S1 records fill, and their bytes: read here
// on its own, not through the station's reader.
std::map<unsigned, std::uint8_t> FileBytes() {
  std::map<unsigned, std::uint8_t> bytes;
  std::istringstream lines(testsupport::DemoFile());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("S1", 0) != 0) continue;
    const auto byte = [&line](std::size_t i) { return std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16); };
    const unsigned address = static_cast<unsigned>(byte(1) << 8 | byte(2));
    for (std::size_t i = 3; i < byte(0); ++i)
      bytes[address + static_cast<unsigned>(i) - 3] = static_cast<std::uint8_t>(byte(i));
  }
  return bytes;
}

std::string Thousands(std::size_t n) {
  return QLocale(QLocale::English).toString(static_cast<qulonglong>(n)).toStdString();
}

// The command that the pod receives for examining the byte at `address`
// in a verified full run: "mm f000" is the one after the download's last CR.
int ExamineCommandOf(unsigned address) {
  return NumberOf("baud 38400") + 2 + static_cast<int>(address - boardtest::kEepromBase);
}

struct Download {
  const char* name;
  sim::PodConfig pod;
  std::string box;  // the download's last box; the start of it where it ends in "..."
  boardtest::Icon icon;
  boardtest::Verdict verdict;
  int exitStatus;
  bool finished;  // the read-back reached its end
};

std::vector<Download> Downloads() {
  const std::size_t inFile = FileBytes().size();
  const std::string all = Thousands(inFile);
  using boardtest::Icon;
  using boardtest::Verdict;
  return {
      {"Good", {}, "Demo & Boot loaded and verified", Icon::Information, Verdict::BoardPassed, 0, true},
      // The records go out at 1200 baud to a pod still at 38400: nothing of
      // them reaches the EEPROM, which keeps the older program ($5A).
      {"PodRefusesBaud1200",
       {.refusedBaud = 1200},
       "Demo & Boot NOT loaded: " + all + " of " + all + " bytes differ, the first at $F000 (read $5A, expected $CF)",
       Icon::Warning,
       Verdict::BoardFailed,
       1,
       true},
      {"HangUpAtLoad",
       {.hangupAt = NumberOf("load")},
       "Demo & Boot NOT loaded: the EEPROM could not be read back: the pod stopped answering at $F000 after 0 of " +
           all + " bytes",
       Icon::Warning,
       Verdict::BoardFailed,
       1,
       false},
      // $F010 holds $0C: its bit 0 stays 1.
      {"EepromBitThatWillNotProgram",
       {.board = {.eepromStuck = {{0xF010, 0}}}},
       "Demo & Boot NOT loaded: 1 of " + all + " bytes differ, the first at $F010 (read $0D, expected $0C)",
       Icon::Warning,
       Verdict::BoardFailed,
       1,
       true},
      // The fourth record after the S0 fills $F00C-$F00F: CE 00 00 C6 taken as CF 01 01 C7.
      {"RecordTakenWrongly",
       {.wrongRecord = 5},
       "Demo & Boot NOT loaded: 4 of " + all + " bytes differ, the first at $F00C (read $01, expected $00)",
       Icon::Warning,
       Verdict::BoardFailed,
       1,
       true},
      {"PodSilentDuringTheReadBack",
       {.silentFrom = ExamineCommandOf(0xF064)},
       "Demo & Boot NOT loaded: the EEPROM could not be read back: the pod stopped answering at $F064 after 100 of " +
           all + " bytes",
       Icon::Warning,
       Verdict::BoardFailed,
       1,
       false},
  };
}

class ReadBackOf : public ::testing::TestWithParam<Download> {};

TEST_P(ReadBackOf, EndsWithTheBoxVerdictAndStatusOfWhatTheEepromHolds) {
  const Download& c = GetParam();
  Station station(c.pod, {true, true, true});
  station.verify = true;
  station.WriteDemoFile(testsupport::DemoFile());
  const boardtest::RunOutcome outcome = station.Run();

  ASSERT_FALSE(station.view.messages.empty()) << station.view.log;
  EXPECT_EQ(station.view.messages.back(), (Message{c.box, c.icon, boardtest::Title::Brenmoor})) << station.view.log;
  EXPECT_EQ(outcome.end, boardtest::RunEnd::Finished);
  EXPECT_EQ(outcome.verdict, c.verdict);
  EXPECT_EQ(boardtest::ExitStatus(outcome), c.exitStatus);
  ASSERT_TRUE(outcome.download && outcome.download->readBack) << "the read-back is in the outcome";
  const boardtest::ReadBackOutcome& found = *outcome.download->readBack;
  EXPECT_EQ(found.finished, c.finished);
  EXPECT_EQ(found.bytesInFile, static_cast<int>(FileBytes().size()));

  // What it found is in the log, and agrees with the chip's EEPROM.
  EXPECT_THAT(station.view.log,
              HasSubstr("EEPROM read back: " + Thousands(static_cast<std::size_t>(found.bytesCompared)) + " of " +
                        Thousands(FileBytes().size()) + " bytes compared, " + std::to_string(found.bytesDiffering) +
                        " differ"));
  const std::vector<std::uint8_t> eeprom = station.pod.Eeprom();
  int differing = 0;
  int compared = 0;
  for (const auto& [address, expected] : FileBytes()) {
    if (compared == found.bytesCompared) break;
    ++compared;
    differing += eeprom.at(address - boardtest::kEepromBase) != expected;
  }
  EXPECT_EQ(found.bytesDiffering, differing) << "the differences counted are the chip's";
  for (const boardtest::ByteDifference& byte : found.differences) {
    EXPECT_EQ(byte.read, eeprom.at(byte.address - boardtest::kEepromBase)) << "the byte read is the chip's";
  }
  if (c.verdict == boardtest::Verdict::BoardPassed) {
    EXPECT_EQ(eeprom, testsupport::ImageBySrecCat(BRENMOOR_DEMO_FILE));
    EXPECT_EQ(station.view.progress, station.view.progressMax) << "the bar follows the read-back to its end";
  }
}

INSTANTIATE_TEST_SUITE_P(Downloads, ReadBackOf, ::testing::ValuesIn(Downloads()),
                         [](const auto& row) { return std::string(row.param.name); });

// One "mm" for each run of addresses, an empty line for each next byte, "."
// to end it, all at 38400 baud after the line is back at that speed.
TEST(ReadBack, ExaminesEachSpanOfTheFileOnceAtTheRunSpeed) {
  Station station({}, {true, false, false});
  station.verify = true;
  station.WriteDemoFile(testsupport::DemoFile());
  station.Run();
  const auto commands = station.pod.Commands();
  const auto back =
      std::find_if(commands.begin(), commands.end(), [](const sim::Command& c) { return c.text == "baud 38400"; });
  ASSERT_NE(back, commands.end());
  std::vector<std::string> expected;
  std::optional<unsigned> next;
  for (const auto& [address, byte] : FileBytes()) {
    if (next != address) {
      if (next) expected.push_back(".");
      char text[16];
      std::snprintf(text, sizeof text, "mm %x", address);
      expected.emplace_back(text);
    } else {
      expected.emplace_back("");
    }
    next = address + 1;
  }
  expected.push_back(".");
  std::vector<std::string> sent;
  for (auto at = back + 2; at != commands.end(); ++at) {
    sent.push_back(at->text);
    EXPECT_EQ(at->baud, 38400) << "command " << sent.size() << " of the read-back";
  }
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(station.pod.WrongSpeedCharacters(), 0u);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string StreamOf(const Station& station) {
  std::string text;
  for (const auto& piece : station.pod.Transcript()) text += "\n@" + std::to_string(piece.baud) + "\n" + piece.text;
  return text;
}

// Without the read-back a run sends, byte for byte and at the same speeds,
// what a run sent before there was one (kept in tests/data); with it, the
// same and then the read-back.
TEST(ReadBack, OffAWholeRunSendsWhatItAlwaysSent) {
  const std::string before = ReadFile(BRENMOOR_TEST_DATA "/full-run-stream.txt");
  ASSERT_FALSE(before.empty()) << "the stream of a run before the read-back is in tests/data";
  Station off({}, {true, true, true});
  off.WriteDemoFile(testsupport::DemoFile());
  off.Run();
  EXPECT_EQ(StreamOf(off), before);

  Station on({}, {true, true, true});
  on.verify = true;
  on.WriteDemoFile(testsupport::DemoFile());
  on.Run();
  const std::string verified = StreamOf(on);
  EXPECT_TRUE(verified.starts_with(before)) << "the read-back comes after all a run sent before";
  EXPECT_THAT(verified.substr(before.size()), ::testing::StartsWith("mm f000\r\n"));
}

TEST(ReadBack, ABoardGivenIsTheLogsFirstLine) {
  Station station({}, {false, false, false});
  station.board = "SN-0042";
  const boardtest::RunOutcome outcome = station.Run();
  EXPECT_TRUE(station.view.log.starts_with("Board SN-0042\r\nBDM POD CONNECTION OK\r\n")) << station.view.log;
  EXPECT_EQ(outcome.board, "SN-0042");
}

// ---- the parts on their own ----

struct ImageCase {
  const char* name;
  std::vector<std::string> lines;
  std::map<unsigned, std::uint8_t> expected;
};

TEST(EepromImage, TakesTheDataRecordsThePodWouldProgram) {
  const ImageCase cases[] = {
      {"S1", {"S107F000CF0C0079B4"}, {{0xF000, 0xCF}, {0xF001, 0x0C}, {0xF002, 0x00}, {0xF003, 0x79}}},
      {"lower-case digits",
       {"s107f000cf0c0079b4", "S107f000cf0c0079b4"},
       {{0xF000, 0xCF}, {0xF001, 0x0C}, {0xF002, 0x00}, {0xF003, 0x79}}},
      {"bad checksum", {"S107F000CF0C0079B5"}, {}},
      {"S2 and S3 addresses",
       {"S20500FFFEAB52", "S3060000FFFF01FA", "S2050FFFFEAB43"},
       {{0xFFFE, 0xAB}, {0xFFFF, 0x01}}},
      {"outside the EEPROM", {"S104EFFF010C", "S104FFFF0AF3"}, {{0xFFFF, 0x0A}}},
      {"S0 and S9 hold no data", {"S00600004844521B", "S9030000FC"}, {}},
      {"a byte twice: the later", {"S104F000010A", "S104F0000209"}, {{0xF000, 0x02}}},
      {"count longer than the line", {"S109F000CF0C0079B4"}, {}},
      {"longer than any record", {"S1" + std::string(600, '0')}, {}},
  };
  for (const ImageCase& c : cases) {
    boardtest::EepromImage image;
    for (const std::string& line : c.lines) {
      // In pieces of three characters, as a long line comes from the reader.
      for (std::size_t at = 0; at < line.size(); at += 3)
        image.TakePiece(std::string_view(line).substr(at, 3), at == 0, at + 3 >= line.size());
    }
    std::map<unsigned, std::uint8_t> taken;
    for (const boardtest::EepromSpan& span : image.Spans()) {
      for (std::size_t i = 0; i < span.bytes.size(); ++i)
        taken[span.address + static_cast<unsigned>(i)] = span.bytes[i];
    }
    EXPECT_EQ(taken, c.expected) << c.name;
    EXPECT_EQ(image.Bytes(), static_cast<int>(c.expected.size())) << c.name;
  }
}

TEST(EepromImage, GapsMakeSpans) {
  boardtest::EepromImage image;
  for (const std::string line : {"S104F000010A", "S104F0010208", "S104F0030305"}) image.TakePiece(line, true, true);
  const auto spans = image.Spans();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].address, 0xF000);
  EXPECT_EQ(spans[0].bytes, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(spans[1].address, 0xF003);
  EXPECT_EQ(spans[1].bytes, (std::vector<std::uint8_t>{3}));
}

TEST(ReadBackWords, SayWhatWasFoundWithThousandsAndDollars) {
  boardtest::ReadBackOutcome many;
  many.bytesInFile = 2812;
  many.bytesCompared = 2812;
  many.bytesDiffering = 37;
  many.differences = {{0xF123, 0xFF, 0xA5}};
  many.finished = true;
  EXPECT_EQ(boardtest::ReadBackMessage(many),
            "Demo & Boot NOT loaded: 37 of 2,812 bytes differ, the first at $F123 (read $FF, expected $A5)");
  boardtest::ReadBackOutcome cut = many;
  cut.finished = false;
  cut.bytesCompared = 1500;
  cut.stoppedAt = 0xF5DC;
  EXPECT_EQ(boardtest::ReadBackMessage(cut),
            "Demo & Boot NOT loaded: 37 of 1,500 bytes differ, the first at $F123 (read $FF, expected $A5); the "
            "EEPROM could not be read back: the pod stopped answering at $F5DC after 1,500 of 2,812 bytes");
  EXPECT_THAT(boardtest::ReadBackLog(cut),
              ::testing::ElementsAre("EEPROM read back: 1,500 of 2,812 bytes compared, 37 differ",
                                     "$F123 read $FF, expected $A5",
                                     "EEPROM read back stopped at $F5DC: the pod did not answer"));
}

TEST(BoardIdentity, OneTo64PrintableCharactersWithoutPathSeparators) {
  const struct {
    std::string identity;
    std::string problem;
  } cases[] = {
      {"SN-0042", ""},
      {std::string(64, 'A'), ""},
      {"Ünïcode 板 7", ""},
      {"", "Empty: scan or type the board's serial number"},
      {std::string(65, 'A'), "Too long: 65 characters, at most 64"},
      {"a/b", "Not allowed: \"/\" (no path separators)"},
      {"a\\b", "Not allowed: \"\\\" (no path separators)"},
      {"a\tb", "Not allowed: a control character"},
      {"a\x1b[2Jb", "Not allowed: a control character"},
  };
  for (const auto& c : cases) EXPECT_EQ(boardtest::BoardIdentityProblem(c.identity), c.problem) << c.identity;
}

}  // namespace
}  // namespace brenmoor
