// brenmoor-records as an engineer runs it, on the records of real runs of
// brenmoor-console on the simulated pod (made once for the suite), and on
// files beside them that are not records. What it says is checked against
// the records as Qt's own JSON reader reads them; its map is checked pixel
// by pixel at the pins' places, from the same layout, in the PNG and in its
// page as headless Chromium shows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "records/map/pin_map.h"
#include "records/record.h"
#include "support/as_a_user.h"

namespace brenmoor {
namespace {

using records::PinPlace;
using records::PinShade;

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

Ran Finished(QProcess& process, const QString& what) {
  // Only a guard against a hang: every run here takes seconds at most.
  EXPECT_TRUE(process.waitForFinished(120000)) << what.toStdString() << " did not end";
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

Ran Run(const QString& program, const QStringList& args) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // No display, as on a station's server.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  process.setProcessEnvironment(environment);
  process.start(program, args);
  return Finished(process, program + " " + args.join(' '));
}

Ran Records(const QStringList& args) { return Run(BRENMOOR_RECORDS, args); }

// "PortA and PortB" for "A/B", as the diagnosis titles a pair.
QString PairTitle(const QString& name) { return "Port" + name.section('/', 0, 0) + " and Port" + name.section('/', 1); }

// A record as Qt's JSON reader reads it: what the summary must agree with.
struct Known {
  QString file;
  QString host;
  QString day;
  QString verdict;
  QString end;
  std::set<int> pins;
  QString pair;                // of the first pin marked
  QStringList diagnoses;       // "PortA and PortB: lines 2 and 3 shorted (...)", of each pair with a finding
  std::set<QString> faults;    // those of the pairs where one fault was found
  std::set<QString> findings;  // of the pairs where none was
};

Known KnownFrom(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
  Known known{path,
              record["station"].toObject()["host"].toString(),
              record["started"].toString().left(10),
              record["verdict"].toString(),
              record["end"].toString(),
              {},
              {}};
  for (const QJsonValue pair : record["pairs"].toArray()) {
    for (const QJsonValue pin : pair.toObject()["pinsMarked"].toArray()) {
      if (known.pins.empty()) known.pair = pair.toObject()["name"].toString();
      known.pins.insert(pin.toInt());
    }
    const QJsonObject diagnosis = pair.toObject()["diagnosis"].toObject();
    const QString finding = diagnosis["finding"].toString();
    if (finding == "noFault") continue;
    known.diagnoses << PairTitle(pair.toObject()["name"].toString()) + ": " + diagnosis["text"].toString();
    if (finding == "oneFault") {
      known.faults.insert(known.diagnoses.back());
    } else {
      known.findings.insert(finding);
    }
  }
  return known;
}

std::vector<Known> KnownIn(const QString& folder) {
  std::vector<Known> known;
  for (const QString& name : QDir(folder).entryList({"*.json"}, QDir::Files))
    known.push_back(KnownFrom(folder + "/" + name));
  return known;
}

std::array<std::int64_t, 113> PinCounts(const std::vector<Known>& known) {
  std::array<std::int64_t, 113> counts{};
  for (const Known& k : known) {
    for (const int pin : k.pins) ++counts[static_cast<std::size_t>(pin)];
  }
  return counts;
}

// The text with each run of spaces made one.
std::string Squeezed(const std::string& text) { return QString::fromStdString(text).simplified().toStdString(); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (const QString& line : QString::fromStdString(text).split('\n')) lines.push_back(line.toStdString());
  return lines;
}

// A line of CSV cut into its cells, quoted ones unquoted.
QStringList CsvCells(const QString& line) {
  QStringList cells{""};
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells << "";
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

class RecordsTest : public ::testing::Test {
 protected:
  // Six real runs, side by side: one good board, two with a short, one with a
  // stuck line, one with an open line, and one whose pod does not answer (abandoned).
  static void SetUpTestSuite() {
    scratchDir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(Folder());
    const std::vector<QStringList> faults = {
        {}, {"--short=54:55"}, {"--short=54:55"}, {"--stuck=108:1"}, {"--open=74:0"}, {"--no-answer=3"}};
    std::vector<std::unique_ptr<QProcess>> runs;
    for (std::size_t i = 0; i < faults.size(); ++i) {
      runs.push_back(std::make_unique<QProcess>());
      runs.back()->start(BRENMOOR_CONSOLE,
                         QStringList{"--records", Folder(), "--board", QString("B%1").arg(i + 1)} + faults[i]);
    }
    for (auto& run : runs) Finished(*run, "brenmoor-console");
  }
  static void TearDownTestSuite() { scratchDir.reset(); }

  static QString Folder() { return scratchDir->filePath("records"); }
  static QString Scratch(const QString& name) { return scratchDir->filePath(name); }

  static std::unique_ptr<QTemporaryDir> scratchDir;
};

std::unique_ptr<QTemporaryDir> RecordsTest::scratchDir;

TEST_F(RecordsTest, TheRunsLeftTheirRecords) {
  const std::vector<Known> known = KnownIn(Folder());
  ASSERT_EQ(known.size(), 6u);
  std::map<QString, int> verdicts;
  for (const Known& k : known) ++verdicts[k.verdict];
  EXPECT_EQ(verdicts["passed"], 1);
  EXPECT_EQ(verdicts["failed"], 4);
  EXPECT_EQ(verdicts["none"], 1);
}

TEST_F(RecordsTest, SumsUpTheRunsAsTheirRecordsSay) {
  const std::vector<Known> known = KnownIn(Folder());
  const Ran ran = Records({Folder()});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::vector<std::string> lines = Lines(ran.out);
  const std::string host = QSysInfo::machineHostName().toStdString();
  const std::string day = known.front().day.toStdString();
  EXPECT_EQ(lines[0], "6 runs in " + QDir::toNativeSeparators(Folder()).toStdString() +
                          ": 1 passed, 4 failed, 1 not judged (1 abandoned); yield 20.0% of the 5 boards judged");
  EXPECT_NE(ran.out.find("By station\nstation  runs  passed  failed  not judged  yield\n"), std::string::npos)
      << "the columns are padded: " << ran.out;
  std::set<std::string> squeezed;
  for (const std::string& line : lines) squeezed.insert(Squeezed(line));
  EXPECT_TRUE(squeezed.count(host + " 6 1 4 1 20.0%")) << ran.out;
  EXPECT_TRUE(squeezed.count(day + " 6 1 4 1 20.0%")) << ran.out;

  // The Pareto: every pin the records marked, once, most often first, with
  // its count, its pair and the pins marked with it in the same runs.
  const std::array<std::int64_t, 113> counts = PinCounts(known);
  const auto first = std::find(lines.begin(), lines.end(), "Pins marked, most often first");
  ASSERT_NE(first, lines.end()) << ran.out;
  std::set<int> listed;
  std::int64_t previous = 1 << 30;
  for (auto line = first + 2; line != lines.end() && !line->empty(); ++line) {
    const QStringList cells = QString::fromStdString(*line).simplified().split(' ');
    ASSERT_GE(cells.size(), 5) << *line;
    const int pin = cells[0].toInt();
    const std::int64_t runs = cells[1].toLongLong();
    EXPECT_TRUE(listed.insert(pin).second) << "pin " << pin << " listed twice";
    EXPECT_EQ(runs, counts[static_cast<std::size_t>(pin)]) << *line;
    EXPECT_LE(runs, previous) << "not most often first: " << *line;
    previous = runs;
    for (const Known& k : known) {
      if (k.pins.count(pin) && k.pins.size() > 1 && k.pins.size() <= 6) {
        for (const int other : k.pins) {
          if (other != pin) {
            EXPECT_NE(line->find(std::to_string(other) + " ("), std::string::npos) << *line;
          }
        }
      }
    }
  }
  std::set<int> marked;
  for (int pin = 1; pin <= 112; ++pin) {
    if (counts[static_cast<std::size_t>(pin)] > 0) marked.insert(pin);
  }
  EXPECT_EQ(listed, marked);
  // The short of 54 and 55 is on A/B: both pins, in both of its runs.
  EXPECT_TRUE(squeezed.count("54 2 33.3% A/B 55 (2), 62 (2), 63 (2)")) << ran.out;
  EXPECT_EQ(ran.out.find("skipped"), std::string::npos) << "nothing to skip: " << ran.out;
}

// The faults the diagnoses found alone on a pair, most often first, as the
// records word them; the runs whose diagnosis named none in one line, with
// the failed run of a version-1 record, which has no diagnosis.
TEST_F(RecordsTest, RanksTheFaultsTheDiagnosesFound) {
  const std::vector<Known> known = KnownIn(Folder());
  const QString folder = Scratch("with-version-1");
  QDir().mkpath(folder);
  for (const Known& k : known) ASSERT_TRUE(QFile::copy(k.file, folder + "/" + QFileInfo(k.file).fileName()));
  const auto shorted = std::find_if(known.begin(), known.end(), [](const Known& k) { return k.pins.count(54); });
  ASSERT_NE(shorted, known.end());
  QJsonObject old = QJsonDocument::fromJson(ReadFile(shorted->file)).object();
  old["schemaVersion"] = 1;
  QJsonArray pairs;
  for (const QJsonValue pair : old["pairs"].toArray()) {
    QJsonObject v1 = pair.toObject();
    v1.remove("diagnosis");
    pairs.append(v1);
  }
  old["pairs"] = pairs;
  WriteFile(folder + "/version-1.json", QJsonDocument(old).toJson());

  std::map<std::string, std::int64_t> runs;
  std::int64_t several = 0;
  for (const Known& k : known) {
    for (const QString& fault : k.faults) ++runs[fault.toStdString()];
    several += static_cast<std::int64_t>(k.findings.count("several"));
  }
  ASSERT_EQ(several, 1) << "the open line of F/G reads as several faults";
  const Ran ran = Records({folder});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::vector<std::string> lines = Lines(ran.out);
  const auto title = std::find(lines.begin(), lines.end(), "Faults, most often first");
  ASSERT_NE(title, lines.end()) << ran.out;
  ASSERT_EQ(*(title + 1), "runs  of runs  fault");
  std::map<std::string, std::int64_t> listed;
  std::int64_t previous = 1 << 30;
  auto line = title + 2;
  for (; line != lines.end() && !line->empty() && line->rfind("Not named", 0) != 0; ++line) {
    const QRegularExpressionMatch row =
        QRegularExpression(R"(^ *(\d+) +([0-9.]+%)  (.+)$)").match(QString::fromStdString(*line));
    ASSERT_TRUE(row.hasMatch()) << *line;
    const std::int64_t count = row.captured(1).toLongLong();
    EXPECT_TRUE(listed.emplace(row.captured(3).toStdString(), count).second) << "listed twice: " << *line;
    EXPECT_EQ(row.captured(2), QString::asprintf("%.1f%%", 100.0 * static_cast<double>(count) / 7)) << *line;
    EXPECT_LE(count, previous) << "not most often first: " << *line;
    previous = count;
  }
  EXPECT_EQ(listed, runs) << ran.out;
  EXPECT_EQ(listed["PortA and PortB: lines 2 and 3 shorted (pins 54-55 / 62-63)"], 2) << "not the version-1 run's";
  EXPECT_EQ(listed["PortT and PortJ: line 3 stuck high or open (pins 6 / 108, either end)"], 1);
  ASSERT_NE(line, lines.end());
  EXPECT_EQ(*line,
            "Not named as one fault: 1 run where several faults fit and the checks cannot tell them apart; "
            "1 run failed in records without a diagnosis (schema version 1)");
}

// A fault is counted by what it is, not by its words: a record that words
// the short otherwise (as a station of another version might) is one more
// run of the same fault, worded as this version words it, in the summary
// and on the map alike.
TEST_F(RecordsTest, AFaultWordedOtherwiseIsTheSameFaultInTheSummaryAndOnTheMap) {
  const std::vector<Known> known = KnownIn(Folder());
  const QString folder = Scratch("reworded");
  QDir().mkpath(folder);
  for (const Known& k : known) ASSERT_TRUE(QFile::copy(k.file, folder + "/" + QFileInfo(k.file).fileName()));
  const auto shorted = std::find_if(known.begin(), known.end(), [](const Known& k) { return k.pins.count(54); });
  ASSERT_NE(shorted, known.end());
  const QString reworded = "lines 2 and 3 bridged (pins 54-55 / 62-63)";
  QJsonObject record = QJsonDocument::fromJson(ReadFile(shorted->file)).object();
  QJsonArray pairs = record["pairs"].toArray();
  for (qsizetype i = 0; i < pairs.size(); ++i) {
    QJsonObject pair = pairs[i].toObject();
    if (pair["name"] != "A/B") continue;
    QJsonObject diagnosis = pair["diagnosis"].toObject();
    ASSERT_EQ(diagnosis["finding"], "oneFault");
    diagnosis["text"] = reworded;
    QJsonArray faults = diagnosis["faults"].toArray();
    QJsonObject fault = faults[0].toObject();
    fault["text"] = reworded;
    faults[0] = fault;
    diagnosis["faults"] = faults;
    pair["diagnosis"] = diagnosis;
    pairs[i] = pair;
  }
  record["pairs"] = pairs;
  WriteFile(folder + "/" + QFileInfo(shorted->file).fileName(), QJsonDocument(record).toJson());

  const QString svg = Scratch("reworded.svg");
  const Ran ran = Records({"--map", svg, folder});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string fault = "PortA and PortB: lines 2 and 3 shorted (pins 54-55 / 62-63)";
  const std::vector<std::string> lines = Lines(ran.out);
  std::vector<std::string> rows;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(rows),
               [](const std::string& line) { return line.find("PortA and PortB") != std::string::npos; });
  EXPECT_EQ(rows, (std::vector<std::string>{"   2    33.3%  " + fault})) << "one fault of two runs: " << ran.out;
  EXPECT_EQ(ran.out.find("bridged"), std::string::npos) << ran.out;

  // The map draws the same fault, of the same runs, named once.
  QXmlStreamReader xml(ReadFile(svg));
  std::map<QString, std::pair<int, QString>> shorts;  // by id: the runs and the tip
  QString inShort;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QString id = xml.attributes().value("id").toString();
    if (id.startsWith("short-")) {
      inShort = id;
      shorts[id].first = xml.attributes().value("data-count").toInt();
    } else if (xml.name() == QString("title") && !inShort.isEmpty()) {
      shorts[inShort].second = xml.readElementText();
      inShort.clear();
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  for (const char* id : {"short-54-55", "short-62-63"}) {
    ASSERT_EQ(shorts.count(id), 1u) << id << " not drawn";
    EXPECT_EQ(shorts[id].first, 2) << id << ": the runs the summary counts";
    EXPECT_EQ(shorts[id].second.toStdString(), fault + ": 2 runs") << id << ": the fault, once";
  }
}

TEST_F(RecordsTest, CsvHasOneLinePerRun) {
  const QString csv = Scratch("runs.csv");
  const Ran ran = Records({"--csv", csv, Folder()});
  ASSERT_EQ(ran.status, 0) << ran.err;
  QStringList lines = QString::fromUtf8(ReadFile(csv)).split('\n');
  ASSERT_EQ(lines.takeLast(), "") << "every line ends";
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], "file,started,station,program,board,end,verdict,seconds,failed pairs,pins marked,diagnoses");
  std::set<QString> files;
  int shorts = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList cells = CsvCells(lines[i]);
    ASSERT_EQ(cells.size(), 11) << lines[i].toStdString();
    const Known known = KnownFrom(cells[0]);
    files.insert(cells[0]);
    EXPECT_EQ(cells[2], known.host);
    EXPECT_EQ(cells[3], "brenmoor-console");
    EXPECT_TRUE(cells[4].startsWith('B')) << "the board: " << lines[i].toStdString();
    EXPECT_EQ(cells[5], known.end);
    EXPECT_EQ(cells[6], known.verdict);
    std::set<int> pins;
    for (const QString& pin : cells[9].split(' ', Qt::SkipEmptyParts)) pins.insert(pin.toInt());
    EXPECT_EQ(pins, known.pins) << lines[i].toStdString();
    EXPECT_EQ(cells[10], known.diagnoses.join(" | ")) << lines[i].toStdString();
    shorts += cells[10].contains("PortA and PortB: lines 2 and 3 shorted (pins 54-55 / 62-63)") ? 1 : 0;
  }
  EXPECT_EQ(shorts, 2) << "the runs with the short say so";
  EXPECT_EQ(files.size(), 6u) << "each run once";
}

TEST_F(RecordsTest, SinceLeavesOutTheRunsBeforeIt) {
  const QDate day = QDate::fromString(KnownIn(Folder()).front().day, Qt::ISODate);
  struct Case {
    QString since;
    const char* runs;
  };
  for (const Case& c : {Case{day.toString(Qt::ISODate), "6 runs"}, Case{day.addDays(1).toString(Qt::ISODate), "0 runs"},
                        Case{day.addDays(-30).toString(Qt::ISODate), "6 runs"}}) {
    const Ran ran = Records({"--since", c.since, Folder()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out.rfind(
                  std::string(c.runs) + " in " + Folder().toStdString() + " since " + c.since.toStdString() + ": ", 0),
              0u)
        << ran.out;
  }
}

// Files that are not records, beside the real ones and in a folder under
// them: each is counted by what it is, in one line, and the runs are the same.
TEST_F(RecordsTest, FilesThatAreNotRecordsAreCountedAndSkipped) {
  const QString folder = Scratch("mixed");
  QDir().mkpath(folder + "/older/deeper");
  const QStringList real = QDir(Folder()).entryList({"*.json"}, QDir::Files);
  for (const QString& name : real) ASSERT_TRUE(QFile::copy(Folder() + "/" + name, folder + "/older/" + name));
  // The altered copies start from a run that tested its pairs: the runs'
  // records come in no set order, and an abandoned one has none.
  QByteArray record;
  for (const QString& name : real) {
    record = ReadFile(Folder() + "/" + name);
    if (!QJsonDocument::fromJson(record).object()["pairs"].toArray().isEmpty()) break;
  }
  ASSERT_FALSE(QJsonDocument::fromJson(record).object()["pairs"].toArray().isEmpty()) << "no run tested a pair";
  auto changed = [&](const std::function<void(QJsonObject&)>& change) {
    QJsonObject object = QJsonDocument::fromJson(record).object();
    change(object);
    return QJsonDocument(object).toJson();
  };
  WriteFile(folder + "/garbage.json", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  WriteFile(folder + "/empty.json", "");
  WriteFile(folder + "/cut-short.json", record.left(record.size() / 2));
  WriteFile(folder + "/older/deeper/nested.json", QByteArray(200000, '['));
  WriteFile(folder + "/huge.json", record + QByteArray(2 << 20, ' '));
  WriteFile(folder + "/other.json", R"({"schema": "some-other-tool", "schemaVersion": 1})");
  WriteFile(folder + "/list.json", "[1, 2, 3]");
  WriteFile(folder + "/version0.json", changed([](QJsonObject& o) { o["schemaVersion"] = 0; }));
  WriteFile(folder + "/older/newer-version.json", changed([](QJsonObject& o) {
              o["schemaVersion"] = records::kSchemaVersion + 1;
              o["newField"] = QJsonObject{{"what", "a later station's"}};
              o.remove("verdict");
            }));
  WriteFile(folder + "/no-verdict.json", changed([](QJsonObject& o) { o.remove("verdict"); }));
  WriteFile(folder + "/bad-pin.json", changed([](QJsonObject& o) {
              QJsonArray pairs = o["pairs"].toArray();
              QJsonObject pair = pairs[0].toObject();
              pair["pinsMarked"] = QJsonArray{54, 113};
              pairs[0] = pair;
              o["pairs"] = pairs;
            }));
  WriteFile(folder + "/no-diagnosis.json", changed([](QJsonObject& o) {
              QJsonArray pairs = o["pairs"].toArray();
              QJsonObject pair = pairs[0].toObject();
              pair.remove("diagnosis");
              pairs[0] = pair;
              o["pairs"] = pairs;
            }));
  ASSERT_EQ(::mkfifo((folder + "/pipe.json").toLocal8Bit().constData(), 0644), 0) << "a named pipe: no hang";
  ASSERT_TRUE(QFile::link(folder + "/nowhere", folder + "/dangling.json"));
  // Not named as a record: not looked at.
  WriteFile(folder + "/notes.txt", "not a record, nor named as one");
  ASSERT_TRUE(QDir().mkpath(folder + "/folder.json"));

  const Ran ran = Records({folder});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out.rfind("6 runs in " + folder.toStdString() + ": 1 passed, 4 failed, 1 not judged", 0), 0u)
      << ran.out;
  const std::vector<std::string> lines = Lines(ran.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("skipped", 0) == 0; }),
            1);
  EXPECT_NE(ran.out.find("\nskipped 14 files that are not records: 2 not a regular file, 1 larger than 1 MiB, "
                         "4 not JSON, 2 not a run's record, 1 of a schema version this program does not know, "
                         "1 of a newer schema version (up to " +
                         std::to_string(records::kSchemaVersion + 1) + "; this program reads 1 to " +
                         std::to_string(records::kSchemaVersion) +
                         ": a newer brenmoor-records reads them), "
                         "3 damaged (1 pairs.diagnosis; 1 pairs.pinsMarked; 1 verdict)\n"),
            std::string::npos)
      << ran.out;
}

// As an ordinary user, who may not read a file: it is counted too. Root
// reads anything, so the run is nobody's then.
TEST_F(RecordsTest, AFileItMayNotReadIsCounted) {
  const QTemporaryDir home;
  QFile::setPermissions(home.path(), QFile::permissions(home.path()) | QFile::ExeOther | QFile::ReadOther);
  const QString folder = home.filePath("records");
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ExeOther | QFile::ReadOther);
  for (const QString& name : QDir(Folder()).entryList({"*.json"}, QDir::Files)) {
    ASSERT_TRUE(QFile::copy(Folder() + "/" + name, folder + "/" + name));
    QFile::setPermissions(folder + "/" + name, QFile::permissions(folder + "/" + name) | QFile::ReadOther);
  }
  ASSERT_TRUE(QFile::copy(Folder() + "/" + QDir(Folder()).entryList({"*.json"}).front(), folder + "/secret.json"));
  ASSERT_TRUE(QFile::setPermissions(folder + "/secret.json", QFileDevice::Permissions()));
  QProcess process;
  testsupport::StartAsAUser(process, home, BRENMOOR_RECORDS, {folder});
  const Ran ran = Finished(process, "brenmoor-records as a user");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out.rfind("6 runs in ", 0), 0u) << ran.out;
  EXPECT_NE(ran.out.find("\nskipped 1 file that is not a record: 1 not readable\n"), std::string::npos) << ran.out;
}

TEST_F(RecordsTest, AFolderThatIsNotThereIsSaidAndTheOthersRead) {
  const QString missing = Scratch("no-such-folder");
  const Ran ran = Records({missing, Folder()});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("brenmoor-records: cannot read the folder " + missing.toStdString() + ": no such folder"),
            std::string::npos)
      << ran.err;
  EXPECT_EQ(ran.out.rfind("6 runs in " + missing.toStdString() + ", " + Folder().toStdString() + ": ", 0), 0u)
      << ran.out;
}

// A file it cannot write is said, by its name, and the summary is printed
// all the same; a file option without a file is refused.
TEST_F(RecordsTest, AFileItCannotWriteIsSaidAndTheSummaryPrintedAllTheSame) {
  for (const char* option : {"--csv", "--summary-csv", "--html", "--map"}) {
    const QString path = Scratch("no-such-folder/out") + (QString(option) == "--map" ? ".png" : "");
    const Ran ran = Records({option, path, Folder()});
    EXPECT_EQ(ran.status, 1) << option << ": " << ran.err;
    EXPECT_NE(ran.err.find("brenmoor-records: cannot write " + path.toStdString() + ": "), std::string::npos)
        << option << ": " << ran.err;
    EXPECT_EQ(ran.out.rfind("6 runs in ", 0), 0u) << option << ": " << ran.out;
    EXPECT_FALSE(QFileInfo::exists(path)) << option;

    const Ran refused = Records({option, "", Folder()});
    EXPECT_EQ(refused.status, 2) << option << " with no file: " << refused.err;
    EXPECT_NE(refused.err.find(option), std::string::npos) << "the option is named: " << refused.err;
  }
}

// As a spreadsheet would take a cell of ours: one that starts as a formula
// does after an apostrophe.
QString AsCsvCell(const QString& cell) {
  return !cell.isEmpty() && QString("=+-@\t\r").contains(cell[0]) ? "'" + cell : cell;
}

// The blocks of lines of the page as python3's HTML parser reads it, in the
// summary's order: the totals, each table (its title, its rows, its note),
// what is said of a table that has nothing, the files skipped. Each line as
// its cells.
std::vector<std::vector<QStringList>> PageBlocks(const QString& read) {
  std::vector<std::vector<QStringList>> blocks;
  QString last;  // the kind of the line before
  for (const QString& line : read.split('\n', Qt::SkipEmptyParts)) {
    const QString kind = line.section(' ', 0, 0);
    const QString id = line.section(' ', 1, 1);
    if (kind == "h1" || kind == "svg" || kind == "table") continue;
    // A paragraph without an id under a title says it has no rows; one
    // with an id of its own is a table's note.
    const bool own = kind == "h2" || id == "totals" || id == "skipped" || (kind == "p" && id == "-" && last != "h2");
    if (own || blocks.empty()) blocks.emplace_back();
    if (kind == "row") {
      blocks.back().push_back(line.section(' ', 2).split('|'));
    } else {
      blocks.back().push_back({line.section(' ', kind == "p" ? 2 : 1)});
    }
    last = kind;
  }
  return blocks;
}

// Each table as the text prints it, as the CSV holds it (read by python3's
// csv module) and as the page shows it (read by its HTML parser): the same
// blocks, lines and cells, in the same order, records whose station's name
// is a formula, quotes, commas and markup among them.
TEST_F(RecordsTest, EachTableIsTheSameInTheTextTheCsvAndThePage) {
  const QString folder = Scratch("three-ways");
  QDir().mkpath(folder);
  const std::vector<Known> known = KnownIn(Folder());
  for (const Known& k : known) ASSERT_TRUE(QFile::copy(k.file, folder + "/" + QFileInfo(k.file).fileName()));
  const QString formula = R"(=HYPERLINK("http://example.invalid/?a,b"),"x")";
  const QString markup = R"(<b>bench & "7"</b>)";
  for (const QString& host : {formula, markup}) {
    QJsonObject record = QJsonDocument::fromJson(ReadFile(known.front().file)).object();
    QJsonObject station = record["station"].toObject();
    station["host"] = host;
    record["station"] = station;
    WriteFile(folder + "/" + QString::number(qHash(host)) + ".json", QJsonDocument(record).toJson());
  }
  WriteFile(folder + "/garbage.json", "not a record");
  const QString csv = Scratch("tables.csv");
  const QString page = Scratch("tables.html");
  const Ran ran = Records({"--summary-csv", csv, "--html", page, folder});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_FALSE(QString::fromUtf8(ReadFile(page)).contains("<b>")) << "the station's markup is escaped";

  const Ran csvRead = brenmoor::Run("python3", {READ_CSV, csv});
  ASSERT_EQ(csvRead.status, 0) << csvRead.err;
  std::vector<std::vector<QStringList>> csvBlocks(1);
  for (const QJsonValue row : QJsonDocument::fromJson(QByteArray::fromStdString(csvRead.out)).array()) {
    if (row.toArray().isEmpty()) {
      csvBlocks.emplace_back();
      continue;
    }
    QStringList cells;
    for (const QJsonValue cell : row.toArray()) cells << cell.toString();
    csvBlocks.back().push_back(cells);
  }
  const Ran pageRead = brenmoor::Run("python3", {READ_PAGE, page});
  ASSERT_EQ(pageRead.status, 0) << pageRead.err;
  const std::vector<std::vector<QStringList>> pageBlocks = PageBlocks(QString::fromStdString(pageRead.out));
  std::vector<std::vector<std::string>> textBlocks(1);
  for (const std::string& line : Lines(ran.out)) {
    if (line.empty()) {
      textBlocks.emplace_back();
    } else {
      textBlocks.back().push_back(line);
    }
  }
  while (!textBlocks.empty() && textBlocks.back().empty()) textBlocks.pop_back();

  // The totals, the faults, the pins, the stations, the days, the first
  // record's board (copied twice: tested three times), the skipped.
  ASSERT_EQ(pageBlocks.size(), 7u) << pageRead.out;
  ASSERT_EQ(csvBlocks.size(), pageBlocks.size()) << ReadFile(csv).toStdString();
  ASSERT_EQ(textBlocks.size(), pageBlocks.size()) << ran.out;
  for (std::size_t b = 0; b < pageBlocks.size(); ++b) {
    ASSERT_EQ(csvBlocks[b].size(), pageBlocks[b].size()) << "block " << b << " of the CSV: " << csvRead.out;
    ASSERT_EQ(textBlocks[b].size(), pageBlocks[b].size()) << "block " << b << " of the text: " << ran.out;
    for (std::size_t l = 0; l < pageBlocks[b].size(); ++l) {
      const QStringList& cells = pageBlocks[b][l];
      QStringList asCsv;
      for (const QString& cell : cells) asCsv << AsCsvCell(cell);
      EXPECT_EQ(csvBlocks[b][l].join('|').toStdString(), asCsv.join('|').toStdString())
          << "block " << b << ", line " << l << " of the CSV";
      EXPECT_EQ(Squeezed(textBlocks[b][l]), Squeezed(cells.join(' ').toStdString())) << "block " << b << ", line " << l;
    }
  }
  ASSERT_EQ(pageBlocks[3].front().join('|').toStdString(), "By station");
  std::set<QString> stations;
  for (const QStringList& row : pageBlocks[3]) stations.insert(row.front());
  EXPECT_TRUE(stations.count(formula) && stations.count(markup)) << pageRead.out;
  ASSERT_EQ(pageBlocks[5].front().join('|').toStdString(), "Boards tested more than once");
  // Whichever run's record comes first, its board and verdict three times.
  const QJsonObject first = QJsonDocument::fromJson(ReadFile(known.front().file)).object();
  const QString verdict = first["verdict"].toString() == "none" ? "not judged" : first["verdict"].toString();
  EXPECT_EQ(pageBlocks[5].back().join('|'), first["board"].toString() + "|3|" + QStringList(3, verdict).join(", "));
  EXPECT_EQ(pageBlocks[6].front().front().toStdString(), "skipped 1 file that is not a record: 1 not JSON");
}

// The pixel of the map at (x, y), as red, green and blue.
layout::Rgb PixelAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return {c.red(), c.green(), c.blue()};
}

bool Near(layout::Rgb a, layout::Rgb b) {
  return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2;
}

std::string Said(layout::Rgb c) { return QString::asprintf("#%02x%02x%02x", c.red, c.green, c.blue).toStdString(); }

// Every pin of `image`, whose map's corner is at `offset`, is shaded exactly
// when the records marked it, in the shade of its count; the others plain.
void ExpectPinsShadedAsMarked(const QImage& image, QPoint offset, const std::array<std::int64_t, 113>& counts) {
  ASSERT_FALSE(image.isNull());
  const std::int64_t most = *std::max_element(counts.begin(), counts.end());
  int shaded = 0;
  for (int pin = 1; pin <= 112; ++pin) {
    const records::MapRect r = PinPlace(pin);
    const std::int64_t count = counts[static_cast<std::size_t>(pin)];
    // Inside the pin's edge, clear of its number.
    for (const QPoint at : {QPoint(r.left + 2, r.top + 2), QPoint(r.left + r.width - 3, r.top + r.height - 3)}) {
      const layout::Rgb seen = PixelAt(image, offset.x() + at.x(), offset.y() + at.y());
      if (count > 0) {
        EXPECT_TRUE(Near(seen, PinShade(count, most)))
            << "pin " << pin << " marked " << count << " times: " << Said(seen) << ", not "
            << Said(PinShade(count, most));
      } else {
        EXPECT_TRUE(Near(seen, records::kPlainPin)) << "pin " << pin << " never marked, yet " << Said(seen);
      }
    }
    if (count > 0) ++shaded;
  }
  EXPECT_EQ(shaded > 0, most > 0);
}

// Where the map's corner is in `image`: where every pin's corners are in
// the shade of its count; none when nowhere.
std::optional<QPoint> MapIn(const QImage& image, const std::array<std::int64_t, 113>& counts) {
  const std::int64_t most = *std::max_element(counts.begin(), counts.end());
  const records::MapRect last = PinPlace(85);
  for (int y = 0; y + last.top + last.height < image.height(); ++y) {
    for (int x = 0; x < 100 && x + last.left + last.width < image.width(); ++x) {
      bool all = true;
      for (int pin = 1; pin <= 112 && all; ++pin) {
        const records::MapRect r = PinPlace(pin);
        const layout::Rgb shade = PinShade(counts[static_cast<std::size_t>(pin)], most);
        all = Near(PixelAt(image, x + r.left + 2, y + r.top + 2), shade) &&
              Near(PixelAt(image, x + r.left + r.width - 3, y + r.top + r.height - 3), shade);
      }
      if (all) return QPoint(x, y);
    }
  }
  return std::nullopt;
}

TEST_F(RecordsTest, TheMapShadesExactlyThePinsTheRecordsMarked) {
  const QString empty = Scratch("empty");
  QDir().mkpath(empty);
  for (const QString& folder : {Folder(), empty}) {
    const QString png = Scratch("map.png");
    const QString svg = Scratch("map.svg");
    const Ran ran = Records({"--map", png, folder});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::array<std::int64_t, 113> counts = PinCounts(KnownIn(folder));
    const QImage image(png);
    ExpectPinsShadedAsMarked(image, {0, 0}, counts);
    EXPECT_EQ(image.size(), QSize(records::DrawnPinMap(counts, 0).width, records::DrawnPinMap(counts, 0).height));

    // The SVG: each pin's box with its count and its shade.
    ASSERT_EQ(Records({"--map", svg, folder}).status, 0);
    const std::int64_t most = *std::max_element(counts.begin(), counts.end());
    QXmlStreamReader xml(ReadFile(svg));
    std::set<int> seen;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QString("rect")) continue;
      const QString id = xml.attributes().value("id").toString();
      if (!id.startsWith("pin-")) continue;
      const int pin = id.mid(4).toInt();
      seen.insert(pin);
      const std::int64_t count = counts[static_cast<std::size_t>(pin)];
      EXPECT_EQ(xml.attributes().value("data-count").toLongLong(), count) << "pin " << pin;
      const layout::Rgb fill = count > 0 ? PinShade(count, most) : records::kPlainPin;
      EXPECT_EQ(xml.attributes().value("fill").toString().toStdString(), Said(fill)) << "pin " << pin;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(seen.size(), 112u);
  }
}

records::MapPoint CentreOf(int pin) {
  const records::MapRect r = PinPlace(pin);
  return {r.left + r.width / 2.0, r.top + r.height / 2.0};
}

bool InPin(double x, double y) {
  for (int pin = 1; pin <= 112; ++pin) {
    const records::MapRect r = PinPlace(pin);
    if (x >= r.left && x <= r.left + r.width && y >= r.top && y <= r.top + r.height) return true;
  }
  return false;
}

// The short of 54 and 55 joins 54-55 and 62-63: in the SVG, a line from
// before one pin to before the other, inside the chip and clear of every
// pin, with its count; in the PNG, that line in the faults' colour. The stuck
// line of pins 6 and 108 carries its level, 1, on both pins, with its one
// run. F/G's open line read as several faults: nothing is drawn of it.
TEST_F(RecordsTest, TheMapDrawsTheShortsAndTheStuckLinesFound) {
  const QString png = Scratch("faults.png");
  const QString svg = Scratch("faults.svg");
  ASSERT_EQ(Records({"--map", png, Folder()}).status, 0);
  ASSERT_EQ(Records({"--map", svg, Folder()}).status, 0);
  const QImage image(png);
  ASSERT_FALSE(image.isNull());

  QXmlStreamReader xml(ReadFile(svg));
  std::map<QString, QXmlStreamAttributes> named;
  std::map<QString, QStringList> texts;  // the texts after each level's box: its level, its runs
  QString lastMark;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QString id = xml.attributes().value("id").toString();
    if (id.startsWith("short-") || id.startsWith("level-")) {
      named[id] = xml.attributes();
      lastMark = id.startsWith("level-") ? id : QString();
    } else if (xml.name() == QString("text") && !lastMark.isEmpty()) {
      texts[lastMark] << xml.readElementText();
      if (texts[lastMark].size() == 2) lastMark.clear();
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  std::set<QString> ids;
  for (const auto& [id, attributes] : named) ids.insert(id);
  EXPECT_EQ(ids, (std::set<QString>{"short-54-55", "short-62-63", "level-6", "level-108"}));
  for (const auto& [one, other] : std::vector<std::pair<int, int>>{{54, 55}, {62, 63}}) {
    const QXmlStreamAttributes& line = named[QString("short-%1-%2").arg(one).arg(other)];
    EXPECT_EQ(line.value("data-count").toInt(), 2) << "the two runs with the short";
    std::vector<records::MapPoint> points;
    for (const QString& point : line.value("points").toString().split(' ')) {
      points.push_back({point.section(',', 0, 0).toDouble(), point.section(',', 1).toDouble()});
    }
    ASSERT_GE(points.size(), 2u) << line.value("points").toString().toStdString();
    // Pins 54 and 55 are on the left side, 62 and 63 on the bottom row.
    const bool left = one == 54;
    EXPECT_EQ(left ? points.front().y : points.front().x, left ? CentreOf(one).y : CentreOf(one).x);
    EXPECT_EQ(left ? points.back().y : points.back().x, left ? CentreOf(other).y : CentreOf(other).x);
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_FALSE(InPin(points[i].x, points[i].y)) << "pins " << one << " and " << other << ": a point on a pin";
      if (i == 0) continue;
      const int x = static_cast<int>(std::lround((points[i - 1].x + points[i].x) / 2));
      const int y = static_cast<int>(std::lround((points[i - 1].y + points[i].y) / 2));
      EXPECT_TRUE(Near(PixelAt(image, x, y), records::kFaultMark))
          << "pins " << one << " and " << other << " at (" << x << ", " << y << "): " << Said(PixelAt(image, x, y));
    }
  }
  for (const char* level : {"level-6", "level-108"}) {
    const QXmlStreamAttributes& box = named[level];
    const int x = box.value("x").toInt();
    const int y = box.value("y").toInt();
    EXPECT_TRUE(Near(PixelAt(image, x + 1, y + 1), records::kFaultMark)) << level << " in the PNG";
    EXPECT_EQ(texts[level], (QStringList{"1", "1"})) << level << ": its level and its runs";
  }
}

// Headless Chromium on a profile of its own that it throws away, reaching
// nothing. Without its sandbox only as root, which it refuses otherwise.
Ran Chromium(const QStringList& args) {
  const QTemporaryDir profile;
  QStringList all{"--headless",
                  "--disable-gpu",
                  "--no-first-run",
                  "--disable-background-networking",
                  "--disable-component-update",
                  "--disable-sync",
                  "--user-data-dir=" + profile.path(),
                  "--hide-scrollbars",
                  "--force-device-scale-factor=1"};
  if (::geteuid() == 0) all << "--no-sandbox";
  return Run("chromium", all + args);
}

// The page's title counts its runs as the text does: one run, not "1 runs".
TEST_F(RecordsTest, ThePagesTitleCountsOneRunAsOne) {
  const QString folder = Scratch("one-run");
  QDir().mkpath(folder);
  const Known first = KnownIn(Folder()).front();
  ASSERT_TRUE(QFile::copy(first.file, folder + "/" + QFileInfo(first.file).fileName()));
  const QString page = Scratch("one-run.html");
  const Ran ran = Records({"--html", page, folder});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const QString html = QString::fromUtf8(ReadFile(page));
  const QString title = QRegularExpression("<title>([^<]*)</title>").match(html).captured(1);
  EXPECT_TRUE(title.startsWith("Board test runs: 1 run, yield ")) << title.toStdString();
}

TEST_F(RecordsTest, ThePageShowsTheTablesAndTheMapInChromium) {
  const QString page = Scratch("runs.html");
  const Ran ran = Records({"--html", page, Folder()});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const QString html = QString::fromUtf8(ReadFile(page));
  // One page: nothing to fetch, nothing to run.
  for (const char* fetching : {"<script", "src=", "href=", "url(", "@import", "<link"}) {
    EXPECT_FALSE(html.contains(fetching, Qt::CaseInsensitive)) << fetching;
  }

  const Ran dom = Chromium({"--dump-dom", QUrl::fromLocalFile(page).toString()});
  ASSERT_EQ(dom.status, 0) << dom.err;
  const std::string totals = Lines(ran.out).front();
  EXPECT_NE(dom.out.find("<p id=\"totals\">" + totals + "</p>"), std::string::npos) << dom.out;
  const std::array<std::int64_t, 113> counts = PinCounts(KnownIn(Folder()));
  for (int pin = 1; pin <= 112; ++pin) {
    const std::int64_t count = counts[static_cast<std::size_t>(pin)];
    const std::string row =
        "<tr><td class=\"n\">" + std::to_string(pin) + "</td><td class=\"n\">" + std::to_string(count) + "</td>";
    EXPECT_EQ(dom.out.find(row) != std::string::npos, count > 0) << "pin " << pin << " in the pins' table";
  }
  EXPECT_NE(dom.out.find("<td>" + QSysInfo::machineHostName().toStdString() + "</td><td class=\"n\">6</td>"),
            std::string::npos)
      << "the station's row";
  // The faults' table, as the summary prints it.
  const std::vector<std::string> lines = Lines(ran.out);
  const auto faults = std::find(lines.begin(), lines.end(), "Faults, most often first");
  ASSERT_NE(faults, lines.end()) << ran.out;
  int rows = 0;
  for (auto line = faults + 2; line != lines.end() && line->rfind("Not named", 0) != 0; ++line, ++rows) {
    const QStringList cells = QString::fromStdString(*line).trimmed().split(QRegularExpression("  +"));
    ASSERT_EQ(cells.size(), 3) << *line;
    EXPECT_NE(dom.out.find(QString("<tr><td class=\"n\">%1</td><td class=\"n\">%2</td><td>%3</td></tr>")
                               .arg(cells[0], cells[1], cells[2])
                               .toStdString()),
              std::string::npos)
        << *line;
  }
  EXPECT_EQ(rows, 2) << ran.out;
  EXPECT_NE(dom.out.find("<p id=\"not-one-fault\">Not named as one fault: 1 run where several faults fit"),
            std::string::npos)
      << dom.out;

  // The map after the faults, as on its own.
  const QString shot = Scratch("page.png");
  const Ran shown = Chromium({"--window-size=1300,2000", "--screenshot=" + shot, QUrl::fromLocalFile(page).toString()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const QImage image(shot);
  const std::optional<QPoint> at = MapIn(image, counts);
  ASSERT_TRUE(at) << "the map is not in the page as the browser shows it";
  ExpectPinsShadedAsMarked(image, *at, counts);
}

}  // namespace
}  // namespace brenmoor

namespace brenmoor {
namespace {

// A board that failed its read-back, was repaired and passed, and another
// that passed once, all by real runs with the read-back on: the summary
// counts the downloads read back and lists the board tested twice with its
// verdicts in the order of its runs.
TEST(RecordsOfReadBacks, CountTheDownloadsReadBackAndTheBoardsTestedAgain) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto console = [&folder](const QStringList& more) {
    auto run = std::make_unique<QProcess>();
    run->start(BRENMOOR_CONSOLE, QStringList{"--records", folder.path(), "--verify"} + more);
    return run;
  };
  {
    // The first two side by side; the repaired board after its first run.
    auto failed = console({"--board", "SN-7", "--eeprom-stuck=F010:0", "--junit", folder.filePath("SN-7.xml")});
    auto other = console({"--board", "SN-8"});
    EXPECT_EQ(Finished(*failed, "the run whose EEPROM byte will not program").status, 1);
    EXPECT_EQ(Finished(*other, "the good board's run").status, 0);
  }
  auto repaired = console({"--board", "SN-7"});
  EXPECT_EQ(Finished(*repaired, "the repaired board's run").status, 0);
  // Its JUnit XML, as a JUnit reader takes it: the download failed, every pair passed.
  // Debian's Python, which has Debian's JUnit reader.
  const Ran junit = brenmoor::Run("/usr/bin/python3", {CHECK_RUN_FILES, "junit", folder.filePath("SN-7.xml"),
                                                       "board SN-7", "T/J=passed", "A/B=passed", "download=failure"});
  EXPECT_EQ(junit.status, 0) << junit.out << junit.err;

  const Ran ran = Records({folder.path()});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string text = Squeezed(ran.out);
  EXPECT_THAT(text, ::testing::HasSubstr("Downloads read back read back runs verified 2 not as the file 1")) << ran.out;
  EXPECT_THAT(text,
              ::testing::HasSubstr("Boards tested more than once board runs verdicts in order SN-7 2 failed, passed"))
      << ran.out;
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("SN-8 "))) << "a board tested once is not listed: " << ran.out;
}

// Records without a read-back (before version 3, or with it off) add no
// table: the summary reads as it always did.
TEST_F(RecordsTest, NoReadBackNoBoardTestedAgainNoTable) {
  const Ran ran = Records({Folder()});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_THAT(ran.out, ::testing::Not(::testing::HasSubstr("Downloads read back")));
  EXPECT_THAT(ran.out, ::testing::Not(::testing::HasSubstr("Boards tested more than once")));
}

}  // namespace
}  // namespace brenmoor
