// The window on Qt's offscreen platform, with whole runs on the simulated board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "boardtest/port_pairs.h"
#include "layout/compact_layout.h"
#include "support/window_station.h"
#include "ui/form1.h"
#include "ui/message_answerer.h"
#include "ui/run_host.h"

namespace brenmoor {
namespace {

using layout::TwipRect;
using testsupport::Child;
using testsupport::WindowStation;

// The chip's name takes the label after the last status line: "Label6",
// the window's own name, with the table's five pairs; each pair's status
// line has a label of its own, placed apart from it.
TEST(CompactLayout, ChipNameFollowsTheStatusLines) {
  const layout::Layout layout = layout::CompactLayout();
  EXPECT_EQ(layout::ChipNameLabel(), "Label6");
  EXPECT_EQ(layout.Of(layout::ChipNameLabel()), (TwipRect{1800, 3720, 3015, 495}));
  // The names are compared as well as the places, so a pair whose status line fell back on the
  // chip's label is caught. The left edges differ too: 1680 for the column of status lines against
  // 1800 for the chip's name.
  for (const boardtest::PortPair& pair : boardtest::PortPairs()) {
    const std::string label = layout::StatusLabel(boardtest::StatusLine(pair));
    EXPECT_NE(label, layout::ChipNameLabel()) << pair.name;
    EXPECT_EQ(layout.Of(label).left, 1680) << label << " is not in the column of status lines";
  }
}

TEST(CompactLayout, MatchesTheFigures) {
  const layout::Layout layout = layout::CompactLayout();
  // The pins are indexed by pin number, not from zero, so pin 1 is element 1 and the tests leave
  // element 0 alone. A change to zero-based indexing would shift every figure below by one pin.
  auto at = [&](int k) {
    const TwipRect& r = layout.pins[static_cast<std::size_t>(k)].rect;
    return std::pair(r.left, r.top);
  };
  // These eight pins are the ends of the four sides. From pin 28 at 372 to pin 1 at 6042 is 5670
  // over 27 steps, or 210, the pin width checked below; from pin 29 at 2160 to pin 56 at 6210 is
  // 4050 over 27 steps, or 150, the pin height. Evenly spaced pins therefore touch without
  // overlapping, and a change to either size has to move the ends as well.
  const std::tuple<int, int, int> pins[] = {{28, 372, 1920}, {1, 6042, 1920}, {57, 372, 6420},   {84, 6042, 6420},
                                            {29, 120, 2160}, {56, 120, 6210}, {112, 6273, 2160}, {85, 6273, 6210}};
  for (const auto& [k, left, top] : pins) EXPECT_EQ(at(k), std::pair(left, top)) << "pin " << k;
  EXPECT_EQ(layout.Of("Shape2").left, 5680);
  EXPECT_EQ(layout.Of("Shape2").top, 2280);
  EXPECT_EQ(layout.windowWidth, 6703);
  EXPECT_EQ(layout.windowHeight, 7120);
  EXPECT_EQ(layout.Of("ProgressBar1"), (TwipRect{120, 1560, 6363, 255}));
  for (int k = 1; k <= boardtest::kChipPins; ++k) {
    const auto& pin = layout.pins[static_cast<std::size_t>(k)];
    EXPECT_EQ(pin.rect.width, 210);
    EXPECT_EQ(pin.rect.height, 150);
    // Pins 1 to 28 are the top row and 57 to 84 the bottom one, both aligned left; the pins of the
    // two side columns, from 29 to 56 and from 85 up, are centred.
    const bool topOrBottom = k <= 28 || (k >= 57 && k <= 84);
    EXPECT_EQ(pin.align, topOrBottom ? layout::PinAlign::Left : layout::PinAlign::Centre) << k;
  }
  EXPECT_EQ(layout.Of("Label5"), (TwipRect{1680, 960, 2055, 180}));
}

TEST(Form1, ControlsNamesCaptionsAndStartStates) {
  ui::Form1 form;
  EXPECT_EQ(form.windowTitle(), "Brenmoor");
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  // Equal minimum and maximum sizes are what keep the operator from resizing the window, which the
  // fixed layout relies on.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  const std::pair<const char*, const char*> buttons[] = {{"Command1", "Test"}, {"cmdExit", "Cancel"}};
  for (const auto& [name, caption] : buttons) EXPECT_EQ(static_cast<QPushButton*>(Child(form, name))->text(), caption);
  const std::pair<const char*, const char*> boxes[] = {{"Check1", "Load Demo"}, {"H1", "H1"}, {"H2", "H2"}};
  for (const auto& [name, caption] : boxes) {
    auto* box = static_cast<QCheckBox*>(Child(form, name));
    EXPECT_EQ(box->text(), caption);
    EXPECT_TRUE(box->isChecked()) << name;
  }
  const char* labels[] = {"PortT and PortJ->",  "PortAD and PortH ->", "PortA and PortB ->",
                          "PortC and PortD ->", "PortG and PortF ->",  "MC68HC812A4"};
  // The array counts from 0 and the labels from 1, so entry 0 is looked up as Label1 and entry 5,
  // the chip's name, as Label6.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<QLabel*>(Child(form, QString("Label%1").arg(i + 1).toUtf8().constData()))->text(), labels[i]);
  }
  EXPECT_TRUE(static_cast<QPlainTextEdit*>(Child(form, "Text1"))->toPlainText().isEmpty());
  auto* bar = static_cast<QProgressBar*>(Child(form, "ProgressBar1"));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  // The results are dropped on purpose: Child itself records a failure when the form has no widget
  // of that name, so the call is the whole check.
  Child(form, "Shape1");
  Child(form, "Shape2");
  for (int k = 1; k <= boardtest::kChipPins; ++k) {
    auto* pin = static_cast<QLabel*>(Child(form, QString("pins(%1)").arg(k).toUtf8().constData()));
    EXPECT_EQ(pin->text(), QString::number(k));
    // Pins 83 and 108 start in the active border's colour, before a run has touched them. The run
    // tests below rely on this to tell a fresh window from a used one.
    const QColor expected =
        k == 83 || k == 108 ? ui::Form1::ActiveBorderColour() : ui::Form1::NormalPinColour(form.palette());
    EXPECT_EQ(pin->palette().color(QPalette::Window), expected) << k;
  }
}

// Tab and Shift+Tab, pressed as an operator does, go round every control
// that takes the focus, the log included.
TEST(Form1, TabGoesRoundTheWholeWindowBothWays) {
  ui::Form1 form;
  form.show();
  QApplication::setActiveWindow(&form);
  // Without an active window there is no focus widget, and the next line would read the name of a
  // null pointer. The assertion leaves the test before that can happen.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "Command1");
  // Six presses each way, naming where the focus went after each.
  auto walk = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QStringList reached;
    for (int i = 0; i < 6; ++i) {
      // The key goes to whichever widget holds the focus at that moment, not to a fixed one, so
      // the presses follow the chain as the form hands the focus on.
      QTest::keyClick(QApplication::focusWidget(), key, modifiers);
      reached << QApplication::focusWidget()->objectName();
    }
    return reached.join(' ').toStdString();
  };
  // Six controls take the focus, so the sixth press is back on Command1, and the backward walk can
  // start from the same place as the forward one did.
  EXPECT_EQ(walk(Qt::Key_Tab, Qt::NoModifier), "Text1 H1 H2 cmdExit Check1 Command1");
  EXPECT_EQ(walk(Qt::Key_Backtab, Qt::ShiftModifier), "Check1 cmdExit H2 H1 Text1 Command1");
  EXPECT_EQ(static_cast<QPlainTextEdit*>(Child(form, "Text1"))->toPlainText().toStdString(), "");  // no tab typed
}

// What Enter does depends on where the focus is, so one form is taken through three places in
// turn. The two spies keep counting throughout: the zero after the log's turn shows that neither
// Test nor the log asked to end the program.
TEST(Form1, EnterKeys) {
  ui::Form1 form;
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QSignalSpy tests(&form, &ui::Form1::testRequested);
  QSignalSpy ends(&form, &ui::Form1::endRequested);
  Child(form, "Command1")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(tests.count(), 1);  // Enter on Test starts a run
  Child(form, "Text1")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(static_cast<QPlainTextEdit*>(Child(form, "Text1"))->toPlainText(), "\n");  // a new line in the log
  EXPECT_EQ(ends.count(), 0);
  Child(form, "H2")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(ends.count(), 1);  // Enter on a box ends the program
}

TEST(Form1, EscapeEndsTheProgramFromAnywhere) {
  for (const char* focus : {"Command1", "Text1", "Check1"}) {
    // A new form for each starting place gives a spy that counts from zero, so one Escape has to
    // give exactly one request, whichever control had the focus.
    ui::Form1 form;
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QSignalSpy ends(&form, &ui::Form1::endRequested);
    Child(form, focus)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(ends.count(), 1) << focus;
  }
}

TEST(WindowStart, UnopenablePortSaysWhichAndWhyAndFails) {
  ui::RunHost host("/dev/no-such-port", BRENMOOR_BIN_DIR);
  QString shown;
  // The answerer has to exist before Load, which shows the message box while it is still working;
  // the text is kept in shown so it can be checked after the box has gone.
  ui::MessageAnswerer answerer(std::chrono::milliseconds(5));
  answerer.onMessage = [&](const QMessageBox& box) {
    shown = box.text();
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
  };
  EXPECT_FALSE(host.Load());
  EXPECT_TRUE(shown.contains("/dev/no-such-port")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("No such file or directory")) << shown.toStdString();
  // The caller passes 0, as a clean event loop would, and the failed load still turns the exit
  // status into 1.
  EXPECT_EQ(host.Shutdown(0), 1);
}

TEST(WindowRun, FailedBoardShowsMarksStatusLogAndBar) {
  WindowStation station({.board = {.shorts = {{54, 55}}}});
  EXPECT_TRUE(station.PinShows(83, ui::Form1::ActiveBorderColour()));  // until the first run
  EXPECT_TRUE(station.PinShows(1, ui::Form1::NormalPinColour(station.host.Window().palette())));
  station.RunTest();
  EXPECT_EQ(station.messages, (QStringList{"RESET BDM POD", "Board Failed"}));
  EXPECT_EQ(station.Text("Label3"), "PortA and PortB-> Failed");
  EXPECT_EQ(station.Text("Label1"), "PortT and PortJ-> Okay");
  EXPECT_EQ(station.Text("Text1").toStdString(),
            "BDM POD CONNECTION OK\nError on PortA and PortB \nError on PortA and PortB \n"
            "Pins with possible error are highlighted!\n");
  // The short joins pins 54 and 55 alone, yet 62 and 63 are marked as well: a pair's failure marks
  // the suspect pins on both of its ports. Pin 53, next to the short, has to stay normal.
  for (int k : {54, 55, 62, 63}) EXPECT_TRUE(station.PinShows(k, ui::Form1::SuspectPinColour())) << k;
  const QColor normal = ui::Form1::NormalPinColour(station.host.Window().palette());
  for (int k : {1, 53, 83, 108}) EXPECT_TRUE(station.PinShows(k, normal)) << k;
  // An unset variable reads as empty, so an ordinary run writes no picture; when it is set, its
  // value is the path the window is saved to.
  if (const QByteArray shot = qgetenv("BRENMOOR_SCREENSHOT"); !shot.isEmpty()) station.host.Window().grab().save(shot);
  auto* bar = static_cast<QProgressBar*>(Child(station.host.Window(), "ProgressBar1"));
  // The maximum is the budget for a run with the options ticked. A failed board leaves the bar
  // where the run stopped, 85 of 262, and does not fill it.
  EXPECT_EQ(bar->maximum(), 262);
  EXPECT_EQ(bar->value(), 85);
}

// With the interconnect step on, its status line is the sixth of the column,
// under the pairs' at their spacing, and a short across pairs that they pass
// fails it, its pins marked.
TEST(WindowRun, TheInterconnectLineShowsUnderThePairsLines) {
  WindowStation station({.board = {.shorts = {{105, 52}}}}, BRENMOOR_BIN_DIR, true);
  EXPECT_EQ(station.Text("Label7"), "Interconnect->");
  station.RunTest();
  EXPECT_EQ(station.messages, (QStringList{"RESET BDM POD", "Board Failed"}));
  for (const char* pair : {"Label1", "Label3", "Label5"}) EXPECT_TRUE(station.Text(pair).endsWith("Okay")) << pair;
  EXPECT_EQ(station.Text("Label7"), "Interconnect-> Failed");
  EXPECT_EQ(station.Text("Label6"), "MC68HC812A4") << "the chip's name keeps its label";
  QWidget& form = station.host.Window();
  const QRect fourth = Child(form, "Label4")->geometry();
  const QRect fifth = Child(form, "Label5")->geometry();
  const QRect sixth = Child(form, "Label7")->geometry();
  EXPECT_EQ(sixth.left(), fifth.left());
  EXPECT_EQ(sixth.size(), fifth.size());
  // Widget geometry is in whole pixels, so spacings that are equal in the layout's units may come
  // out one pixel apart.
  EXPECT_NEAR(sixth.top() - fifth.top(), fifth.top() - fourth.top(), 1) << "one line further down the column";
  EXPECT_TRUE(form.rect().contains(sixth));
  for (int k : {3, 52, 60, 105}) EXPECT_TRUE(station.PinShows(k, ui::Form1::SuspectPinColour())) << k;
  EXPECT_TRUE(station.PinShows(53, ui::Form1::NormalPinColour(form.palette())));
  if (const QByteArray shot = qgetenv("BRENMOOR_SCREENSHOT_INTERCONNECT"); !shot.isEmpty()) form.grab().save(shot);
  auto* bar = static_cast<QProgressBar*>(Child(form, "ProgressBar1"));
  EXPECT_EQ(bar->maximum(), 262 + 8) << "a step of the bar a pattern, eight patterns";
}

TEST(WindowRun, WithoutTheInterconnectStepThereIsNoSixthLine) {
  WindowStation station;
  // This asks findChild directly because Child would record a failure for the very absence the
  // test expects.
  EXPECT_EQ(station.host.Window().findChild<QWidget*>("Label7"), nullptr);
}

TEST(WindowRun, InputDuringARunIsDropped) {
  // The first examine goes unanswered, so the run lasts a second at least.
  WindowStation station({.unanswered = {9}});
  QSignalSpy finished(&station.host, &ui::RunHost::runFinished);
  QWidget* test = Child(station.host.Window(), "Command1");
  QTest::mouseClick(test, Qt::LeftButton);
  // If these were queued and delivered after the run, the double click would start another run and
  // the click on H1 would clear its tick. The checks below look for both effects.
  QTest::mouseDClick(test, Qt::LeftButton);
  QTest::mouseClick(Child(station.host.Window(), "H1"), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(60000));
  // Input still in the queue gets its chance to act here; without this step the checks could pass
  // merely because it had not been delivered yet.
  QCoreApplication::processEvents();
  EXPECT_FALSE(station.host.Running());  // nothing queued started another run
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(static_cast<QCheckBox*>(Child(station.host.Window(), "H1"))->isChecked());
  int stops = 0;
  // A run sends one stop to the pod, so the count of these commands also tells how many runs
  // reached it.
  for (const auto& command : station.pod.Commands()) stops += command.text == "stop";
  EXPECT_EQ(stops, 1);
}

TEST(WindowRun, NextRunClearsMarksAndTheOperatorsText) {
  WindowStation station({.board = {.stuck = {{108, 1}}}});
  static_cast<QCheckBox*>(Child(station.host.Window(), "Check1"))->setChecked(false);
  station.RunTest();
  EXPECT_TRUE(station.PinShows(108, ui::Form1::SuspectPinColour()));
  auto* log = static_cast<QPlainTextEdit*>(Child(station.host.Window(), "Text1"));
  // Typed characters go in at the cursor, so it is moved behind the run's own lines first; the
  // check below expects the operator's words last.
  log->moveCursor(QTextCursor::End);
  QTest::keyClicks(log, "checked by Ann");
  EXPECT_TRUE(station.Text("Text1").endsWith("highlighted!\nchecked by Ann"));
  // As the next run asks for the pod's reset, the window is clean.
  bool checked = false;
  station.onMessage = [&](const QString& text) {
    if (text != "RESET BDM POD") return;
    checked = true;
    EXPECT_TRUE(station.PinShows(108, ui::Form1::NormalPinColour(station.host.Window().palette())));
    EXPECT_EQ(station.Text("Text1"), "");
  };
  station.RunTest();
  // The expectations in the hook count for nothing if the message never comes, so the flag proves
  // that they were reached.
  EXPECT_TRUE(checked);
}

// The bar's budget is each run's own: all options, then H1 alone.
TEST(WindowRun, EachRunSetsTheBarForItsOptions) {
  WindowStation station;
  station.RunTest();
  EXPECT_EQ(station.messages.back(), "Demo & Boot loaded");
  EXPECT_EQ(station.Bar().maximum(), 262);
  EXPECT_EQ(station.Bar().value(), 262);
  // The three boxes start ticked, so clicking these two clears them and leaves H1 alone.
  for (const char* box : {"Check1", "H2"}) QTest::mouseClick(Child(station.host.Window(), box), Qt::LeftButton);
  // Recording starts after the first run, so the list holds the second run's values and nothing of
  // the 262 steps before.
  station.RecordBar();
  station.RunTest();
  EXPECT_EQ(station.Text("Text1"), "BDM POD CONNECTION OK\nBOARD PASSED\n");
  ASSERT_FALSE(station.bar.isEmpty());
  EXPECT_EQ(station.bar.front().toStdString(), "0/36");
  EXPECT_EQ(station.bar.back().toStdString(), "36/36");
  // Going from 0 to 36 in single steps gives 37 entries. The signal comes only when the value
  // changes, so a bar that moves forward has skipped none.
  EXPECT_EQ(station.bar.size(), 37);
  EXPECT_EQ(station.Bar().value(), 36);
}

// A demo file longer than the budget: every record sent, the bar full and
// no further.
TEST(WindowRun, LongerDemoFileKeepsTheBarAtItsMaximum) {
  QTemporaryDir folder;
  QFile file(folder.filePath("812demoBoot.S19"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("S00600004844521B\r\n");
  // With the header and the end record this makes 200 records, the number the pod has to report.
  // The checksums are real: 04, F0, 00 and 01 add up to F5, whose complement is the closing 0A.
  for (int i = 0; i < 198; ++i) file.write("S104F000010A\r\n");
  file.write("S9030000FC\r\n");
  // Closing writes out what QFile still holds in its buffer, so the run finds the whole file in
  // the folder.
  file.close();
  WindowStation station({}, folder.path());
  station.RecordBar();
  station.RunTest();
  EXPECT_EQ(station.messages.back(), "Demo & Boot loaded");
  EXPECT_EQ(station.pod.Load().records, 200);
  EXPECT_EQ(station.Bar().maximum(), 262);
  EXPECT_EQ(station.Bar().value(), 262);
  EXPECT_EQ(station.bar.back().toStdString(), "262/262");
  // An entry such as "85/262" is cut at the slash and its first part compared, so a value that
  // overshot for a moment in mid-run is caught too.
  for (const QString& shown : station.bar) EXPECT_LE(shown.section('/', 0, 0).toInt(), 262) << shown.toStdString();
}

// The pod falls silent after the halt (stop, device, reset): the first port
// set-up gets no prompt.
// The program ends as the operator dismisses the message, not before; the
// run's outcome still reaches whoever keeps its record.
TEST(WindowRun, ConnectionProblemEndsTheProgramOnceDismissed) {
  WindowStation station({.silentFrom = 5});
  QSignalSpy ends(&station.host.Window(), &ui::Form1::endRequested);
  QSignalSpy finished(&station.host, &ui::RunHost::runFinished);
  station.onMessage = [&](const QString& text) {
    if (text != "Connection Problem") return;
    EXPECT_TRUE(station.host.Window().isVisible());
    EXPECT_EQ(ends.count(), 0);
  };
  QTest::mouseClick(Child(station.host.Window(), "Command1"), Qt::LeftButton);
  // The loop's time limit would give 99, so a 0 here means that the program ended by itself.
  EXPECT_EQ(station.RunUntilTheEnd(), 0);
  EXPECT_EQ(station.messages.join('|').toStdString(), "RESET BDM POD|Connection Problem");
  EXPECT_EQ(ends.count(), 1);
  EXPECT_FALSE(station.host.Window().isVisible());
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].value<boardtest::RunOutcome>().end, boardtest::RunEnd::ProgramEnded);
}

// "RESET BDM POD" has no title of its own: the box shows the program's name.
TEST(WindowRun, BoxWithoutATitleShowsTheProgramsName) {
  // The application's name is shared by the whole process, so it is saved here and put back after
  // the run, before other tests can see the change.
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName("brenmoor");
  WindowStation station({.board = {.shorts = {{54, 55}}}});
  station.RunTest();
  QCoreApplication::setApplicationName(name);
  EXPECT_EQ(station.messages.join('|').toStdString(), "RESET BDM POD|Board Failed");
  EXPECT_EQ(station.titles.join('|').toStdString(), "brenmoor|Brenmoor");
}

TEST(WindowRun, CloseBoxAtIdleEndsTheProgram) {
  WindowStation station;
  QSignalSpy ends(&station.host.Window(), &ui::Form1::endRequested);
  // The close is queued so that it happens inside the event loop started on the next line; a
  // request to quit made before the loop runs would be lost.
  QTimer::singleShot(0, &station.answerer, [&] { station.host.Window().windowHandle()->close(); });
  EXPECT_EQ(station.RunUntilTheEnd(), 0);
  EXPECT_EQ(ends.count(), 1);
  EXPECT_FALSE(station.host.Window().isVisible());
  // No run was started, so closing the window must not have sent the pod a command.
  EXPECT_TRUE(station.pod.Commands().empty());
}

// The window's close box while the run waits on an unanswered examine.
TEST(WindowRun, CloseBoxDuringARunIsIgnored) {
  WindowStation station({.unanswered = {9}});
  QSignalSpy ends(&station.host.Window(), &ui::Form1::endRequested);
  QSignalSpy finished(&station.host, &ui::RunHost::runFinished);
  bool closed = false;
  station.onMessage = [&](const QString& text) {
    if (text != "RESET BDM POD") return;
    // Once the box is answered the run goes on to the pod; close meanwhile.
    QTimer::singleShot(100, &station.answerer, [&] {
      EXPECT_TRUE(station.host.Running());
      // QWindow's close returns false when the window refuses, which shows the refusal at the
      // moment of the attempt and not just by the window still being there at the end.
      EXPECT_FALSE(station.host.Window().windowHandle()->close());
      closed = true;
    });
  };
  QTest::mouseClick(Child(station.host.Window(), "Command1"), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(closed);
  const auto outcome = finished.at(0).at(0).value<boardtest::RunOutcome>();
  EXPECT_EQ(outcome.end, boardtest::RunEnd::Finished);
  // An examine without an answer counts against the board and lets the run finish, unlike the
  // silent pod above, which ends the program.
  EXPECT_EQ(outcome.verdict, boardtest::Verdict::BoardFailed);
  EXPECT_EQ(station.messages.join('|').toStdString(), "RESET BDM POD|Board Failed");
  EXPECT_EQ(ends.count(), 0);
  EXPECT_TRUE(station.host.Window().isVisible());
}

}  // namespace
}  // namespace brenmoor
