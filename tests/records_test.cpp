// The records of real runs on the simulated pod, read as other programs read
// them (the shipped JSON Schema, a JUnit reader), and the records folder as
// a line's stations meet it: missing, read-only, full, a share that goes
// away and comes back, stations killed while they write, stations that
// write into one folder at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "boardtest/demo_download.h"
#include "boardtest/interconnect.h"
#include "records/junit.h"
#include "records/record_files.h"
#include "records/record_keeper.h"
#include "records/record_reading.h"
#include "support/demo_file.h"
#include "support/good_run.h"
#include "support/station.h"
#include "support/status_check.h"

namespace brenmoor {
namespace {

using testsupport::IsOk;

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

using boardtest::DownloadEnd;
using boardtest::RunEnd;
using boardtest::Verdict;

// Runs the shipped readers over `files`: a line for each, as
// read_records.py prints them.
std::map<std::string, std::string> ReadAsOthersDo(const QStringList& files) {
  QProcess reader;
  reader.start("/usr/bin/python3", QStringList{READ_RECORDS, RECORD_SCHEMA} + files);
  EXPECT_TRUE(reader.waitForFinished(60000));
  EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardOutput().toStdString()
                                  << reader.readAllStandardError().toStdString();
  std::map<std::string, std::string> lines;
  for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
    const qsizetype colon = line.indexOf(": ");
    if (colon > 0) lines[line.left(colon).toStdString()] = line.mid(colon + 2).toStdString();
  }
  return lines;
}

QJsonObject ReadJson(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return QJsonDocument::fromJson(file.readAll()).object();
}

std::vector<int> Ints(const QJsonValue& array) {
  std::vector<int> ints;
  for (const QJsonValue v : array.toArray()) ints.push_back(v.toInt());
  return ints;
}

std::set<std::string> Names(const QString& folder) {
  std::set<std::string> names;
  for (const QString& name : QDir(folder).entryList(QDir::Files)) names.insert(name.toStdString());
  return names;
}

const records::StationInfo kStation{"bench-3", "records_test", "0.1", 4711};

// One run of the table and what its record must say.
struct RecordCase {
  const char* name;
  sim::PodConfig config;
  testsupport::Ticked ticked;
  bool withDemoFile;
  const char* end;
  const char* verdict;
  std::map<std::string, std::vector<int>> marked;  // each tested pair, the pins it marked
  const char* download;                            // its end, or nullptr: not started
  const char* junit;                               // what the JUnit reader sees, in part
};

TEST(Records, OfRealRunsSayWhatTheRunFoundAndReadAsTheSchemaAndAJUnitReaderExpect) {
  const std::vector<int> none;
  // Pin 108 is line 3 of port J: stuck high, it fails every walking one but
  // its own, then its own walking zero.
  const std::vector<int> tj = {3, 105, 4, 106, 5, 107, 7, 109, 8, 110, 9, 111, 10, 112, 6, 108};
  const std::string lostAtTheFirst =
      "download=failure:the line was lost: 0 of " + std::to_string(boardtest::kDemoFileSteps) + " records sent";
  const RecordCase cases[] = {
      {"good board, demo loaded",
       {},
       {true, true, true},
       true,
       "finished",
       "passed",
       {{"T/J", none}, {"AD/H", none}, {"A/B", none}, {"C/D", none}, {"F/G", none}},
       "loaded",
       "T/J=passed | AD/H=passed | A/B=passed | C/D=passed | F/G=passed | download=passed"},
      {"good board, no demo",
       {},
       {false, true, false},
       true,
       "finished",
       "passed",
       {{"T/J", none}, {"AD/H", none}},
       nullptr,
       "T/J=passed | AD/H=passed | download=skipped:Load Demo not ticked"},
      {"short 54:55",
       {.board = {.shorts = {{54, 55}}}},
       {true, false, true},
       true,
       "finished",
       "failed",
       {{"A/B", {54, 62, 55, 63}}, {"C/D", none}, {"F/G", none}},
       nullptr,
       "A/B=failure:6 of 18 checks did not read back; pins 54, 62, 55, 63"},
      {"line of port J stuck high",
       {.board = {.stuck = {{108, 1}}}},
       {false, true, false},
       true,
       "finished",
       "failed",
       {{"T/J", tj}, {"AD/H", none}},
       nullptr,
       "T/J=failure:9 of 18 checks did not read back"},
      {"silent pod",
       {.silentFrom = 1},
       {true, true, true},
       true,
       "abandoned",
       "none",
       {},
       nullptr,
       "T/J=error:not tested: the pod did not answer stop, device or reset"},
      {"hang-up during the download",
       {.hangupAt = testsupport::NumberOf("bulk")},
       {true, true, true},
       true,
       "finished",
       "passed",
       {{"T/J", none}, {"AD/H", none}, {"A/B", none}, {"C/D", none}, {"F/G", none}},
       "lineLost",
       lostAtTheFirst.c_str()},
      {"no demo file",
       {},
       {true, false, false},
       false,
       "platformFailure",
       "passed",
       {},
       "fileFailed",
       "download=error:"},
  };
  QTemporaryDir folder;
  QStringList files;
  std::vector<std::pair<const RecordCase*, QString>> made;
  for (const RecordCase& c : cases) {
    testsupport::Station station(c.config, c.ticked);
    if (c.withDemoFile) station.WriteDemoFile(testsupport::DemoFile());
    boardtest::RunOutcome outcome = station.Run(station.settled);
    outcome.board = std::string("SN-") + c.name;
    const std::string name = records::RecordFileName(outcome, kStation, static_cast<int>(made.size()) + 1);
    const Status written = records::WriteRecordFile(folder.path().toStdString(), name,
                                                    records::RecordBytes(diagnosis::Diagnosed(outcome), kStation));
    ASSERT_TRUE(IsOk(written));
    const QString junit = folder.filePath(QString::number(made.size()) + ".xml");
    const Status junitWritten = records::WriteJUnit(diagnosis::Diagnosed(outcome), kStation, junit.toStdString());
    ASSERT_TRUE(IsOk(junitWritten));
    files << folder.filePath(QString::fromStdString(name)) << junit;
    made.emplace_back(&c, folder.filePath(QString::fromStdString(name)));
  }

  const auto read = ReadAsOthersDo(files);
  for (std::size_t i = 0; i < made.size(); ++i) {
    const RecordCase& c = *made[i].first;
    const QString path = made[i].second;
    EXPECT_EQ(read.at(path.toStdString()), "valid") << c.name;
    EXPECT_THAT(read.at(folder.filePath(QString::number(i) + ".xml").toStdString()), HasSubstr(c.junit)) << c.name;
    const QJsonObject record = ReadJson(path);
    EXPECT_EQ(record["end"].toString().toStdString(), c.end) << c.name;
    EXPECT_EQ(record["verdict"].toString().toStdString(), c.verdict) << c.name;
    EXPECT_EQ(record["board"].toString().toStdString(), std::string("SN-") + c.name);
    std::map<std::string, std::vector<int>> marked;
    for (const QJsonValue pair : record["pairs"].toArray()) {
      marked[pair["name"].toString().toStdString()] = Ints(pair["pinsMarked"]);
      EXPECT_EQ(pair["errors"].toInt() > 0, !Ints(pair["pinsMarked"]).empty()) << c.name;
    }
    EXPECT_EQ(marked, c.marked) << c.name;
    if (!c.download) {
      EXPECT_TRUE(record["download"].isNull()) << c.name;
      continue;
    }
    const QJsonObject download = record["download"].toObject();
    EXPECT_EQ(download["end"].toString().toStdString(), c.download) << c.name;
    const int sent = download["recordsSent"].toInt();
    if (std::string(c.download) == "loaded") {
      EXPECT_EQ(sent, boardtest::kDemoFileSteps);
      EXPECT_EQ(download["recordsInFile"].toInt(), boardtest::kDemoFileSteps);
      const std::string& file = testsupport::DemoFile();
      const auto lineEnds = std::count(file.begin(), file.end(), '\r') + std::count(file.begin(), file.end(), '\n');
      EXPECT_GT(download["characters"].toInt(), static_cast<int>(file.size() - static_cast<std::size_t>(lineEnds)))
          << "the records without their line ends, and the commands";
    } else if (std::string(c.download) == "lineLost") {
      EXPECT_EQ(sent, 0) << "the line was gone before the first record";
      EXPECT_EQ(download["recordsInFile"].toInt(), boardtest::kDemoFileSteps);
    } else {
      EXPECT_EQ(sent, 0);
      EXPECT_TRUE(download["recordsInFile"].isNull());
      EXPECT_THAT(record["failure"].toString().toStdString(), HasSubstr("812demoBoot.S19"));
    }
  }
}

// The command a run with the step on sends after `past` of the step's own,
// counted from 1: the step follows the pairs, after its set-ups.
int IntoTheStep(int past) {
  testsupport::Station station({}, {false, true, true});
  const int pairs = static_cast<int>(station.Run().pairs.size());
  EXPECT_EQ(pairs, 5);
  const auto off = station.CommandTexts().size();
  return static_cast<int>(off) + past;
}

// The step of a run with it on, and what its record, its JUnit case, the
// records program's tables and its map say of it.
struct StepRecordCase {
  const char* name;
  sim::PodConfig config;
  bool on;
  std::optional<bool> ran;         // none: no section, as with the switch off
  const char* finding;             // the step's, where it ran
  const char* kind;                // its fault's, or nullptr: none named
  std::vector<std::string> wires;  // "A/B 0": its fault's, winner first
  const char* junit;               // the step's case as the JUnit reader sees it, or nullptr: no case
  const char* fault;               // the records program's line of faults for it, or nullptr: none
  std::vector<std::string> map;    // the map's marks for its fault
};

std::vector<std::string> WiresOf(const QJsonValue& fault) {
  std::vector<std::string> wires;
  for (const QJsonValue wire : fault["wires"].toArray()) {
    wires.push_back(wire["pair"].toString().toStdString() + " " + std::to_string(wire["line"].toInt()));
  }
  return wires;
}

std::vector<std::string> WiresOf(const diagnosis::Fault& fault) {
  std::vector<std::string> wires;
  for (const auto& line : fault.lines) wires.push_back(line.pair + " " + std::to_string(line.bit));
  return wires;
}

TEST(RecordsOfTheStep, CarryItsFindingLikeAPairsThroughTheSchemaJUnitAndTheRecordsProgram) {
  using sim::ShortResolution;
  const int midStep = IntoTheStep(11 + 40);
  const StepRecordCase cases[] = {
      {"the switch off, a short the pairs see",
       {.board = {.shorts = {{54, 55}}}},
       false,
       std::nullopt,
       nullptr,
       nullptr,
       {},
       nullptr,
       nullptr,
       {}},
      {"a good board", {}, true, true, "noFault", nullptr, {}, "interconnect=passed", nullptr, {}},
      {"J0 and A0 shorted, A's driver winning: the pairs miss it",
       {.board = {.shorts = {{52, 105, ShortResolution::FirstWins}}}},
       true,
       true,
       "oneFault",
       "shortedWinning",
       {"A/B 0", "T/J 0"},
       "interconnect=failure:PortT and PortJ line 0 shorted to PortA and PortB line 0, whose driver wins (pins 3 / "
       "105 to 52 / 60); pins 3, 105, 52, 60",
       "Interconnect: PortT and PortJ line 0 shorted to PortA and PortB line 0, whose driver wins (pins 3 / 105 to 52 "
       "/ 60)",
       {"short-3-52", "short-60-105"}},
      {"J0 and A0 shorted, the higher winning",
       {.board = {.shorts = {{105, 52, ShortResolution::HigherWins}}}},
       true,
       true,
       "oneFault",
       "shortedHigh",
       {"T/J 0", "A/B 0"},
       "interconnect=failure:PortT and PortJ line 0 and PortA and PortB line 0 shorted, the higher level winning",
       "Interconnect: PortT and PortJ line 0 and PortA and PortB line 0 shorted, the higher level winning (pins 3-52 / "
       "105-60)",
       {"short-3-52", "short-60-105"}},
      {"H1 and C0 shorted, the lower winning",
       {.board = {.shorts = {{20, 88}}}},
       true,
       true,
       "oneFault",
       "shorted",
       {"AD/H 1", "C/D 0"},
       "interconnect=failure:PortAD and PortH line 1 and PortC and PortD line 0 shorted (pins 76-20 / 88-28)",
       "Interconnect: PortAD and PortH line 1 and PortC and PortD line 0 shorted (pins 76-20 / 88-28)",
       {"short-20-76", "short-28-88"}},
      {"C line 0 stuck low",
       {.board = {.stuck = {{20, 0}}}},
       true,
       true,
       "oneFault",
       "stuck",
       {"C/D 0"},
       "interconnect=failure:PortC and PortD line 0 stuck low or open (pins 20 / 28, either end)",
       "Interconnect: PortC and PortD line 0 stuck low or open (pins 20 / 28, either end)",
       {"level-20", "level-28"}},
      {"two shorts at once",
       {.board = {.shorts = {{105, 52}, {21, 89}}}},
       true,
       true,
       "outsideModel",
       nullptr,
       {},
       "interconnect=failure:more than one fault, or one outside the model",
       nullptr,
       {}},
      {"the pod silent in the middle of the step",
       {.silentFrom = midStep},
       true,
       true,
       "unknown",
       nullptr,
       {},
       "interconnect=failure:unknown: not every wire was read",
       nullptr,
       {}},
      {"the pod silent from the start",
       {.silentFrom = 1},
       true,
       false,
       nullptr,
       nullptr,
       {},
       "interconnect=error:not tested: the pod did not answer stop, device or reset",
       nullptr,
       {}},
  };
  QTemporaryDir folder;
  QStringList files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const StepRecordCase& c = cases[i];
    testsupport::Station station(c.config, {false, true, true});
    station.interconnect = c.on;
    const diagnosis::DiagnosedRun run = diagnosis::Diagnosed(station.Run(station.settled));
    const std::string name = records::RecordFileName(run.outcome, kStation, static_cast<int>(i) + 1);
    ASSERT_TRUE(IsOk(records::WriteRecordFile(folder.path().toStdString(), name, records::RecordBytes(run, kStation))));
    const QString junit = folder.filePath("step" + QString::number(i) + ".xml");
    ASSERT_TRUE(IsOk(records::WriteJUnit(run, kStation, junit.toStdString())));
    files << folder.filePath(QString::fromStdString(name)) << junit;
  }

  const auto others = ReadAsOthersDo(files);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const StepRecordCase& c = cases[i];
    const auto at = 2 * static_cast<qsizetype>(i);  // its record, then its JUnit file
    const QString path = files[at];
    EXPECT_EQ(others.at(path.toStdString()), "valid") << c.name;
    const std::string& junit = others.at(files[at + 1].toStdString());
    if (c.junit) {
      EXPECT_THAT(junit, HasSubstr(c.junit)) << c.name;
    } else {
      EXPECT_THAT(junit, Not(HasSubstr("interconnect"))) << c.name << ": no case with the switch off";
    }

    const QJsonObject record = ReadJson(path);
    EXPECT_EQ(record["schemaVersion"].toInt(), records::kSchemaVersion) << c.name;
    EXPECT_EQ(record.contains("interconnect"), c.ran.has_value()) << c.name;
    const QJsonObject step = record["interconnect"].toObject();
    if (c.ran) {
      EXPECT_EQ(step["ran"].toBool(), *c.ran) << c.name;
    }
    QFile bytes(path);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    records::RecordRead read;
    const records::Read result = records::ReadRecord(bytes.readAll().toStdString(), read);
    ASSERT_TRUE(result.isRecord) << c.name << ": " << records::Described(result.why) << " " << result.detail;
    const auto stepRead = std::find_if(read.pairs.begin(), read.pairs.end(),
                                       [](const records::PairRead& p) { return p.name == diagnosis::kInterconnect; });
    EXPECT_EQ(stepRead != read.pairs.end(), c.ran.value_or(false)) << c.name << ": read as a pair when it ran";
    if (!c.finding) continue;

    const QJsonObject found = step["diagnosis"].toObject();
    EXPECT_EQ(found["finding"].toString().toStdString(), c.finding) << c.name;
    EXPECT_EQ(step["patterns"].toArray().size(), boardtest::kInterconnectPatterns) << c.name;
    const QJsonArray faults = found["faults"].toArray();
    ASSERT_EQ(faults.size(), c.kind ? 1 : 0) << c.name;
    const std::vector<int> marked = Ints(step["pinsMarked"]);
    EXPECT_EQ(step["errors"].toInt() > 0, std::string(c.finding) != "noFault") << c.name;
    EXPECT_EQ(marked.empty(), std::string(c.finding) == "noFault") << c.name;
    EXPECT_EQ(stepRead->pinsMarked, marked) << c.name;
    if (!c.kind) continue;
    std::set<int> faultPins;
    for (const QJsonValue wire : faults[0]["wires"].toArray()) {
      for (const int pin : Ints(wire["pins"])) faultPins.insert(pin);
    }
    EXPECT_EQ(std::set<int>(marked.begin(), marked.end()), faultPins) << c.name << ": both pins of each wire at fault";
    EXPECT_EQ(faults[0]["kind"].toString().toStdString(), c.kind) << c.name;
    EXPECT_EQ(WiresOf(faults[0]), c.wires) << c.name;
    EXPECT_EQ(diagnosis::ShapeOf(stepRead->fault.kind).word, c.kind) << c.name;
    EXPECT_EQ(WiresOf(stepRead->fault), c.wires) << c.name << ": the reader's fault is the record's";
  }

  // The records program, over them all: the step's faults in its table of
  // faults, each once, and on its map.
  for (const QString& junit : files.filter(".xml")) QFile::remove(junit);
  const QString map = folder.filePath("map.svg");
  QProcess summary;
  summary.start(RECORDS, {"--map", map, folder.path()});
  ASSERT_TRUE(summary.waitForFinished(60000));
  const std::string printed = summary.readAllStandardOutput().toStdString();
  EXPECT_EQ(summary.exitCode(), 0) << printed << summary.readAllStandardError().toStdString();
  QFile drawn(map);
  ASSERT_TRUE(drawn.open(QIODevice::ReadOnly));
  const std::string svg = drawn.readAll().toStdString();
  EXPECT_THAT(printed, HasSubstr(std::to_string(std::size(cases)) + " runs in"));
  EXPECT_THAT(printed, HasSubstr("PortA and PortB: lines 2 and 3 shorted (pins 54-55 / 62-63)"));
  for (const StepRecordCase& c : cases) {
    if (c.fault) {
      EXPECT_THAT(printed, HasSubstr(std::string("   1    11.1%  ") + c.fault + "\n")) << c.name;
    }
    for (const std::string& mark : c.map) EXPECT_THAT(svg, HasSubstr("id=\"" + mark + "\"")) << c.name;
  }
  EXPECT_THAT(printed, HasSubstr("interconnect")) << "the step's pins are ranked with their pair, the step";
}

// A record is never written over another, and a folder that is not there
// takes none.
TEST(RecordFiles, NeverOverwriteAndNameWhatFailed) {
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString();
  ASSERT_TRUE(IsOk(records::WriteRecordFile(dir, "a.json", "{\"first\":1}")));
  const Status again = records::WriteRecordFile(dir, "a.json", "{\"second\":2}");
  EXPECT_THAT(again.error, HasSubstr("a record of that name is there already"));
  EXPECT_EQ(ReadJson(folder.filePath("a.json"))["first"].toInt(), 1);
  const Status missing = records::WriteRecordFile(dir + "/gone", "b.json", "{}");
  EXPECT_THAT(missing.error, HasSubstr(dir + "/gone/b.json"));
  EXPECT_THAT(missing.error, HasSubstr("no such folder"));
}

// What a writer killed on a file system without unnamed temporary files
// leaves beside the records is removed once its process no longer runs.
TEST(RecordFiles, LeftoversOfStoppedWritersOfThisHostAreRemoved) {
  QTemporaryDir folder;
  QProcess ended;
  ended.start("true");
  ASSERT_TRUE(ended.waitForStarted());
  const QString gone = QString::number(ended.processId());
  ASSERT_TRUE(ended.waitForFinished());
  const QString running = QString::number(QCoreApplication::applicationPid());
  const QStringList names = {
      "20261230T153301.123Z_bench-3_" + gone + "_1.json.Ab12Cd",                   // this host, writer gone: removed
      "20261230T153301.123Z_bench-3_" + running + "_1.json.Ab12Cd",                // this host, writer running
      "20261230T153301.123Z_bench-4_" + gone + "_1.json.Ab12Cd",                   // another host's
      "20261230T153301.123Z_bench-3_" + gone + "_2.json",                          // a record
      "20261230T153301.123Z_bench-3_" + gone + "_3_0123456789abcdef.json.Ab12Cd",  // with a random part: removed
  };
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(records::RemoveLeftovers(folder.path().toStdString(), "bench-3"), 2);
  EXPECT_EQ(Names(folder.path()),
            (std::set<std::string>{names[1].toStdString(), names[2].toStdString(), names[3].toStdString()}));
}

// The station's view of a folder that goes away and comes back: records go
// to the spool, which is said once, and go to the folder, oldest first and
// each once, when it takes them again.
TEST(RecordKeeper, SpoolsWhileTheFolderIsGoneSaysSoOnceAndHandsOverOnceItIsBack) {
  QTemporaryDir root;
  const std::string folder = root.filePath("line3").toStdString();
  const std::string spool = root.filePath("spool").toStdString();
  std::vector<std::string> said;
  std::mutex saidMutex;
  records::RecordKeeper keeper(folder, spool, kStation, [&](const std::string& line) {
    const std::lock_guard lock(saidMutex);
    said.push_back(line);
  });
  boardtest::RunOutcome outcome;
  outcome.started = std::chrono::system_clock::now();
  for (int run = 0; run < 3; ++run) {
    keeper.HandOverSpool();
    outcome.board = "SN" + std::to_string(run);
    keeper.Keep(diagnosis::Diagnosed(outcome));
  }
  keeper.Flush();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_THAT(said[0], HasSubstr("Records kept in " + spool));
  EXPECT_THAT(said[0], HasSubstr("no such folder"));
  const std::string spooled = records::SpoolFor(spool, folder);
  EXPECT_EQ(records::RecordFilesIn(spooled).size(), 3);

  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  keeper.HandOverSpool();
  outcome.board = "SN3";
  keeper.Keep(diagnosis::Diagnosed(outcome));
  keeper.Flush();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_THAT(said[1], HasSubstr("3 spooled record(s) handed to " + folder));
  EXPECT_TRUE(records::RecordFilesIn(spooled).isEmpty());
  const QStringList kept = records::RecordFilesIn(folder);
  ASSERT_EQ(kept.size(), 4);
  std::vector<std::string> boards;
  for (const QString& name : kept) {
    boards.push_back(ReadJson(QDir(QString::fromStdString(folder)).filePath(name))["board"].toString().toStdString());
  }
  EXPECT_EQ(boards, (std::vector<std::string>{"SN0", "SN1", "SN2", "SN3"})) << "oldest first, each once";
}

// A copy that reached the folder before the station was stopped, its spool
// file still there, is not copied again.
TEST(RecordFiles, HandOverTakesARecordTheFolderHasAlreadyOnlyOnce) {
  QTemporaryDir root;
  const std::string folder = root.filePath("line").toStdString();
  const std::string spool = root.filePath("spool").toStdString();
  QDir().mkpath(QString::fromStdString(folder));
  boardtest::RunOutcome outcome;
  outcome.board = "SN1";
  const QByteArray first = records::RecordBytes(diagnosis::Diagnosed(outcome), kStation);
  outcome.board = "SN2";
  ASSERT_TRUE(IsOk(records::SpoolRecordFile(spool, folder, "1.json", first)));
  ASSERT_TRUE(IsOk(records::SpoolRecordFile(spool, folder, "2.json",
                                            records::RecordBytes(diagnosis::Diagnosed(outcome), kStation))));
  ASSERT_TRUE(IsOk(records::WriteRecordFile(folder, "1.json", first)));
  const records::HandOver handed = records::HandOverSpool(spool, folder);
  EXPECT_EQ(handed.handed, 2);
  EXPECT_EQ(handed.left, 0);
  EXPECT_EQ(records::RecordFilesIn(folder), (QStringList{"1.json", "2.json"}));
  EXPECT_TRUE(records::RecordFilesIn(records::SpoolFor(spool, folder)).isEmpty());
}

// A station as a process: brenmoor-console on a pod that never answers,
// which ends its run in about three seconds.
struct Ran {
  int status = -1;
  std::string out;
};

QStringList ConsoleArguments(const QString& folder) { return {"--silent-from=1", "--records", folder}; }

QProcessEnvironment WithSpoolUnder(const QString& dataHome) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_DATA_HOME", dataHome);
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  return environment;
}

// The lines of `out` the records printed.
std::vector<std::string> RecordsLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while ((at = out.find("[records] ", at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end;
  }
  return lines;
}

// Every file in `folder` is a whole record: named *.json, read to its end.
void ExpectOnlyWholeRecords(const QString& folder, const std::string& when) {
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    EXPECT_TRUE(name.endsWith(".json")) << when << ": " << name.toStdString() << " is not a record";
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << when << ": " << name.toStdString() << " is not whole";
  }
}

// The share a line's stations write to, as it fails: read-only, gone, full.
// In a mount namespace of its own (as root, or as this user mapped to root)
// it is a bind mount of a folder, then a small tmpfs.
TEST(RecordsFolder, ThatFailsAsAShareDoesLosesNoRecordAndSaysSoOncePerRun) {
  QTemporaryDir root;
  for (const char* dir : {"backing", "share", "full", "data"}) ASSERT_TRUE(QDir(root.path()).mkdir(dir));
  QStringList args = {"--mount", "--propagation", "private"};
  if (::getuid() != 0) args << "--map-root-user";
  args << "sh"
       << "-c"
       << R"(set -e
cd "$1"
run() { "$2" --silent-from=1 --records "$3" > "out.$4" 2>&1 || true; }
mount --bind backing share; mkdir share/line3
run x "$2" share/line3 1
mount -o remount,bind,ro share
run x "$2" share/line3 2
mount -o remount,bind,rw share
umount share
run x "$2" share/line3 3
mount --bind backing share
run x "$2" share/line3 4
mount -t tmpfs -o size=64k tmpfs full; mkdir full/line3
dd if=/dev/zero of=full/filler bs=1k count=256 2>/dev/null || true
run x "$2" full/line3 5
rm full/filler
run x "$2" full/line3 6
ls full/line3 > full.list
)"
       << "sh" << root.path() << CONSOLE;
  QProcess series;
  series.setProcessChannelMode(QProcess::MergedChannels);
  series.setProcessEnvironment(WithSpoolUnder(root.filePath("data")));
  series.start("unshare", args);
  ASSERT_TRUE(series.waitForFinished(120000));
  ASSERT_EQ(series.exitCode(), 0) << "the mounts could not be made: " << series.readAll().toStdString();

  auto out = [&](int run) {
    QFile file(root.filePath("out." + QString::number(run)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return RecordsLines(file.readAll().toStdString());
  };
  const std::string spool = root.filePath("data/brenmoor/spool").toStdString();
  // Each folder's records wait in a spool subfolder of their own.
  auto kept = [&](const char* folder) {
    return "[records] Records kept in " + records::SpoolFor(spool, root.filePath(folder).toStdString()) +
           " until the records folder takes them: ";
  };
  EXPECT_TRUE(out(1).empty());
  ASSERT_EQ(out(2).size(), 1u);
  EXPECT_THAT(out(2)[0], HasSubstr(kept("share/line3")));
  ASSERT_EQ(out(3).size(), 1u);
  EXPECT_THAT(out(3)[0], HasSubstr(kept("share/line3")));
  EXPECT_THAT(out(3)[0], HasSubstr("no such folder"));
  EXPECT_EQ(out(4), (std::vector<std::string>{"[records] 2 spooled record(s) handed to share/line3"}));
  ASSERT_EQ(out(5).size(), 1u);
  EXPECT_THAT(out(5)[0], HasSubstr(kept("full/line3")));
  EXPECT_EQ(out(6), (std::vector<std::string>{"[records] 1 spooled record(s) handed to full/line3"}));

  const QString line3 = root.filePath("backing/line3");
  ExpectOnlyWholeRecords(line3, "after the series");
  std::set<qint64> processes;
  for (const std::string& name : Names(line3)) {
    processes.insert(
        ReadJson(QDir(line3).filePath(QString::fromStdString(name)))["station"].toObject()["process"].toInteger());
  }
  EXPECT_EQ(processes.size(), 4u) << "the four runs on the share, each once";
  EXPECT_EQ(Names(line3).size(), 4u);
  QFile list(root.filePath("full.list"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.readAll().count(".json"), 2) << "both runs on the full disk, once it had room";
  for (const char* given : {"share/line3", "full/line3"}) {
    EXPECT_TRUE(records::RecordFilesIn(records::SpoolFor(spool, root.filePath(given).toStdString())).isEmpty())
        << given;
  }
}

// A station's run on a folder that answers, then two with the records
// folder on a share that hangs in each file operation (a FUSE file system,
// in a mount namespace of its own that goes with the runs): the second
// starts with the first's record in the spool. How long each took, what
// each printed, and where the records are.
struct OnAHangingShare {
  struct Run {
    int status = -1;
    double seconds = 0;
    std::string out;
  };
  Run answering;
  std::vector<Run> hanging;
  std::set<std::string> inShare;
  std::set<std::string> inSpool;
};

OnAHangingShare RunOnAHangingShare(const QString& program, const QStringList& args, double hangSeconds) {
  QTemporaryDir root;
  for (const char* dir : {"backing", "share", "data", "answering"}) EXPECT_TRUE(QDir(root.path()).mkdir(dir));
  QStringList unshare = {"--mount", "--propagation", "private", "--kill-child"};
  if (::getuid() != 0) unshare << "--map-root-user";
  // The file system's daemon lives two minutes at most, whatever becomes of
  // the test: the mount goes with it.
  unshare << "sh"
          << "-c"
          << R"sh(set -e
cd "$1"; share=$2; hang=$3; shift 3
mkdir -p backing/line3
timeout 120 /usr/bin/python3 "$share" backing share "$hang" & fuse=$!
trap 'umount -l share 2>/dev/null || true; kill $fuse 2>/dev/null || true' EXIT
n=0; until mountpoint -q share; do n=$((n + 1)); [ $n -lt 100 ] || exit 3; sleep 0.1; done
run() {
  s=$(date +%s%N); status=0
  "$@" --records "$folder" > "out.$where" 2>&1 || status=$?
  echo "$status $(( ($(date +%s%N) - s) / 1000000 ))" > "took.$where"
}
where=answering folder=answering run "$@"
where=0 folder=share/line3 run "$@"
where=1 folder=share/line3 run "$@"
)sh"
          << "sh" << root.path() << HANGING_SHARE << QString::number(hangSeconds) << program << args;
  QProcess namespaced;
  namespaced.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = WithSpoolUnder(root.filePath("data"));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  namespaced.setProcessEnvironment(environment);
  namespaced.start("unshare", unshare);
  EXPECT_TRUE(namespaced.waitForFinished(150000));
  EXPECT_EQ(namespaced.exitCode(), 0) << "the share could not be mounted: " << namespaced.readAll().toStdString();
  const auto ran = [&root](const QString& where) {
    OnAHangingShare::Run run;
    QFile took(root.filePath("took." + where));
    QFile out(root.filePath("out." + where));
    if (!took.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "no run " << where.toStdString();
      return run;
    }
    const QList<QByteArray> figures = took.readAll().trimmed().split(' ');
    run.status = figures.value(0).toInt();
    run.seconds = figures.value(1).toDouble() / 1000;
    run.out = out.readAll().toStdString();
    return run;
  };
  const auto records = [](const QString& folder) {
    std::set<std::string> names;
    for (const QString& name : records::RecordFilesIn(folder.toStdString())) names.insert(name.toStdString());
    return names;
  };
  OnAHangingShare result{
      ran("answering"),
      {ran("0"), ran("1")},
      records(root.filePath("backing/line3")),
      records(QString::fromStdString(records::SpoolFor(root.filePath("data/brenmoor/spool").toStdString(),
                                                       root.filePath("share/line3").toStdString())))};
  std::printf("%s on a folder that answers: %.2f s; on a share that hangs %g s an operation: %.2f s, then %.2f s\n",
              QFileInfo(program).fileName().toStdString().c_str(), result.answering.seconds, hangSeconds,
              result.hanging[0].seconds, result.hanging[1].seconds);
  return result;
}

// What each run on a share that hangs must show: it ended within the
// keeper's bound, the file operation then under way (the kernel lets the
// process go once its FUSE daemon answers) and a busy machine's slack; it
// said where its record went and why; and each run's record is in the
// spool or the share, the last run's in the spool.
void ExpectBoundedAndNoneLost(const OnAHangingShare& ran, double hangSeconds) {
  const double bound = std::chrono::duration<double>(records::RecordKeeper::kEndBound).count();
  for (const OnAHangingShare::Run& run : ran.hanging) {
    EXPECT_EQ(run.status, ran.answering.status) << run.out;
    EXPECT_LT(run.seconds, ran.answering.seconds + bound + hangSeconds + 2) << run.out;
    EXPECT_THAT(run.out, HasSubstr(" until the records folder takes them: the records folder share/line3 did not "
                                   "answer within 3 s"));
  }
  std::set<std::string> kept = ran.inSpool;
  kept.insert(ran.inShare.begin(), ran.inShare.end());
  EXPECT_EQ(kept.size(), 2u) << "each run's record, in the spool or the share";
  EXPECT_GE(ran.inSpool.size(), 1u) << "the last run's record waits in the spool";
}

// A share that hangs holds the end of brenmoor-console for the keeper's
// bound and no more, with the hand-over of a spooled record under way too.
TEST(RecordsFolder, ThatHangsHoldsTheEndAFewSecondsAndLosesNoRecord) {
  constexpr double kHang = 2;
  const OnAHangingShare ran = RunOnAHangingShare(CONSOLE, {"--silent-from=1"}, kHang);
  EXPECT_EQ(ran.answering.status, 1) << ran.answering.out;
  ExpectBoundedAndNoneLost(ran, kHang);
}

// Stations killed at random moments, many times, while they hand over a
// full spool or write their own record: the folder never holds a partial
// file, and every record that was whole somewhere is whole somewhere still,
// in the folder or in the spool (in both when the kill fell between a copy
// and the spool file's removal: the next hand-over then only removes it).
TEST(RecordsFolder, AStationKilledAtAnyMomentLeavesWholeRecordsAndLosesNone) {
  QTemporaryDir root;
  const QString folder = root.filePath("line3");
  const QString spool = QString::fromStdString(
      records::SpoolFor(root.filePath("data/brenmoor/spool").toStdString(), folder.toStdString()));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(spool));
  boardtest::RunOutcome outcome;
  for (int n = 1; n <= 300; ++n) {
    outcome.started = std::chrono::system_clock::now();
    const std::string name = records::RecordFileName(outcome, kStation, n);
    const QByteArray bytes = records::RecordBytes(diagnosis::Diagnosed(outcome), kStation);
    ASSERT_TRUE(IsOk(records::WriteRecordFile(spool.toStdString(), name, bytes)));
  }
  const std::set<std::string> spooled = Names(spool);
  auto* random = QRandomGenerator::global();
  int completedRuns = 0;
  for (int kill = 0; kill < 16; ++kill) {
    // Half during the hand-over at the start, half about when the record is
    // written at the end.
    const int after = kill % 2 == 0 ? random->bounded(0, 150) : random->bounded(2900, 3300);
    QProcess station;
    station.setProcessEnvironment(WithSpoolUnder(root.filePath("data")));
    station.start(CONSOLE, ConsoleArguments(folder));
    ASSERT_TRUE(station.waitForStarted());
    if (!station.waitForFinished(after)) {
      station.kill();
      station.waitForFinished();
    } else {
      ++completedRuns;
    }
    const std::string when = "killed after " + std::to_string(after) + " ms";
    ExpectOnlyWholeRecords(folder, when);
    ExpectOnlyWholeRecords(spool, when);
    const std::set<std::string> inFolder = Names(folder);
    const std::set<std::string> inSpool = Names(spool);
    for (const std::string& name : spooled) {
      EXPECT_TRUE(inFolder.count(name) + inSpool.count(name) >= 1) << when << ": " << name << " lost";
    }
  }
  // One more run, left to finish, hands over what is left.
  QProcess last;
  last.setProcessEnvironment(WithSpoolUnder(root.filePath("data")));
  last.start(CONSOLE, ConsoleArguments(folder));
  ASSERT_TRUE(last.waitForFinished(60000));
  EXPECT_TRUE(Names(spool).empty());
  const std::set<std::string> inFolder = Names(folder);
  for (const std::string& name : spooled) EXPECT_EQ(inFolder.count(name), 1u) << name;
  EXPECT_GE(inFolder.size(), spooled.size() + static_cast<std::size_t>(completedRuns) + 1);
}

// Stations of one line write into one folder at once: every record, each
// under a name of its own.
TEST(RecordsFolder, StationsWritingAtOnceKeepEveryRecord) {
  QTemporaryDir root;
  const QString folder = root.filePath("line3");
  ASSERT_TRUE(QDir().mkpath(folder));
  constexpr int kStations = 6;
  std::vector<std::unique_ptr<QProcess>> stations;
  for (int n = 0; n < kStations; ++n) {
    auto& station = stations.emplace_back(std::make_unique<QProcess>());
    station->setProcessEnvironment(WithSpoolUnder(root.filePath("data" + QString::number(n))));
    station->start(CONSOLE, ConsoleArguments(folder) + QStringList{"--board", "SN" + QString::number(n)});
  }
  for (auto& station : stations) ASSERT_TRUE(station->waitForFinished(60000));
  ExpectOnlyWholeRecords(folder, "after the stations");
  std::set<std::string> boards;
  for (const std::string& name : Names(folder))
    boards.insert(ReadJson(QDir(folder).filePath(QString::fromStdString(name)))["board"].toString().toStdString());
  EXPECT_EQ(boards, (std::set<std::string>{"SN0", "SN1", "SN2", "SN3", "SN4", "SN5"}));
}

// The window's station keeps a record of each run too, says in its log
// where it kept one the folder could not take, and hands it over as its next
// run starts, then ends as it should.
TEST(RecordsOfTheWindow, TheDemoKeepsItsRunsRecordAndSaysWhereWhenTheFolderIsMissing) {
  QTemporaryDir root;
  const QString folder = root.filePath("line3");
  const QString missing = root.filePath("missing");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString spooled = QString::fromStdString(
      records::SpoolFor(root.filePath("data/brenmoor/spool").toStdString(), missing.toStdString()));
  // The folder, then one that is not there (the record is spooled), then
  // that one made (the spool is handed over as the run starts).
  const std::vector<QString> runs = {folder, missing, missing};
  for (std::size_t run = 0; run < runs.size(); ++run) {
    if (run == 2) {
      ASSERT_TRUE(QDir().mkpath(missing));
    }
    QProcess demo;
    QProcessEnvironment environment = WithSpoolUnder(root.filePath("data"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(DEMO, {"--auto", "--short=54:55", "--records", runs[run]});
    ASSERT_TRUE(demo.waitForFinished(120000));
    EXPECT_EQ(demo.exitCode(), 1) << "the board failed";
    const std::string out = demo.readAll().toStdString();
    EXPECT_THAT(out, ::testing::Not(HasSubstr("option not defined")));
    if (run == 1) {
      EXPECT_THAT(out, HasSubstr("Records kept in " + spooled.toStdString()));
      EXPECT_EQ(records::RecordFilesIn(spooled.toStdString()).size(), 1);
    } else {
      EXPECT_THAT(out, ::testing::Not(HasSubstr("Records kept in")));
    }
  }
  EXPECT_TRUE(records::RecordFilesIn(spooled.toStdString()).isEmpty()) << "handed over as the last run started";
  EXPECT_EQ(Names(folder).size(), 1u);
  ASSERT_EQ(Names(missing).size(), 2u) << "the spooled record and the last run's";
  for (const QString& where : {folder, missing}) {
    for (const std::string& name : Names(where)) {
      const QJsonObject record = ReadJson(QDir(where).filePath(QString::fromStdString(name)));
      EXPECT_EQ(record["station"].toObject()["program"].toString(), "brenmoor-demo");
      EXPECT_EQ(record["verdict"].toString(), "failed");
    }
  }
}

// A run the pod ends with "Connection Problem" ends the window's program:
// not before its record is in the folder, and with the run's status.
struct ProgramEnder {
  const char* where;
  std::string fault;
};

TEST(RecordsOfTheWindow, ARunThatEndsTheProgramLeavesItsRecordAndItsStatus) {
  using testsupport::NumberOf;
  const std::vector<ProgramEnder> enders = {
      {"the first pair's set-up", "--silent-from=" + std::to_string(NumberOf("mm 29 ff"))},
      {"a later pair's set-up", "--no-answer=" + std::to_string(NumberOf("mm 06 ff"))},
      {"F/G's extra check", "--no-answer=" + std::to_string(NumberOf("mm 08 B"))},
  };
  for (const ProgramEnder& ender : enders) {
    SCOPED_TRACE(ender.where);
    QTemporaryDir root;
    const QString folder = root.filePath("line3");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess demo;
    QProcessEnvironment environment = WithSpoolUnder(root.filePath("data"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    demo.setProcessEnvironment(environment);
    demo.start(DEMO, {"--auto", QString::fromStdString(ender.fault), "--records", folder});
    ASSERT_TRUE(demo.waitForFinished(120000));
    EXPECT_EQ(demo.exitCode(), 1) << "the run was not judged";
    EXPECT_THAT(demo.readAllStandardOutput().toStdString(), HasSubstr("BDM POD CONNECTION OK")) << "the log printed";
    const std::set<std::string> kept = Names(folder);
    ASSERT_EQ(kept.size(), 1u) << "the run's record";
    const QJsonObject record = ReadJson(QDir(folder).filePath(QString::fromStdString(*kept.begin())));
    EXPECT_EQ(record["end"].toString(), "programEnded");
    EXPECT_EQ(record["verdict"].toString(), "none");
  }
}

// The window's program too: its end waits for a share that hangs a few
// seconds only.
TEST(RecordsOfTheWindow, OnAShareThatHangsTheDemoEndsAFewSecondsLateAndLosesNoRecord) {
  constexpr double kHang = 3;
  const OnAHangingShare ran = RunOnAHangingShare(DEMO, {"--auto", "--short=54:55"}, kHang);
  EXPECT_EQ(ran.answering.status, 1) << ran.answering.out;
  ExpectBoundedAndNoneLost(ran, kHang);
}

}  // namespace
}  // namespace brenmoor
