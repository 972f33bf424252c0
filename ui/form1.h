#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace brenmoor::ui {

class Shape;

// The program's one window: Test and Cancel, the three options, five status
// lines, the log, the progress bar and the chip with its 112 pins, packed by
// CompactLayout. Its slots are the run's view of it; they run on the
// window's thread.
class Form1 final : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);

  void ClearPinMarks();
  void MarkPin(int pin);
  void SetPairStatus(int line, const QString& text);
  void SetLog(const QString& text);
  void AppendLog(const QString& text);
  void SetProgressMax(int maximum);
  void SetProgress(int value);
  QString LogText() const;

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

  QPushButton* command1_;
  QPushButton* cmdExit_;
  QCheckBox* check1_;
  QCheckBox* h1_;
  QCheckBox* h2_;
  QPlainTextEdit* text1_;
  std::array<QLabel*, 6> labels_{};
  Shape* shape1_;
  Shape* shape2_;
  std::array<QLabel*, 113> pins_{};  // [1..112]
  QProgressBar* progressBar1_;
  QSize outerSize_;
  bool frameFitted_ = false;
  bool running_ = false;
  bool ending_ = false;

  friend class WindowView;
};

}  // namespace brenmoor::ui
