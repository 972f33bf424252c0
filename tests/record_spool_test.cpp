// Where each run's record ends up, through brenmoor-console on a real file
// system: the spool's records go to the folder they were meant for, names
// never collide (stations of one host name, each process 1, starting
// together), damaged spool files are set aside, the spool is no records
// folder, `--records none` keeps none; a board identity a scanner typed with
// a control character reaches JUnit and the record; the record's diagnosis
// says what was printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "diagnosis/diagnosis.h"
#include "records/record.h"
#include "records/record_files.h"
#include "support/status_check.h"

namespace brenmoor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::IsOk;

struct Ran {
  int status = -1;
  std::string out;
};

// brenmoor-console with `arguments`, its spool under `root`/data and, when
// given, the system's records setting in `root`/config, started in `root`.
Ran Console(const QString& root, const QStringList& arguments, const QString& settingFolder = {}) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_DATA_HOME", QDir(root).filePath("data"));
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  if (!settingFolder.isEmpty()) {
    QDir(root).mkpath("config/brenmoor");
    QFile conf(QDir(root).filePath("config/brenmoor/brenmoor.conf"));
    EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[Records]\nFolder=" + settingFolder.toUtf8() + "\n");
    environment.insert("XDG_CONFIG_DIRS", QDir(root).filePath("config"));
  }
  QProcess console;
  console.setProcessEnvironment(environment);
  console.setWorkingDirectory(root);
  console.setProcessChannelMode(QProcess::MergedChannels);
  console.start(CONSOLE, arguments);
  EXPECT_TRUE(console.waitForFinished(60000));
  return {console.exitCode(), console.readAll().toStdString()};
}

// A run on a pod that never answers: it ends in about three seconds.
QStringList QuickRun(const QString& records, const QString& board) {
  return {"--silent-from=1", "--records", records, "--board", board};
}

QString SpoolOf(const QString& root) { return QDir(root).filePath("data/brenmoor/spool"); }

QString SpoolFor(const QString& root, const QString& folder) {
  return QString::fromStdString(records::SpoolFor(SpoolOf(root).toStdString(), folder.toStdString()));
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// The boards of the records in `folder`, one entry a record.
std::multiset<std::string> Boards(const QString& folder) {
  std::multiset<std::string> boards;
  for (const QString& name : QDir(folder).entryList({"*.json"}, QDir::Files)) {
    const QJsonObject record = QJsonDocument::fromJson(Bytes(QDir(folder).filePath(name))).object();
    boards.insert(record["board"].toString().toStdString());
  }
  return boards;
}

std::vector<std::string> LinesStarting(const std::string& out, const std::string& start) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while ((at = out.find(start, at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at + start.size(), end - at - start.size()));
    at = end;
  }
  return lines;
}

// Folders the spool takes for one, and folders it keeps apart, as each
// system compares paths.
TEST(Spool, KeepsOneSubfolderPerRecordsFolderAsTheSystemComparesPaths) {
  struct Case {
    const char* a;
    const char* b;
    bool windows;
    bool same;
  };
  const Case cases[] = {
      {"/srv/line3", "/srv/line3/", false, true},
      {"/srv/line3", "/srv/./x/../line3", false, true},
      {"/srv/line3", "/srv/Line3", false, false},
      {"/srv/line3", "/srv/line4", false, false},
      {R"(\\server\share\line3)", "//SERVER/share/Line3/", true, true},
      {R"(\\server\share\line3)", R"(\server\share\line3)", true, false},
      {R"(C:\Records\line3)", "c:/records/LINE3", true, true},
      {R"(C:\Records\line3)", R"(D:\Records\line3)", true, false},
      {R"(\\server\share\line3)", R"(\\server\share\line3\..\line4)", true, false},
  };
  for (const Case& c : cases) {
    const QString a = records::ComparedPath(c.a, c.windows);
    const QString b = records::ComparedPath(c.b, c.windows);
    EXPECT_EQ(a == b, c.same) << c.a << " and " << c.b << ": " << a.toStdString() << ", " << b.toStdString();
  }
  EXPECT_EQ(records::ComparedPath(R"(\\server\share\line3)", true), "//server/share/line3");
  EXPECT_EQ(records::SpoolFor("/s", "/srv/line3"), records::SpoolFor("/s", "/srv/line3/"));
  EXPECT_NE(records::SpoolFor("/s", "/srv/line3"), records::SpoolFor("/s", "/srv/Line3"));
  EXPECT_THAT(records::SpoolFor("/s", "/srv/line3"), ::testing::MatchesRegex("/s/line3-[0-9a-f]{16}"));
}

// A run given a scratch folder takes none of the records the line's folder
// could not take: they wait for it, and go to it when it is back.
TEST(Spool, HandsARecordOnlyToTheFolderItWasMeantFor) {
  QTemporaryDir root;
  const QString line3 = root.filePath("line3");
  const QString scratch = root.filePath("scratch");
  ASSERT_TRUE(QDir().mkpath(scratch));

  const Ran spooled = Console(root.path(), QuickRun(line3, "R1"));
  EXPECT_THAT(spooled.out, HasSubstr("Records kept in " + SpoolFor(root.path(), line3).toStdString()));
  const Ran elsewhere = Console(root.path(), QuickRun(scratch, "R2"));
  EXPECT_THAT(elsewhere.out, Not(HasSubstr("handed"))) << elsewhere.out;
  EXPECT_EQ(Boards(scratch), (std::multiset<std::string>{"R2"}));
  EXPECT_EQ(Boards(SpoolFor(root.path(), line3)), (std::multiset<std::string>{"R1"}));
  EXPECT_EQ(Bytes(QDir(SpoolFor(root.path(), line3)).filePath(records::kSpoolTargetFile)), line3.toUtf8() + "\n")
      << "the folder a spool subfolder is for, for a person to read back";

  ASSERT_TRUE(QDir().mkpath(line3));
  const Ran back = Console(root.path(), QuickRun(line3, "R3"));
  EXPECT_THAT(back.out, HasSubstr("[records] 1 spooled record(s) handed to " + line3.toStdString()));
  EXPECT_EQ(Boards(line3), (std::multiset<std::string>{"R1", "R3"}));
  EXPECT_EQ(Boards(scratch), (std::multiset<std::string>{"R2"}));
  EXPECT_TRUE(Boards(SpoolFor(root.path(), line3)).empty());
}

// Eight stations of one host name, each process 1 of its own namespace,
// started at once round after round: names that hold only start, host,
// process and count meet in the same millisecond. Every record is kept,
// straight into the folder.
TEST(Spool, StationsOfOneHostNameEachProcessOneStartingTogetherKeepEveryRecord) {
  constexpr int kStations = 8;
  constexpr int kRounds = 3;
  QTemporaryDir root;
  const QString folder = root.filePath("line3");
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList namespaces = {"--pid", "--fork", "--mount-proc", "--uts"};
  if (::getuid() != 0) namespaces << "--map-root-user";
  // Each round's stations wait on a named pipe: opening it for reading
  // blocks until the round's one writer opens it, which wakes them all.
  const QString script = QString(R"(set -e
cd "$1"
for round in $(seq 1 %1); do
  rm -f go; mkfifo go
  for station in $(seq 1 %2); do
    XDG_DATA_HOME="$1/data$station" unshare %3 sh -c '
      hostname bench; read x < go || true
      exec "$1" --silent-from=1 --records line3 --board "S$2R$3" > "out.$2.$3" 2>&1' sh "$2" $station $round &
  done
  sleep 0.3
  echo go > go
  wait
done
)")
                             .arg(kRounds)
                             .arg(kStations)
                             .arg(namespaces.join(' '));
  QProcess rounds;
  rounds.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  rounds.setProcessEnvironment(environment);
  rounds.start("sh", {"-c", script, "sh", root.path(), CONSOLE});
  ASSERT_TRUE(rounds.waitForFinished(240000));
  ASSERT_EQ(rounds.exitCode(), 0) << "the namespaces could not be made: " << rounds.readAll().toStdString();

  std::multiset<std::string> expected;
  for (int station = 1; station <= kStations; ++station) {
    for (int round = 1; round <= kRounds; ++round) {
      expected.insert("S" + std::to_string(station) + "R" + std::to_string(round));
      QFile out(root.filePath(QString("out.%1.%2").arg(station).arg(round)));
      ASSERT_TRUE(out.open(QIODevice::ReadOnly));
      const std::string said = out.readAll().toStdString();
      EXPECT_THAT(said, Not(HasSubstr("[records]"))) << "station " << station << ", round " << round;
    }
  }
  EXPECT_EQ(Boards(folder), expected);
  std::set<std::string> hosts;
  std::set<qint64> processes;
  for (const QString& name : QDir(folder).entryList({"*.json"}, QDir::Files)) {
    const QJsonObject station =
        QJsonDocument::fromJson(Bytes(QDir(folder).filePath(name))).object()["station"].toObject();
    hosts.insert(station["host"].toString().toStdString());
    processes.insert(station["process"].toInteger());
  }
  EXPECT_EQ(hosts, (std::set<std::string>{"bench"})) << "one host name";
  EXPECT_EQ(processes, (std::set<qint64>{1})) << "each station process 1";
}

// A spooled record whose name the folder already holds is only let go when
// the folder's file has its bytes; otherwise both are kept.
TEST(Spool, DropsASpooledRecordOnlyWhenTheFolderHoldsTheSameBytes) {
  boardtest::RunOutcome outcome;
  const records::StationInfo station{"bench-3", "record_spool_test", "0.1", 1};
  outcome.board = "SPOOLED";
  const QByteArray spooled = records::RecordBytes(diagnosis::Diagnosed(outcome), station);
  outcome.board = "OTHER";
  const QByteArray other = records::RecordBytes(diagnosis::Diagnosed(outcome), station);
  struct Case {
    const char* name;
    QByteArray inFolder;  // under the spooled record's name; empty: nothing
    std::multiset<std::string> after;
  };
  const Case cases[] = {
      {"the name is free", {}, {"SPOOLED"}},
      {"a copy made before the station was stopped", spooled, {"SPOOLED"}},
      {"another record of that name", other, {"SPOOLED", "OTHER"}},
  };
  for (const Case& c : cases) {
    QTemporaryDir root;
    const std::string folder = root.filePath("line3").toStdString();
    const std::string spool = root.filePath("spool").toStdString();
    ASSERT_TRUE(QDir().mkpath(root.filePath("line3")));
    ASSERT_TRUE(IsOk(records::SpoolRecordFile(spool, folder, "r.json", spooled)));
    if (!c.inFolder.isEmpty()) {
      ASSERT_TRUE(IsOk(records::WriteRecordFile(folder, "r.json", c.inFolder)));
    }
    const records::HandOver handed = records::HandOverSpool(spool, folder);
    EXPECT_EQ(handed.handed, 1) << c.name;
    EXPECT_EQ(handed.left, 0) << c.name << ": " << handed.why.error;
    EXPECT_EQ(Boards(root.filePath("line3")), c.after) << c.name;
    EXPECT_TRUE(records::RecordFilesIn(records::SpoolFor(spool, folder)).isEmpty()) << c.name;
    if (!c.inFolder.isEmpty()) {
      EXPECT_EQ(Bytes(root.filePath("line3/r.json")), c.inFolder) << c.name << ": the folder's own, as it was";
    }
  }
}

// What is not a whole record in the spool is set aside, named once, and
// neither handed over nor counted.
TEST(Spool, SetsDamagedSpoolFilesAsideAndNamesThemOnce) {
  QTemporaryDir root;
  const QString folder = root.filePath("line3");
  ASSERT_TRUE(QDir().mkpath(folder));
  boardtest::RunOutcome outcome;
  outcome.board = "SPOOLED";
  const QByteArray whole =
      records::RecordBytes(diagnosis::Diagnosed(outcome), {"bench-3", "record_spool_test", "0.1", 1});
  const std::map<std::string, QByteArray> damaged = {
      {"1-cut.json", whole.left(whole.size() / 2)},
      {"2-garbage.json", "not JSON at all"},
      {"3-other.json", R"({"schema":"something-else","schemaVersion":1})"},
      {"4-empty.json", ""},
  };
  const std::string spool = SpoolOf(root.path()).toStdString();
  ASSERT_TRUE(IsOk(records::SpoolRecordFile(spool, folder.toStdString(), "0-whole.json", whole)));
  for (const auto& [name, bytes] : damaged) {
    ASSERT_TRUE(IsOk(records::SpoolRecordFile(spool, folder.toStdString(), name, bytes)));
  }

  const Ran first = Console(root.path(), QuickRun(folder, "RUN"));
  const QString aside = QDir(SpoolFor(root.path(), folder)).filePath(records::kSpoolDamagedFolder);
  EXPECT_EQ(LinesStarting(first.out, "[records] "),
            (std::vector<std::string>{"4 damaged spool file(s), no whole record, set aside in " + aside.toStdString() +
                                          ": 1-cut.json, 2-garbage.json, 3-other.json, 4-empty.json",
                                      "1 spooled record(s) handed to " + folder.toStdString()}));
  EXPECT_EQ(Boards(folder), (std::multiset<std::string>{"SPOOLED", "RUN"}));
  for (const auto& [name, bytes] : damaged) {
    EXPECT_EQ(Bytes(QDir(aside).filePath(QString::fromStdString(name))), bytes) << name << " kept as it was";
  }
  const Ran second = Console(root.path(), QuickRun(folder, "NEXT"));
  EXPECT_TRUE(LinesStarting(second.out, "[records] ").empty()) << second.out;
}

// The spool, a folder inside it, or a link to it, given as the records
// folder: refused, the run's record kept in the spool, and the records
// waiting there for the line's folder left as they are.
TEST(Spool, IsRefusedAsTheRecordsFolder) {
  QTemporaryDir root;
  const QString line3 = root.filePath("line3");
  ASSERT_TRUE(IsOk(records::SpoolRecordFile(
      SpoolOf(root.path()).toStdString(), line3.toStdString(), "waiting.json",
      records::RecordBytes(diagnosis::Diagnosed({}), {"bench-3", "record_spool_test", "0.1", 1}))));
  ASSERT_TRUE(QDir().mkpath(QDir(SpoolOf(root.path())).filePath("inner")));
  ASSERT_TRUE(QFile::link(SpoolOf(root.path()), root.filePath("link")));
  const QString givens[] = {SpoolOf(root.path()), SpoolFor(root.path(), line3),
                            QDir(SpoolOf(root.path())).filePath("inner"), root.filePath("link")};
  for (const QString& given : givens) {
    const Ran ran = Console(root.path(), QuickRun(given, "RUN"));
    EXPECT_THAT(ran.out, HasSubstr("the records folder " + given.toStdString() + " is the spool")) << ran.out;
    EXPECT_EQ(Boards(SpoolFor(root.path(), given)), (std::multiset<std::string>{"RUN"})) << given.toStdString();
    EXPECT_EQ(Boards(SpoolFor(root.path(), line3)).count(""), 1u)
        << "the waiting record, after " << given.toStdString();
    QDir(SpoolFor(root.path(), given)).removeRecursively();
  }
  EXPECT_EQ(QDir(SpoolOf(root.path())).entryList({"*.json"}, QDir::Files), QStringList{});
}

// `--records none` keeps no record, whatever the setting, and makes no folder.
TEST(Spool, RecordsNoneKeepsNoRecord) {
  QTemporaryDir root;
  const QString setting = root.filePath("line3");
  ASSERT_TRUE(QDir().mkpath(setting));
  const Ran none = Console(root.path(), {"--silent-from=1", "--records", "none"}, setting);
  EXPECT_THAT(none.out, Not(HasSubstr("[records]")));
  EXPECT_TRUE(Boards(setting).empty());
  EXPECT_FALSE(QFileInfo::exists(root.filePath("none")));
  EXPECT_FALSE(QFileInfo::exists(SpoolOf(root.path())));
  Console(root.path(), {"--silent-from=1"}, setting);
  EXPECT_EQ(Boards(setting).size(), 1u) << "without the option, the setting's folder";
}

// The lines read_records.py prints for `files`: the JUnit reader's and the
// JSON Schema validator's, by file.
std::map<std::string, std::string> ReadAsOthersDo(const QStringList& files) {
  QProcess reader;
  reader.start("/usr/bin/python3", QStringList{READ_RECORDS, RECORD_SCHEMA} + files);
  EXPECT_TRUE(reader.waitForFinished(60000));
  const QByteArray out = reader.readAllStandardOutput();
  EXPECT_EQ(reader.exitCode(), 0) << out.toStdString() << reader.readAllStandardError().toStdString();
  std::map<std::string, std::string> lines;
  for (const QByteArray& line : out.split('\n')) {
    const qsizetype colon = line.indexOf(": ");
    if (colon > 0) lines[line.left(colon).toStdString()] = line.mid(colon + 2).toStdString();
  }
  return lines;
}

// A GS1 barcode, as a scanner types it, holds the group separator: XML
// cannot hold it, so the JUnit file shows it escaped; the record keeps it.
TEST(JUnitOfABoard, WhoseIdentityHoldsAGroupSeparatorIsWrittenAndTheRecordKeepsItExact) {
  QTemporaryDir root;
  const QString folder = root.filePath("line3");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString junit = root.filePath("j.xml");
  const std::string board =
      "SN\x1d"
      "01";
  const Ran ran = Console(
      root.path(), {"--short=54:55", "--board", QString::fromStdString(board), "--junit", junit, "--records", folder});
  EXPECT_EQ(ran.status, 1) << "the board failed, and nothing else: " << ran.out;
  EXPECT_THAT(ran.out, Not(HasSubstr("cannot write")));
  const QStringList kept = QDir(folder).entryList({"*.json"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  const QString record = QDir(folder).filePath(kept[0]);
  const auto read = ReadAsOthersDo({junit, record});
  EXPECT_EQ(read.at(record.toStdString()), "valid");
  EXPECT_THAT(read.at(junit.toStdString()), HasSubstr(R"(board SN\x1D01 tests=6 )"));
  EXPECT_THAT(read.at(junit.toStdString()), HasSubstr("A/B=failure:"));
  EXPECT_THAT(Bytes(record).toStdString(), HasSubstr(R"("board":"SN\u001d01")"));
  EXPECT_EQ(QJsonDocument::fromJson(Bytes(record)).object()["board"].toString().toStdString(), board);
}

// A JUnit file that cannot be written says why, as the system gave it.
TEST(JUnitOfABoard, ThatCannotBeWrittenSaysWhy) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkdir("full"));
  QStringList args = {"--mount", "--propagation", "private"};
  if (::getuid() != 0) args << "--map-root-user";
  args << "sh"
       << "-c"
       << R"(set -e
cd "$1"
mount -t tmpfs -o size=64k tmpfs full
dd if=/dev/zero of=full/filler bs=1k count=256 2>/dev/null || true
"$2" --short=54:55 --junit full/j.xml > out.full 2>&1 || true
"$2" --short=54:55 --junit missing/j.xml > out.missing 2>&1 || true
)"
       << "sh" << root.path() << CONSOLE;
  QProcess runs;
  runs.setProcessChannelMode(QProcess::MergedChannels);
  runs.start("unshare", args);
  ASSERT_TRUE(runs.waitForFinished(120000));
  ASSERT_EQ(runs.exitCode(), 0) << "the mount could not be made: " << runs.readAll().toStdString();
  const std::pair<const char*, const char*> cases[] = {
      {"full", "[records] cannot write full/j.xml: No space left on device"},
      {"missing", "[records] cannot write missing/j.xml: "},
  };
  for (const auto& [name, said] : cases) {
    const std::string out = Bytes(root.filePath(QString("out.") + name)).toStdString();
    EXPECT_THAT(out, HasSubstr(said)) << name;
    EXPECT_THAT(out, Not(HasSubstr("Unknown error"))) << name;
  }
}

// The record's diagnosis text is the line printed after the run; its list
// of faults holds every fault that fits.
TEST(RecordedDiagnosis, SaysWhatWasPrintedAndListsEveryFault) {
  struct Case {
    const char* fault;
    std::size_t faultsAtLeast;  // in the record's list of the first failed pair
  };
  const Case cases[] = {{"--open=74:0", diagnosis::kFaultsListed + 1}, {"--short=54:55", 1}, {"--stuck=108:1", 1}};
  for (const Case& c : cases) {
    QTemporaryDir root;
    const QString folder = root.filePath("line3");
    ASSERT_TRUE(QDir().mkpath(folder));
    const Ran ran = Console(root.path(), {c.fault, "--records", folder});
    const std::vector<std::string> printed = LinesStarting(ran.out, "[diagnosis] ");
    ASSERT_FALSE(printed.empty()) << c.fault << ": " << ran.out;
    const QStringList kept = QDir(folder).entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << c.fault;
    std::vector<std::string> recorded;
    std::vector<std::size_t> faults;
    for (const QJsonValue pair :
         QJsonDocument::fromJson(Bytes(QDir(folder).filePath(kept[0]))).object()["pairs"].toArray()) {
      const QJsonObject found = pair["diagnosis"].toObject();
      if (pair["errors"].toInt() == 0 && found["finding"].toString() == "noFault") continue;
      const QString name = pair["name"].toString();
      recorded.push_back(
          ("Port" + name.section('/', 0, 0) + " and Port" + name.section('/', 1, 1) + ": " + found["text"].toString())
              .toStdString());
      faults.push_back(static_cast<std::size_t>(found["faults"].toArray().size()));
    }
    EXPECT_EQ(recorded, printed) << c.fault;
    ASSERT_FALSE(faults.empty());
    EXPECT_GE(faults[0], c.faultsAtLeast) << c.fault;
    if (faults[0] > diagnosis::kFaultsListed) {
      EXPECT_THAT(printed[0],
                  ::testing::EndsWith("or " + std::to_string(faults[0] - diagnosis::kFaultsListed) + " more"))
          << c.fault;
    }
  }
}

}  // namespace
}  // namespace brenmoor
