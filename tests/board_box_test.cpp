// The board's serial number asked for before a run, in brenmoor-demo's real
// window on a virtual display with a window manager: keys typed into it as
// a barcode scanner acting as a keyboard types them (xdotool), the run it
// then makes, its log and its record. Run by under_window_manager.sh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <variant>

namespace {

constexpr int kShownMs = 60000;
constexpr int kRunMs = 180000;  // a whole run with the download and its read-back, on a busy machine
constexpr int kPollMs = 20;
const QString kBoxTitle = "Board's serial number";

QString Xdotool(const QStringList& args) {
  QProcess process;
  process.start("xdotool", args);
  process.waitForFinished(30000);
  return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The program's visible window of that title, once it shows.
QString WaitForWindow(const QString& title, QProcess& program) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < kShownMs && program.state() != QProcess::NotRunning) {
    const QString ids = Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!ids.isEmpty()) return ids.split('\n').first();
    program.waitForFinished(kPollMs);
  }
  return {};
}

// The focus on the window, as the window manager gives it when the pointer
// comes in, or as a click on its frame would.
void Focus(const QString& window) {
  Xdotool({"mousemove", "--window", window, "10", "10"});
  QElapsedTimer timer;
  timer.start();
  while (Xdotool({"getwindowfocus"}) != window && timer.elapsed() < kShownMs) {
    Xdotool({"windowfocus", window});
  }
}

struct Type {
  QString text;
};
struct Key {
  QString name;
};
using Stroke = std::variant<Type, Key>;

struct Case {
  const char* name;
  std::vector<Stroke> strokes;   // into the box
  std::optional<QString> board;  // the run's board; none: no run
};

class BoardBox : public ::testing::TestWithParam<Case> {};

TEST_P(BoardBox, TakesAScannedIdentityAndRefusesWhatNoBoardIsCalled) {
  const Case& c = GetParam();
  QTemporaryDir records;
  QProcess demo;
  demo.start(BRENMOOR_BIN_DIR "/brenmoor-demo", {"--auto", "--ask-board", "--verify", "--records", records.path()});
  ASSERT_TRUE(demo.waitForStarted()) << demo.errorString().toStdString();
  const QString box = WaitForWindow(kBoxTitle, demo);
  ASSERT_FALSE(box.isEmpty()) << "the box asking for the board did not show: "
                              << demo.readAllStandardError().toStdString();
  Focus(box);
  for (const Stroke& stroke : c.strokes) {
    if (const auto* type = std::get_if<Type>(&stroke)) Xdotool({"type", "--delay", "5", type->text});
    if (const auto* key = std::get_if<Key>(&stroke)) Xdotool({"key", key->name});
  }

  if (!c.board) {
    // Cancelled: the box goes, no run starts; Escape on the window ends it.
    const QString window = WaitForWindow("Brenmoor", demo);
    ASSERT_FALSE(window.isEmpty());
    QElapsedTimer timer;
    timer.start();
    while (!Xdotool({"search", "--onlyvisible", "--name", "^" + kBoxTitle + "$"}).isEmpty() &&
           timer.elapsed() < kShownMs) {
      demo.waitForFinished(kPollMs);
    }
    Focus(window);
    Xdotool({"key", "Escape"});
    ASSERT_TRUE(demo.waitForFinished(kShownMs)) << "Escape on the window ends the program";
    EXPECT_EQ(demo.exitCode(), 0);
    EXPECT_EQ(demo.readAllStandardOutput(), "") << "no run, so no log";
    EXPECT_THAT(QDir(records.path()).entryList({"*.json"}, QDir::Files), ::testing::IsEmpty()) << "no run, no record";
    return;
  }

  ASSERT_TRUE(demo.waitForFinished(kRunMs)) << "the run after the box did not end";
  const QString log = QString::fromUtf8(demo.readAllStandardOutput());
  EXPECT_EQ(demo.exitCode(), 0) << log.toStdString() << demo.readAllStandardError().toStdString();
  const QStringList lines = log.split('\n');
  ASSERT_GE(lines.size(), 2) << log.toStdString();
  EXPECT_EQ(lines[0].trimmed(), "Board " + *c.board) << "the log's first line names the board";
  EXPECT_EQ(lines[1].trimmed(), "BDM POD CONNECTION OK");
  EXPECT_THAT(log.toStdString(), ::testing::HasSubstr("bytes compared, 0 differ"));
  const QStringList files = QDir(records.path()).entryList({"*.json"}, QDir::Files);
  ASSERT_EQ(files.size(), 1) << "one run, one record";
  QFile file(QDir(records.path()).filePath(files.first()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("board").toString(), *c.board);
}

INSTANTIATE_TEST_SUITE_P(
    Keystrokes, BoardBox,
    ::testing::Values(
        Case{"Scanner", {Type{"SN-0042"}, Key{"Return"}}, "SN-0042"},
        // Each refused entry stays in the box, chosen: the next scan takes its place.
        Case{"EmptyThenScanner", {Key{"Return"}, Type{"SN-0043"}, Key{"Return"}}, "SN-0043"},
        Case{"TooLongThenScanner", {Type{QString(65, 'A')}, Key{"Return"}, Type{"SN-0044"}, Key{"Return"}}, "SN-0044"},
        Case{"SlashThenScanner", {Type{"SN/0045"}, Key{"Return"}, Type{"SN-0045"}, Key{"Return"}}, "SN-0045"},
        Case{"LongestThenScanner", {Type{QString(64, 'B')}, Key{"Return"}}, QString(64, 'B')},
        Case{"Escape", {Type{"SN-0046"}, Key{"Escape"}}, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
