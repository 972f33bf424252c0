// brenmoor-records on a folder of hostile files beside a real record: each
// is read or counted, with why, in the one skipped line; what a record holds
// reaches the terminal and the spreadsheet escaped, as well-formed UTF-8 and
// never as a formula. Run as an ordinary user, who may not list a folder
// (root lists anything), on the record of a real run of brenmoor-console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "records/record_reading.h"
#include "support/as_a_user.h"

namespace brenmoor {
namespace {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

Ran Finished(QProcess& process) {
  EXPECT_TRUE(process.waitForFinished(120000)) << "brenmoor-records did not end";
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// brenmoor-records with no display and no session, as on a station's server.
Ran Records(const QStringList& args) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
    environment.remove(name);
  }
  process.setProcessEnvironment(environment);
  process.start(BRENMOOR_RECORDS, args);
  return Finished(process);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type from = 0;
  for (auto end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from)) {
    lines.push_back(text.substr(from, end - from));
  }
  return lines;
}

// Where text is not well-formed UTF-8, or holds a control character but the
// line ends: "" when it is clean.
std::string Unclean(const std::string& text) {
  if (QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString() != text) {
    return "not well-formed UTF-8";
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return "a control character at " + std::to_string(i);
  }
  return {};
}

// A line of CSV cut into its cells, quoted ones unquoted.
std::vector<std::string> CsvCells(const std::string& line) {
  std::vector<std::string> cells{""};
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (quoted && line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += line[i];
    }
  }
  return cells;
}

// A file of `bytes` at `path`, given as the bytes of its name: any bytes.
void WriteBytes(const std::string& path, const QByteArray& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.constData(), bytes.size());
  ASSERT_TRUE(file.good()) << path;
}

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

class HostileRecordsTest : public ::testing::Test {
 protected:
  // One real record of a run that found a short on A/B.
  static void SetUpTestSuite() {
    const QTemporaryDir made;
    QProcess run;
    run.start(BRENMOOR_CONSOLE, {"--records", made.path(), "--board", "B1", "--short=54:55"});
    Finished(run);
    const QStringList names = QDir(made.path()).entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(names.size(), 1) << "the run's record";
    QFile file(made.filePath(names.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    record = new QJsonObject(QJsonDocument::fromJson(file.readAll()).object());
    ASSERT_FALSE((*record)["pairs"].toArray().isEmpty());
  }
  static void TearDownTestSuite() { delete record; }

  // The real record, changed, as a station's writer would write it but for
  // `marker`, replaced by `raw` in its text: what a QString cannot hold, or
  // a number out of a double's range.
  static QByteArray Changed(const std::function<void(QJsonObject&)>& change, const QByteArray& marker = {},
                            const QByteArray& raw = {}) {
    QJsonObject changed = *record;
    change(changed);
    QByteArray bytes = QJsonDocument(changed).toJson();
    if (!marker.isEmpty()) {
      EXPECT_TRUE(bytes.contains(marker)) << marker.toStdString();
      bytes.replace(marker, raw);
    }
    return bytes;
  }

  static QJsonObject* record;
};

QJsonObject* HostileRecordsTest::record = nullptr;

void SetHost(QJsonObject& record, const QString& host) {
  QJsonObject station = record["station"].toObject();
  station["host"] = host;
  record["station"] = station;
}

// Changes the first pair of the record.
void ChangeFirstPair(QJsonObject& record, const std::function<void(QJsonObject&)>& change) {
  QJsonArray pairs = record["pairs"].toArray();
  QJsonObject pair = pairs[0].toObject();
  change(pair);
  pairs[0] = pair;
  record["pairs"] = pairs;
}

// The pair that found the short.
void ChangeShortedPair(QJsonObject& record, const std::function<void(QJsonObject&)>& change) {
  QJsonArray pairs = record["pairs"].toArray();
  for (qsizetype i = 0; i < pairs.size(); ++i) {
    QJsonObject pair = pairs[i].toObject();
    if (pair["name"].toString() != "A/B") continue;
    change(pair);
    pairs[i] = pair;
  }
  record["pairs"] = pairs;
}

// A number that a QJsonDocument writes as it is, to be replaced in its text.
constexpr double kMarkerNumber = 987654.25;
const QByteArray kMarkerText = "987654.25";

// One hostile file: where it is under the folder (as bytes: any), what it
// holds, and either the host it is read with, as printed, or what the
// skipped line says was wrong with it.
struct Hostile {
  std::string path;
  QByteArray bytes;
  std::string hostShown;  // read: its station's row in the summary
  std::string wrong;      // skipped as damaged: why, in the skipped line
};

TEST_F(HostileRecordsTest, EachHostileFileIsReadOrCountedWithWhy) {
  const std::string longHost(records::kLongestName, 'h');
  const std::string oddName = "name-\xff\xfe.json";  // not UTF-8: Qt cannot name it, nor remove it
  const QString formula = R"(=HYPERLINK("http://example.invalid/","click"))";
  const std::vector<Hostile> hostile = {
      // Strings that must reach the terminal, the CSV and the page harmless.
      {"nul-host.json",
       Changed([](QJsonObject& o) { SetHost(o, QString("nul") + QChar(0) + "host"); }),
       R"(nul\x00host)",
       {}},
      {"escapes.json",
       Changed([](QJsonObject& o) { SetHost(o, QString("esc\x1b[2Jnew\nline\r\t") + QChar(0x9b) + "c1"); }),
       R"(esc\x1b[2Jnew\nline\r\t\u009bc1)",
       {}},
      {"formula.json",
       Changed([&](QJsonObject& o) {
         SetHost(o, formula);
         o["board"] = "-2+3";
       }),
       formula.toStdString(),
       {}},
      {"nul-in-fault.json",
       Changed([](QJsonObject& o) {
         SetHost(o, "nul-in-fault");
         ChangeShortedPair(o, [](QJsonObject& pair) {
           QJsonObject diagnosis = pair["diagnosis"].toObject();
           diagnosis["text"] = QString("lines 2 and 3 shorted") + QChar(0) + "\x1b[31m";
           pair["diagnosis"] = diagnosis;
         });
       }),
       "nul-in-fault",
       {}},
      {"longest-host.json",
       Changed([&](QJsonObject& o) { SetHost(o, QString::fromStdString(longHost)); }),
       longHost,
       {}},
      {"longest-board.json",
       Changed([](QJsonObject& o) {
         SetHost(o, "longest-board");
         o["board"] = QString(records::kLongestText, 'b');
       }),
       "longest-board",
       {}},
      // Files the listing must not pass over.
      {".hidden.json", Changed([](QJsonObject& o) { SetHost(o, "hidden-file"); }), "hidden-file", {}},
      {".older/in-hidden-folder.json",
       Changed([](QJsonObject& o) { SetHost(o, "hidden-folder"); }),
       "hidden-folder",
       {}},
      {oddName, Changed([](QJsonObject& o) { SetHost(o, "odd-name"); }), "odd-name", {}},
      // Numbers out of a double's range: below it is 0.
      {"tiny-seconds.json",
       Changed(
           [](QJsonObject& o) {
             SetHost(o, "tiny-seconds");
             o["seconds"] = kMarkerNumber;
           },
           kMarkerText, "1e-400"),
       "tiny-seconds",
       {}},
      {"tiny-errors.json",
       Changed(
           [](QJsonObject& o) {
             SetHost(o, "tiny-errors");
             ChangeFirstPair(o, [](QJsonObject& pair) { pair["errors"] = kMarkerNumber; });
           },
           kMarkerText, "1e-400"),
       "tiny-errors",
       {}},
      // Damaged. JSON is UTF-8: a record that holds other bytes (FF, the
      // overlong C0 AF, a surrogate's own bytes) is not taken.
      {"bad-utf8.json",
       Changed([](QJsonObject& o) { SetHost(o, "bad-@@-utf8"); }, "@@", "\xff\xfe-\xc0\xaf-\xed\xa0\x80"),
       {},
       "not valid UTF-8"},
      {"negative-seconds.json",
       Changed([](QJsonObject& o) { o["seconds"] = kMarkerNumber; }, kMarkerText, "-1e400"),
       {},
       "seconds out of range"},
      {"huge-seconds.json",
       Changed([](QJsonObject& o) { o["seconds"] = kMarkerNumber; }, kMarkerText, "1e400"),
       {},
       "seconds out of range"},
      {"huge-errors.json",
       Changed([](QJsonObject& o) { ChangeFirstPair(o, [](QJsonObject& pair) { pair["errors"] = kMarkerNumber; }); },
               kMarkerText, "1e400"),
       {},
       "pairs.errors"},
      {"null-diagnosis.json",
       Changed([](QJsonObject& o) { ChangeFirstPair(o, [](QJsonObject& pair) { pair["diagnosis"] = QJsonValue(); }); }),
       {},
       "pairs.diagnosis"},
      {"no-such-day.json",
       Changed([](QJsonObject& o) { o["started"] = "2026-13-45T10:00:00.000Z"; }),
       {},
       "started not a time there is"},
      {"no-such-hour.json",
       Changed([](QJsonObject& o) { o["started"] = "2026-02-28T24:00:00.000Z"; }),
       {},
       "started not a time there is"},
      {"long-host.json",
       Changed([&](QJsonObject& o) { SetHost(o, QString::fromStdString(longHost + "h")); }),
       {},
       "station.host longer than 255 bytes"},
      {"long-program.json",
       Changed([](QJsonObject& o) {
         QJsonObject station = o["station"].toObject();
         station["program"] = QString(records::kLongestName + 1, 'p');
         o["station"] = station;
       }),
       {},
       "station.program longer than 255 bytes"},
      {"long-board.json",
       Changed([](QJsonObject& o) { o["board"] = QString(records::kLongestText + 1, 'b'); }),
       {},
       "board longer than 16 KiB"},
      {"long-diagnosis.json",
       Changed([](QJsonObject& o) {
         ChangeShortedPair(o, [](QJsonObject& pair) {
           QJsonObject diagnosis = pair["diagnosis"].toObject();
           diagnosis["text"] = QString(records::kLongestText + 1, 'd');
           pair["diagnosis"] = diagnosis;
         });
       }),
       {},
       "pairs.diagnosis.text longer than 16 KiB"},
  };

  const QTemporaryDir home;
  const QString folder = home.filePath("records");
  const QString out = home.filePath("out");
  // Qt can neither enter the locked folder nor name the odd file, to remove
  // them with the rest: undone by their bytes, however the test ends.
  const std::shared_ptr<void> undo(nullptr, [&](void*) {
    ::chmod(Bytes(folder + "/locked").c_str(), 0755);
    ::unlink((Bytes(folder) + "/" + oddName).c_str());
  });
  ASSERT_TRUE(QDir().mkpath(folder + "/.older") && QDir().mkpath(folder + "/locked") && QDir().mkpath(out));
  ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::permissions(home.path()) | QFile::ReadOther | QFile::ExeOther));
  ASSERT_TRUE(QFile::setPermissions(out, QFileDevice::Permissions(0x7777)));
  for (const Hostile& file : hostile) WriteBytes(Bytes(folder) + "/" + file.path, file.bytes);
  // A folder this user may not list, with a record in it.
  WriteBytes(Bytes(folder) + "/locked/record.json", Changed([](QJsonObject& o) { SetHost(o, "locked-away"); }));
  ASSERT_EQ(::chmod(Bytes(folder + "/locked").c_str(), 0), 0);

  QProcess process;
  testsupport::StartAsAUser(process, home, BRENMOOR_RECORDS,
                            {"--csv", out + "/runs.csv", "--html", out + "/runs.html", folder});
  const Ran ran = Finished(process);
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(Unclean(ran.out), "") << ran.out;

  // Each file read: its station's row. The summary is whole: a NUL cuts
  // nothing short.
  int read = 0;
  std::map<std::string, int> wrong;
  const std::vector<std::string> lines = Lines(ran.out);
  for (const Hostile& file : hostile) {
    if (file.hostShown.empty()) {
      ++wrong[file.wrong];
      continue;
    }
    ++read;
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(file.hostShown + "  ", 0) == 0; }),
              lines.end())
        << file.path << " not read as " << file.hostShown << ":\n"
        << ran.out;
  }
  EXPECT_EQ(ran.out.rfind(std::to_string(read) + " runs in " + folder.toStdString() + ": ", 0), 0u) << ran.out;
  // A fault is counted by what it is: the run whose record words its short
  // otherwise is one more run of the same fault, in this program's words.
  EXPECT_NE(ran.out.find("  " + std::to_string(read) +
                         "   100.0%  PortA and PortB: lines 2 and 3 shorted (pins 54-55 / 62-63)\n"),
            std::string::npos)
      << "one fault, however its records word it: " << ran.out;
  EXPECT_EQ(ran.out.find("shorted\\x00"), std::string::npos) << "a record's words are no fault of their own";

  // Each skipped one counted with why, in the one line; the folder too.
  std::string damaged;
  int skipped = 0;
  for (const auto& [why, n] : wrong) {
    damaged += (damaged.empty() ? "" : "; ") + std::to_string(n) + " " + why;
    skipped += n;
  }
  const std::string line = "skipped " + std::to_string(skipped) +
                           " files that are not records: " + std::to_string(skipped) + " damaged (" + damaged +
                           "); and 1 folder this user may not list";
  EXPECT_EQ(lines.back(), line) << ran.out;

  // The CSV: a line per run, clean, no cell a formula.
  QFile csv(out + "/runs.csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const std::string csvText = csv.readAll().toStdString();
  EXPECT_EQ(Unclean(csvText), "") << csvText;
  const std::vector<std::string> rows = Lines(csvText);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(read) + 1) << csvText;
  std::map<std::string, std::vector<std::string>> byHost;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> cells = CsvCells(rows[i]);
    ASSERT_EQ(cells.size(), 11u) << rows[i];
    for (const std::string& cell : cells) {
      EXPECT_TRUE(cell.empty() || std::string_view("=+-@\t\r").find(cell.front()) == std::string_view::npos)
          << "a formula: " << rows[i];
    }
    byHost[cells[2]] = cells;
  }
  EXPECT_EQ(byHost["'" + formula.toStdString()][4], "'-2+3") << "the board, as text";
  EXPECT_EQ(byHost[R"(esc\x1b[2Jnew\nline\r\t\u009bc1)"].size(), 11u) << csvText;
  EXPECT_EQ(byHost[R"(nul\x00host)"].size(), 11u) << csvText;
  EXPECT_EQ(byHost["odd-name"][0], folder.toStdString() + "/name-\uFFFD\uFFFD.json");
  EXPECT_EQ(byHost["tiny-seconds"][7], "0.000");
  EXPECT_EQ(byHost["nul-in-fault"][10], R"(PortA and PortB: lines 2 and 3 shorted\x00\x1b[31m)");

  // The page: clean, each station as the summary shows it.
  QFile page(out + "/runs.html");
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const std::string html = page.readAll().toStdString();
  EXPECT_EQ(Unclean(html), "");
  for (const Hostile& file : hostile) {
    if (file.hostShown.empty() || file.hostShown.find('"') != std::string::npos) continue;  // quoted on the page
    EXPECT_NE(html.find(">" + file.hostShown + "<"), std::string::npos) << file.hostShown;
  }
}

// The same records through the same folder twice, a folder under it, a link
// to it, links to its files and a hard link; a record outside the folders
// through two links: each run counted once.
TEST_F(HostileRecordsTest, ARecordIsCountedOnceHoweverReached) {
  const QTemporaryDir scratch;
  const QString folder = scratch.filePath("records");
  ASSERT_TRUE(QDir().mkpath(folder + "/older"));
  WriteBytes(Bytes(folder) + "/one.json", Changed([](QJsonObject& o) { SetHost(o, "one"); }));
  WriteBytes(Bytes(folder) + "/two.json", Changed([](QJsonObject& o) { SetHost(o, "two"); }));
  WriteBytes(Bytes(folder) + "/older/three.json", Changed([](QJsonObject& o) { SetHost(o, "three"); }));
  ASSERT_TRUE(QDir().mkpath(scratch.filePath("elsewhere")));
  WriteBytes(Bytes(scratch.filePath("elsewhere/four.txt")), Changed([](QJsonObject& o) { SetHost(o, "four"); }));
  ASSERT_TRUE(QFile::link(folder + "/one.json", folder + "/linked.json"));
  ASSERT_TRUE(QFile::link(folder + "/older/three.json", folder + "/linked-down.json"));
  ASSERT_TRUE(QFile::link(scratch.filePath("elsewhere/four.txt"), folder + "/four.json"));
  ASSERT_TRUE(QFile::link(scratch.filePath("elsewhere/four.txt"), folder + "/older/four-again.json"));
  ASSERT_EQ(::link(Bytes(folder + "/two.json").c_str(), Bytes(folder + "/hard.json").c_str()), 0);
  ASSERT_TRUE(QFile::link(folder, scratch.filePath("linked-folder")));

  const Ran ran =
      Records({folder, folder, folder + "/older", scratch.filePath("linked-folder"), folder + "/../records"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find(" runs in "), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.substr(0, 2), "4 ") << ran.out;
  for (const char* host : {"one ", "two ", "three ", "four "}) {
    EXPECT_NE(ran.out.find(std::string("\n") + host), std::string::npos) << host << ran.out;
  }
  EXPECT_EQ(ran.out.find("skipped"), std::string::npos) << ran.out;
}

// Without a session (as root, in CI, on a server) the map is drawn without a
// word on stderr.
TEST_F(HostileRecordsTest, TheMapIsDrawnWithoutASession) {
  const QTemporaryDir scratch;
  WriteBytes(Bytes(scratch.filePath("one.json")), Changed([](QJsonObject&) {}));
  const Ran ran = Records({"--map", scratch.filePath("map.png"), scratch.path()});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_TRUE(QFile::exists(scratch.filePath("map.png")));
}

}  // namespace
}  // namespace brenmoor
