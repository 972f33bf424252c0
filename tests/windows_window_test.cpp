// The Windows package's own brenmoor.exe, unchanged, under Wine as its
// operators use it: in a virtual X display with a window manager, COM1 on
// the simulated pod, driven by real clicks and key presses (xdotool) and
// read back from screenshots. Wine's gap in serial events is bridged by
// the test-only fix, loaded into the unchanged program by the launcher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "boardtest/chip_pins.h"
#include "boardtest/demo_download.h"
#include "boardtest/run.h"
#include "layout/compact_layout.h"
#include "link/pod_link.h"
#include "sim/sim_pod.h"
#include "support/demo_file.h"
#include "support/eeprom_image.h"
#include "support/good_run.h"
#include "support/recording_view.h"
#include "support/status_check.h"

namespace brenmoor {
namespace {

using testsupport::IsOk;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStartMs = 300000;  // the first start also makes the Wine prefix
constexpr int kBoxMs = 180000;    // a whole run with the download, on a busy machine
constexpr int kPollMs = 20;
constexpr int kFocusMs = 10000;  // the window manager's focus, after a box went
// Far below the ~100 s that a pulled adapter once cost on Windows, far
// above what a busy machine adds to the same run on Linux.
constexpr double kEndSlackSeconds = 10;

const QString kMainTitle = "Brenmoor";   // the window's, and that of the run's verdicts
const QString kPlainTitle = "brenmoor";  // the boxes with no title of their own: the program's name

// Runs a program to its end and returns its output, trimmed.
QString Output(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, args);
  process.waitForFinished(30000);
  return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Xvfb with twm on a display of its choosing, once twm manages it. Without a
// window manager Wine waits two seconds for one whenever a window hides.
// Without -noreset the server resets when its last client leaves and drops
// whoever connects meanwhile: twm, when the first xdotool came and went.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    xvfb_.start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    xvfb_.waitForReadyRead(30000);
    name_ = ":" + QString::fromLatin1(xvfb_.readAllStandardOutput()).trimmed();
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("DISPLAY", name_);
    QProcessEnvironment twmEnv = env_;
    twmEnv.insert("LANG", "C");
    twm_.setProcessEnvironment(twmEnv);
    twm_.setStandardErrorFile(QProcess::nullDevice());
    twm_.start("twm", {"-f", TWMRC});
    QElapsedTimer timer;
    timer.start();
    while (Do({"search", "--name", "^TWM Icon Manager$"}).isEmpty()) {
      if (timer.elapsed() > 30000 || twm_.waitForFinished(kPollMs)) {
        ADD_FAILURE() << "twm does not manage the display";
        break;
      }
    }
  }
  ~VirtualDisplay() {
    for (QProcess* process : {&twm_, &xvfb_}) {
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(5000);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const QString& Name() const { return name_; }
  QString Do(const QStringList& args) const { return Output("xdotool", args, env_); }

  struct Window {
    QString id;
    QString title;
    QRect place;  // on the screen
  };
  std::vector<Window> VisibleWindows() const {
    std::vector<Window> windows;
    for (const QString& id : Do({"search", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts)) {
      Window window{id, Do({"getwindowname", id}), {}};
      // Where the window is on the screen, whatever frame the window manager put round it.
      int x = 0, y = 0, width = 0, height = 0;
      for (const QString& line : Output("xwininfo", {"-id", id}, env_).split('\n')) {
        const int value = line.section(':', 1).trimmed().toInt();
        const QString key = line.section(':', 0, 0).trimmed();
        if (key == "Absolute upper-left X") x = value;
        if (key == "Absolute upper-left Y") y = value;
        if (key == "Width") width = value;
        if (key == "Height") height = value;
      }
      window.place = QRect(x, y, width, height);
      windows.push_back(window);
    }
    return windows;
  }

  // The screen as xwd takes it, pixel by pixel; empty if it could not be
  // taken or read.
  struct Screenshot {
    QByteArray data;
    int pixelBytes = 0;
    int lineBytes = 0;
    int offset = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width == 0 || height == 0; }
    // Black, with a failure, outside the screen: the window's place is the
    // window manager's choice.
    QColor At(int x, int y) const {
      if (x < 0 || y < 0 || x >= width || y >= height) {
        ADD_FAILURE() << "pixel " << x << "," << y << " outside the " << width << "x" << height << " screenshot";
        return Qt::black;
      }
      const char* p = data.constData() + offset + static_cast<std::ptrdiff_t>(y) * lineBytes +
                      static_cast<std::ptrdiff_t>(x) * pixelBytes;  // LSB first: B, G, R
      return QColor(static_cast<unsigned char>(p[2]), static_cast<unsigned char>(p[1]),
                    static_cast<unsigned char>(p[0]));
    }
  };
  Screenshot Take() const {
    constexpr qsizetype kHeaderBytes = 100;  // XWDFileHeader: 25 big-endian 32-bit fields
    QTemporaryDir dir;
    const QString file = dir.filePath("screen.xwd");
    QProcess xwd;
    xwd.setProcessEnvironment(env_);
    xwd.start("xwd", {"-root", "-silent", "-out", file});
    if (!xwd.waitForFinished(30000) || xwd.exitStatus() != QProcess::NormalExit || xwd.exitCode() != 0) {
      ADD_FAILURE() << "xwd failed: " << xwd.readAllStandardError().toStdString();
      return {};
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "cannot read the screenshot: " << in.errorString().toStdString();
      return {};
    }
    Screenshot shot;
    shot.data = in.readAll();
    if (shot.data.size() < kHeaderBytes) {
      ADD_FAILURE() << "screenshot of " << shot.data.size() << " bytes, shorter than its header";
      return {};
    }
    const auto field = [&shot](int i) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(shot.data.constData()) + 4 * static_cast<std::ptrdiff_t>(i);
      return static_cast<int>((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
    };
    shot.width = field(4);
    shot.height = field(5);
    shot.pixelBytes = field(11) / 8;
    shot.lineBytes = field(12);
    shot.offset = field(0) + field(19) * 12;  // header, then the colour map
    const bool readable =
        field(7) == 0 && shot.pixelBytes >= 3 && shot.width > 0 && shot.height > 0 &&
        shot.lineBytes >= shot.width * shot.pixelBytes &&
        shot.data.size() >= static_cast<qsizetype>(shot.offset) + static_cast<qsizetype>(shot.lineBytes) * shot.height;
    if (!readable) {
      ADD_FAILURE() << "screenshot not LSB-first pixels of 3 or 4 bytes, or cut short: " << shot.data.size()
                    << " bytes, " << shot.width << "x" << shot.height << " of " << shot.pixelBytes << "-byte pixels";
      return {};
    }
    return shot;
  }

 private:
  QProcess xvfb_;
  QProcess twm_;
  QString name_;
  QProcessEnvironment env_;
};

// Twips to the screen's pixels at Windows' 96 to the inch, as the window does.
QRect Pixels(const layout::TwipRect& r) {
  const auto px = [](int twips) { return static_cast<int>(std::lround(twips * 96.0 / 1440)); };
  return QRect(px(r.left), px(r.top), px(r.width), px(r.height));
}

// When a pod's fault begins, to the millisecond, from a thread of its own:
// the same measure on both platforms, whatever the test is busy with.
class FaultWatch {
 public:
  explicit FaultWatch(const sim::SimPod& pod)
      : thread_([this, &pod] {
          while (!stop_) {
            if (pod.FaultBegun()) {
              at_ = Clock::now();
              begun_ = true;
              return;
            }
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~FaultWatch() {
    stop_ = true;
    thread_.join();
  }
  FaultWatch(const FaultWatch&) = delete;
  FaultWatch& operator=(const FaultWatch&) = delete;

  std::optional<Clock::time_point> At() const {
    if (!begun_) return std::nullopt;
    return at_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> begun_{false};
  Clock::time_point at_;
  std::thread thread_;
};

// The package's brenmoor.exe under Wine with COM1 on `device`, started by the
// launcher with the fix.
class WindowsStation {
 public:
  WindowsStation(const VirtualDisplay& display, const std::string& device) : display_(display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BRENMOOR_WINE_DISPLAY", display.Name());
    wine_.setProcessEnvironment(env);
    // The program as the Start-menu entry starts it: no option.
    wine_.start(WINE_RUN, {WINE_WINDOW_PREFIX, QString::fromStdString(device), WINE_LAUNCHER, WINE_FIX,
                           QString(WINDOWS_PACKAGE) + "/brenmoor.exe"});
    main_ = WaitFor(
                [this]() -> std::optional<VirtualDisplay::Window> {
                  for (const auto& window : display_.VisibleWindows()) {
                    if (window.title == kMainTitle) return window;
                  }
                  return std::nullopt;
                },
                kStartMs)
                .value_or(VirtualDisplay::Window{});
  }
  // Terminated, the script ends the wineserver and with it the program and
  // the launcher; killed, it cannot, so the test ends them itself.
  ~WindowsStation() {
    if (wine_.state() == QProcess::NotRunning) return;
    wine_.terminate();
    if (wine_.waitForFinished(30000)) return;
    wine_.kill();
    wine_.waitForFinished(10000);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", WINE_WINDOW_PREFIX);
    QProcess wineserver;
    wineserver.setProcessEnvironment(env);
    wineserver.start("wineserver", {"-k"});
    wineserver.waitForFinished(30000);
  }
  WindowsStation(const WindowsStation&) = delete;
  WindowsStation& operator=(const WindowsStation&) = delete;

  const VirtualDisplay::Window& Main() const { return main_; }

  // Polls `look` until it finds something.
  template <typename Look>
  auto WaitFor(Look look, int ms) -> decltype(look()) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      if (auto found = look()) return found;
      if (timer.elapsed() > ms || wine_.state() == QProcess::NotRunning) {
        ADD_FAILURE() << "not seen within " << ms << " ms; Wine said: " << wine_.readAllStandardError().toStdString();
        return {};
      }
      wine_.waitForFinished(kPollMs);
    }
  }

  struct Box {
    QString id;
    QString title;
    Clock::time_point shown;
  };
  // The next message box: a visible window of the program beside its main one.
  Box WaitForBox() {
    const auto window = WaitFor(
        [this]() -> std::optional<VirtualDisplay::Window> {
          for (const auto& w : display_.VisibleWindows()) {
            if (w.id != main_.id && (w.title == kMainTitle || w.title == kPlainTitle)) return w;
          }
          return std::nullopt;
        },
        kBoxMs);
    return {window ? window->id : QString(), window ? window->title : QString(), Clock::now()};
  }

  // As an operator: the pointer onto the box (the window manager's focus
  // follows it), then Enter on its OK.
  void Answer(const Box& box) {
    display_.Do({"mousemove", "--window", box.id, "20", "20"});
    display_.Do({"key", "Return"});
    WaitFor(
        [this, &box]() -> std::optional<bool> {
          for (const auto& w : display_.VisibleWindows()) {
            if (w.id == box.id) return std::nullopt;
          }
          return true;
        },
        kBoxMs);
  }

  void ClickTest() {
    const QPoint centre = Pixels(layout::CompactLayout().Of("Command1")).center();
    display_.Do(
        {"mousemove", "--window", main_.id, QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
  }
  // The focus starts on Test and returns there after a run: Enter starts one.
  void PressEnterOnTheWindow() { KeyOnTheWindow("Return"); }
  // The key goes once the window has the focus: the window manager gives it
  // as the pointer enters; with the pointer inside already when a box on it
  // went, it is given as a click on the frame would give it.
  void KeyOnTheWindow(const QString& key) {
    const QPoint inside = Pixels(layout::CompactLayout().Of("Shape1")).center();
    display_.Do({"mousemove", "--window", main_.id, QString::number(inside.x()), QString::number(inside.y())});
    if (display_.Do({"getwindowfocus"}) != main_.id) display_.Do({"windowfocus", main_.id});
    WaitFor(
        [this]() -> std::optional<bool> {
          if (display_.Do({"getwindowfocus"}) == main_.id) return true;
          return std::nullopt;
        },
        kFocusMs);
    display_.Do({"key", key});
  }

  // One run from its start: "RESET BDM POD" answered once the pod's reset
  // has been pressed; the box that ends the run is returned, still open.
  Box Run(sim::SimPod& pod, bool byEnter = false) {
    watch_.reset();
    watch_.emplace(pod);
    byEnter ? PressEnterOnTheWindow() : ClickTest();
    const Box reset = WaitForBox();
    EXPECT_EQ(reset.title, kPlainTitle) << "RESET BDM POD";
    pod.PressReset();
    Answer(reset);
    return WaitForBox();
  }

  // Waits for the program's end; its exit status.
  int Finished() {
    if (!wine_.waitForFinished(60000)) return -1;
    return wine_.exitStatus() == QProcess::NormalExit ? wine_.exitCode() : -1;
  }

  // When the last run's pod's fault began.
  std::optional<Clock::time_point> FaultAt() const { return watch_ ? watch_->At() : std::nullopt; }

 private:
  const VirtualDisplay& display_;
  QProcess wine_;
  VirtualDisplay::Window main_;
  std::optional<FaultWatch> watch_;
};

// The same run on Linux, natively, at the line's real pace: what it shows,
// and how long after the pod's fault began its last box came.
struct LinuxRun {
  explicit LinuxRun(const sim::PodConfig& config) : pod(config), view(true, true, true) {
    const FaultWatch watch(pod);
    Clock::time_point lastBox{};
    view.onMessage = [&](const std::string& text) {
      if (text == "RESET BDM POD") pod.PressReset();
      lastBox = Clock::now();
    };
    {
      link::PodLink line(pod.DevicePath());
      EXPECT_TRUE(IsOk(line.PortOpen(true)));
      boardtest::TestRun(line, view, {&link::DefaultClock(), DemoFolder()});
    }
    view.onMessage = nullptr;
    if (const auto faultAt = watch.At()) endAfterFault = std::chrono::duration<double>(lastBox - *faultAt).count();
  }
  static std::string DemoFolder() { return std::filesystem::path(BRENMOOR_DEMO_FILE).parent_path().string(); }

  sim::SimPod pod;
  testsupport::RecordingView view;
  double endAfterFault = -1;
};

class WindowsWindow : public ::testing::Test {
 protected:
  VirtualDisplay display_;
};

// Runs a Windows program in the window tests' prefix, with no pod, to its
// end.
void InWindowPrefix(const QStringList& program) {
  QProcess wine;
  wine.start(WINE_RUN, QStringList{WINE_WINDOW_PREFIX, "/dev/null"} + program);
  EXPECT_TRUE(wine.waitForFinished(kStartMs)) << "still running: " << program.join(' ').toStdString();
  EXPECT_EQ(wine.exitCode(), 0) << program.join(' ').toStdString() << ": " << wine.readAllStandardError().toStdString();
}

// The system-wide setting Records/Folder in the prefix's registry, where the
// installer's RECORDSFOLDER puts it, for as long as it lives.
class RecordsFolderSetting {
 public:
  explicit RecordsFolderSetting(const QString& folder) {
    InWindowPrefix({"reg", "add", kKey, "/v", "Folder", "/d", WindowsPath(folder), "/f"});
  }
  ~RecordsFolderSetting() { InWindowPrefix({"reg", "delete", "HKLM\\Software\\brenmoor", "/f"}); }
  RecordsFolderSetting(const RecordsFolderSetting&) = delete;
  RecordsFolderSetting& operator=(const RecordsFolderSetting&) = delete;

  // Wine's name for a folder of this machine: drive Z: is the root.
  static QString WindowsPath(const QString& folder) { return "Z:" + QString(folder).replace('/', '\\'); }

 private:
  static constexpr const char* kKey = "HKLM\\Software\\brenmoor\\brenmoor\\Records";
};

// The system-wide setting Download/Verify in the prefix's registry, as the
// installer's VERIFY=1 writes it, for as long as it lives.
class VerifySetting {
 public:
  VerifySetting() { InWindowPrefix({"reg", "add", kKey, "/v", "Verify", "/d", "1", "/f"}); }
  ~VerifySetting() { InWindowPrefix({"reg", "delete", kKey, "/v", "Verify", "/f"}); }
  VerifySetting(const VerifySetting&) = delete;
  VerifySetting& operator=(const VerifySetting&) = delete;

 private:
  static constexpr const char* kKey = "HKLM\\Software\\brenmoor\\brenmoor\\Download";
};

// The files in `folder`.
QStringList FilesIn(const QString& folder) {
  QStringList files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString())) {
    files << QString::fromStdString(entry.path().string());
  }
  return files;
}

// A look for the one record in `folder`: its path once it is the folder's
// only file, else none.
auto OnlyRecordIn(const QString& folder) {
  return [folder]() -> std::optional<QString> {
    const QStringList files = FilesIn(folder);
    if (files.size() == 1 && files[0].endsWith(".json")) return files[0];
    return std::nullopt;
  };
}

// The record's faults, as its reader sees them: against its JSON Schema, and
// each PATH=VALUE of `facts`. Empty when there are none.
std::string RecordFaults(const QString& record, const QStringList& facts) {
  QProcess check;
  check.start("/usr/bin/python3", QStringList{CHECK_RUN_FILES, "record", RECORD_SCHEMA, record} + facts);
  if (!check.waitForFinished(60000)) return "the check did not end";
  const std::string said = (check.readAllStandardOutput() + check.readAllStandardError()).toStdString();
  if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) return said.empty() ? "check failed" : said;
  return {};
}

TEST_F(WindowsWindow, PassingBoardGetsTheDemoByteForByteAt1200Baud) {
  sim::SimPod pod;
  WindowsStation station(display_, pod.DevicePath());
  ASSERT_FALSE(station.Main().id.isEmpty());

  // The whole layout lies inside the window's inner area.
  const layout::Layout layout = layout::CompactLayout();
  QRect used;
  for (const auto& control : layout.controls) used |= Pixels(control.rect);
  for (int k = 1; k <= boardtest::kChipPins; ++k) used |= Pixels(layout.pins[static_cast<std::size_t>(k)].rect);
  EXPECT_TRUE(QRect(QPoint(0, 0), station.Main().place.size()).contains(used))
      << "inner area " << station.Main().place.width() << "x" << station.Main().place.height() << ", layout up to "
      << used.right() << "," << used.bottom();
  std::printf("inner area %dx%d, layout up to %d,%d\n", station.Main().place.width(), station.Main().place.height(),
              used.right(), used.bottom());

  const auto loaded = station.Run(pod);
  EXPECT_EQ(loaded.title, kMainTitle) << "Demo & Boot loaded";
  station.Answer(loaded);
  station.KeyOnTheWindow("Escape");
  EXPECT_EQ(station.Finished(), 0);

  EXPECT_EQ(pod.Eeprom(), testsupport::ImageBySrecCat(BRENMOOR_DEMO_FILE));
  const sim::LoadReport load = pod.Load();
  EXPECT_TRUE(load.ended);
  EXPECT_EQ(load.records, boardtest::kDemoFileSteps);
  EXPECT_EQ(load.badChecksums, 0);
  EXPECT_EQ(load.strayCharacters, 0);
  EXPECT_EQ(pod.WrongSpeedCharacters(), 0u);
  std::string at1200;
  for (const auto& piece : pod.Transcript()) {
    if (piece.baud == 1200) at1200 += piece.text;
  }
  std::string records = testsupport::DemoFile();
  std::erase(records, '\r');
  std::erase(records, '\n');
  EXPECT_THAT(at1200, ::testing::HasSubstr(records)) << "every record at 1200 baud";

  // The program that ran is the package's, as zipped.
  QFile run(QString(WINDOWS_PACKAGE) + "/brenmoor.exe");
  ASSERT_TRUE(run.open(QIODevice::ReadOnly));
  QProcess unzip;
  unzip.start("unzip", {"-p", WINDOWS_ZIP, WINDOWS_ZIP_FOLDER "/brenmoor.exe"});
  unzip.waitForFinished(30000);
  EXPECT_TRUE(unzip.readAllStandardOutput() == run.readAll()) << "brenmoor.exe is the ZIP's";
}

TEST_F(WindowsWindow, ShortedLinesAreMarkedAtTheirPinsAndNothingElse) {
  sim::PodConfig shorted;
  shorted.board.shorts.push_back({54, 55});
  const LinuxRun linux(shorted);
  ASSERT_FALSE(linux.view.marked.empty());

  sim::SimPod pod(shorted);
  WindowsStation station(display_, pod.DevicePath());
  const auto failed = station.Run(pod);
  EXPECT_EQ(failed.title, kMainTitle) << "Board Failed";
  station.Answer(failed);

  const VirtualDisplay::Screenshot shot = display_.Take();
  ASSERT_FALSE(shot.Empty());
  const layout::Layout layout = layout::CompactLayout();
  std::set<int> marked;
  for (int k = 1; k <= boardtest::kChipPins; ++k) {
    const QRect pin = Pixels(layout.pins[static_cast<std::size_t>(k)].rect).translated(station.Main().place.topLeft());
    int suspect = 0;
    for (int y = pin.top(); y <= pin.bottom(); ++y) {
      for (int x = pin.left(); x <= pin.right(); ++x) {
        const QColor c = shot.At(x, y);
        suspect += c.red() > 150 && c.green() < 90 && c.blue() < 90;  // the suspect red, not its white text
      }
    }
    const double share = static_cast<double>(suspect) / (pin.width() * pin.height());
    if (share > 0.4) marked.insert(k);
    EXPECT_TRUE(share > 0.4 || share < 0.05) << "pin " << k << " half marked: " << share;
  }
  EXPECT_EQ(marked, linux.view.marked);
  EXPECT_EQ(pod.Commands().size(), linux.pod.Commands().size());
  EXPECT_EQ(pod.Load().records, 0);
  station.KeyOnTheWindow("Escape");
  EXPECT_EQ(station.Finished(), 0);
}

// With the records folder set as the installer sets it, and the station
// started with no option, each run leaves its record there as it ends.
TEST_F(WindowsWindow, RunLeavesItsRecordInTheFolderTheRegistryNames) {
  QTemporaryDir records;
  ASSERT_TRUE(records.isValid());
  const RecordsFolderSetting setting(records.path());
  sim::PodConfig shorted;
  shorted.board.shorts.push_back({54, 55});
  sim::SimPod pod(shorted);
  WindowsStation station(display_, pod.DevicePath());
  ASSERT_FALSE(station.Main().id.isEmpty());
  EXPECT_EQ(FilesIn(records.path()).join(", ").toStdString(), "") << "a record before the run";

  const auto failed = station.Run(pod);
  EXPECT_EQ(failed.title, kMainTitle) << "Board Failed";
  station.Answer(failed);
  // Written on the station's own thread for records, once the run ended.
  const QString record = station.WaitFor(OnlyRecordIn(records.path()), kBoxMs).value_or(QString());
  ASSERT_FALSE(record.isEmpty()) << "no record in the registry's folder; it holds: "
                                 << FilesIn(records.path()).join(", ").toStdString();
  // Marked in the order found: port A's lines 2 and 3 (pins 54, 55), each
  // with the line of port B that it loops back to (62, 63).
  EXPECT_EQ(RecordFaults(record, {"station.program=brenmoor", "board=null", "end=finished", "verdict=failed",
                                  "options.loadDemo=true", "pairs.2.name=A/B", "pairs.2.pinsMarked=[54, 62, 55, 63]",
                                  "download=null"}),
            "");

  station.KeyOnTheWindow("Escape");
  EXPECT_EQ(station.Finished(), 0);
  EXPECT_EQ(FilesIn(records.path()).join(", ").toStdString(), record.toStdString()) << "one run, one record";
}

// With Download/Verify set as the installer sets it, the window's run reads
// the EEPROM back after the download: one "mm" for each span of the file,
// an empty line for each next byte, "." to end, at 38400 baud; the board,
// holding the file, passed, and its record says so.
TEST_F(WindowsWindow, VerifiedRunReadsTheEepromBackAfterTheDownload) {
  QTemporaryDir records;
  ASSERT_TRUE(records.isValid());
  const RecordsFolderSetting folder(records.path());
  const VerifySetting verify;
  sim::SimPod pod;
  WindowsStation station(display_, pod.DevicePath());
  ASSERT_FALSE(station.Main().id.isEmpty());

  const auto verified = station.Run(pod);
  EXPECT_EQ(verified.title, kMainTitle) << "Demo & Boot loaded and verified";
  station.Answer(verified);
  const QString record = station.WaitFor(OnlyRecordIn(records.path()), kBoxMs).value_or(QString());
  ASSERT_FALSE(record.isEmpty()) << "no record in the registry's folder";
  EXPECT_EQ(RecordFaults(record, {"station.program=brenmoor", "end=finished", "verdict=passed", "download.end=loaded"}),
            "");
  station.KeyOnTheWindow("Escape");
  EXPECT_EQ(station.Finished(), 0);

  EXPECT_EQ(pod.Eeprom(), testsupport::ImageBySrecCat(BRENMOOR_DEMO_FILE));
  const std::vector<sim::Command> commands = pod.Commands();
  const auto back = std::find_if(commands.begin(), commands.end(),
                                 [](const sim::Command& command) { return command.text == "baud 38400"; });
  ASSERT_NE(back, commands.end()) << "the download went back to 38400 baud";
  std::vector<std::string> readBack;
  for (auto at = back + 2; at != commands.end(); ++at) {
    readBack.push_back(at->text);
    EXPECT_EQ(at->baud, 38400) << "command " << readBack.size() << " of the read-back";
  }
  ASSERT_FALSE(readBack.empty()) << "no read-back after the download";
  EXPECT_EQ(readBack.front(), "mm f000");
  EXPECT_EQ(std::count(readBack.begin(), readBack.end(), "."), 2) << "the file's two spans, each ended";
  EXPECT_EQ(std::count(readBack.begin(), readBack.end(), "mm fffe"), 1);
  EXPECT_EQ(std::count(readBack.begin(), readBack.end(), ""), 696) << "698 bytes: two by mm, the rest by an empty line";
}

// The records waiting in the window prefix's spools
// (%LOCALAPPDATA%\brenmoor\spool, a subfolder for each records folder).
QStringList SpooledInWindowPrefix() {
  QStringList files;
  const std::filesystem::path users = std::filesystem::path(WINE_WINDOW_PREFIX) / "drive_c" / "users";
  if (!std::filesystem::exists(users)) return files;
  for (const auto& user : std::filesystem::directory_iterator(users)) {
    const std::filesystem::path spool = user.path() / "AppData" / "Local" / "brenmoor" / "spool";
    if (!std::filesystem::is_directory(spool)) continue;
    for (const auto& forFolder : std::filesystem::directory_iterator(spool)) {
      if (!forFolder.is_directory()) continue;
      for (const QString& file : FilesIn(QString::fromStdString(forFolder.path().string()))) {
        if (file.endsWith(".json")) files << file;
      }
    }
  }
  return files;
}

// A run while the registry's folder is missing leaves its record in the
// spool; the next station's run, the folder back, hands it over as it starts
// (removing what a stopped writer of this host left there) and keeps its
// own; and that station then ends cleanly on Escape, both records in the
// folder.
TEST_F(WindowsWindow, EndsCleanlyAfterHandingOverTheSpool) {
  for (const QString& left : SpooledInWindowPrefix()) QFile::remove(left);
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString folder = root.filePath("line3");
  const RecordsFolderSetting setting(folder);
  sim::PodConfig shorted;
  shorted.board.shorts.push_back({54, 55});
  for (const bool folderBack : {false, true}) {
    SCOPED_TRACE(folderBack ? "the folder back: the spool handed over" : "the folder missing: the record spooled");
    if (folderBack) {
      ASSERT_TRUE(QDir(root.path()).mkdir("line3"));
      // The spooled record's name gives this host as its names spell it.
      ASSERT_EQ(SpooledInWindowPrefix().size(), 1);
      const QString host = QFileInfo(SpooledInWindowPrefix()[0]).fileName().section('_', 1, 1);
      QFile leftover(QDir(folder).filePath("20261230T153301.123Z_" + host + "_999999_1.json.Ab12Cd"));
      ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    sim::SimPod pod(shorted);
    WindowsStation station(display_, pod.DevicePath());
    ASSERT_FALSE(station.Main().id.isEmpty());
    const auto failed = station.Run(pod);
    EXPECT_EQ(failed.title, kMainTitle) << "Board Failed";
    station.Answer(failed);
    station.KeyOnTheWindow("Escape");
    EXPECT_EQ(station.Finished(), 0) << "the station did not end cleanly";
    EXPECT_EQ(SpooledInWindowPrefix().size(), folderBack ? 0 : 1) << SpooledInWindowPrefix().join(", ").toStdString();
  }
  const QStringList kept = FilesIn(folder);
  EXPECT_EQ(kept.size(), 2) << "both runs' records in the folder: " << kept.join(", ").toStdString();
  for (const QString& record : kept) {
    EXPECT_EQ(RecordFaults(record, {"verdict=failed"}), "") << record.toStdString();
  }
}

// The pod stays silent until the operator plugs in another: COM1 is a link
// that is pointed at the second pod between the runs.
TEST_F(WindowsWindow, SilentPodThenASecondRunThatPasses) {
  sim::PodConfig silent;
  silent.silentFrom = 1;
  sim::SimPod dead(silent);
  sim::SimPod good;
  QTemporaryDir dir;
  const std::string com1 = dir.filePath("com1").toStdString();
  std::filesystem::create_symlink(dead.DevicePath(), com1);

  WindowsStation station(display_, com1);
  const auto noAnswer = station.Run(dead);
  EXPECT_EQ(noAnswer.title, kPlainTitle) << "Either Connection Problem or Reset BDM POD and Try Again";
  station.Answer(noAnswer);

  std::filesystem::remove(com1);
  std::filesystem::create_symlink(good.DevicePath(), com1);
  const auto loaded = station.Run(good, true);
  EXPECT_EQ(loaded.title, kMainTitle) << "Demo & Boot loaded";
  station.Answer(loaded);
  station.KeyOnTheWindow("Escape");
  EXPECT_EQ(station.Finished(), 0);
  EXPECT_EQ(good.Load().records, boardtest::kDemoFileSteps);
  EXPECT_EQ(good.Eeprom(), testsupport::ImageBySrecCat(BRENMOOR_DEMO_FILE));
}

// The pod hangs up at a command; the run ends as it does on Linux, as soon,
// and leaves its record, the run that ends the program too.
struct HangUp {
  const char* command;
  const char* title;  // of the run's last box
  bool programEnds;   // "Connection Problem" ends the program
};

void PrintTo(const HangUp& hangUp, std::ostream* out) { *out << "hang-up at \"" << hangUp.command << "\""; }

class HangUpAt : public WindowsWindow, public ::testing::WithParamInterface<HangUp> {};

TEST_P(HangUpAt, EndsAsSoonAsOnLinux) {
  sim::PodConfig config;
  config.hangupAt = testsupport::NumberOf(GetParam().command);
  const LinuxRun linux(config);

  QTemporaryDir records;
  ASSERT_TRUE(records.isValid());
  const RecordsFolderSetting setting(records.path());
  sim::SimPod pod(config);
  WindowsStation station(display_, pod.DevicePath());
  const auto last = station.Run(pod);
  EXPECT_EQ(last.title, GetParam().title);
  ASSERT_TRUE(station.FaultAt().has_value());
  ASSERT_GE(linux.endAfterFault, 0) << "the fault began and a box followed on Linux";
  const double windows = std::chrono::duration<double>(last.shown - *station.FaultAt()).count();
  std::printf("hang-up at \"%s\": last box %.1f s after it on Windows, %.1f s on Linux\n", GetParam().command, windows,
              linux.endAfterFault);
  EXPECT_LT(windows, linux.endAfterFault + kEndSlackSeconds);
  EXPECT_TRUE(pod.HungUp());
  EXPECT_EQ(pod.Commands().size(), linux.pod.Commands().size()) << "nothing more reached the pod";

  station.Answer(last);
  if (!GetParam().programEnds) station.KeyOnTheWindow("Escape");
  EXPECT_EQ(station.Finished(), 0);
  const QStringList kept = FilesIn(records.path());
  ASSERT_EQ(kept.size(), 1) << "the run's record: " << kept.join(", ").toStdString();
  EXPECT_EQ(RecordFaults(kept[0], GetParam().programEnds ? QStringList{"end=programEnded"} : QStringList{}), "");
}

INSTANTIATE_TEST_SUITE_P(WindowsWindow, HangUpAt,
                         ::testing::Values(HangUp{"load", "Brenmoor", false}, HangUp{"mm 08 B", "brenmoor", true},
                                           HangUp{"stop", "brenmoor", false}),
                         [](const auto& row) {
                           std::string name = row.param.command;
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
}  // namespace brenmoor
