#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "boardtest/chip_pins.h"
#include "boardtest/operator_view.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace brenmoor::ui {

class Shape;

// The program's one window: Test and Cancel, the three options, five status
// lines, the log, the progress bar and the chip with its pins, packed by
// CompactLayout. Its slots are the run's view of it; they run on the
// window's thread.
class Form1 final : public QWidget {
  Q_OBJECT

 public:
  // `interconnect`: a sixth status line, the interconnect step's.
  explicit Form1(bool interconnect = false, QWidget* parent = nullptr);

  void ClearPinMarks();
  void MarkPin(int pin);
  void SetPairStatus(int line, const QString& text);
  void SetLog(const QString& text);
  void AppendLog(const QString& text);
  void SetProgressMax(int maximum);
  void SetProgress(int value);
  QString LogText() const;
  bool IsTicked(boardtest::Option option) const;

  // While a run goes on the window takes no input: what the operator does
  // meanwhile is dropped, not kept for later.
  void SetRunning(bool running);
  bool Running() const { return running_; }

  // Ends the program: from Cancel, Esc, Enter on a box, or the close box.
  void End();

  static QColor NormalPinColour(const QPalette& palette);
  static QColor ActiveBorderColour();
  static QColor SuspectPinColour();

 signals:
  void testRequested();
  void endRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void CreateControls();
  void ApplyLayout();
  void SetPinColour(int pin, const QColor& background, const QColor& text);
  void FitFrame();

  // Each control's object name is its name on the form (Command1, Check1,
  // Text1, Label1, pins(1), ProgressBar1...): tests and accessibility find
  // the controls by it.
  QPushButton* testButton_;
  QPushButton* cancelButton_;
  QCheckBox* loadDemoBox_;
  QCheckBox* h1Box_;
  QCheckBox* h2Box_;
  QPlainTextEdit* log_;
  std::vector<QLabel*> statusLines_;  // one a status line of the run, in its order
  bool interconnect_;
  QLabel* chipName_;
  Shape* chipOutline_;
  Shape* pinOneMark_;
  std::array<QLabel*, boardtest::kChipPins + 1> pinMap_{};  // [1..kChipPins]
  QProgressBar* progressBar_;
  QSize outerSize_;
  bool frameFitted_ = false;
  bool running_ = false;
  bool ending_ = false;
};

}  // namespace brenmoor::ui
