#include "ui/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "boardtest/port_pairs.h"
#include "boardtest/run.h"
#include "layout/compact_layout.h"
#include "layout/pin_colours.h"
#include "ui/shape.h"

namespace brenmoor::ui {
namespace {

using layout::CompactLayout;
using layout::Layout;
using layout::PinAlign;
using layout::PlacedPin;
using layout::TwipRect;

constexpr int kTwipsPerInch = 1440;

// Events by which an operator acts on the window.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

QFont DefaultFamilyAt(const QFont& base, int points) {
  QFont font = base;
  font.setFamily(QApplication::font().family());  // an empty face: the platform's default
  font.setPointSize(points);
  return font;
}

}  // namespace

Form1::Form1(bool interconnect, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      interconnect_(interconnect) {
  setObjectName("Form1");
  setWindowTitle("Brenmoor");
  CreateControls();
  ApplyLayout();
  qApp->installEventFilter(this);
  testButton_->setFocus();
}

void Form1::CreateControls() {
  testButton_ = new QPushButton("Test", this);
  testButton_->setObjectName("Command1");
  cancelButton_ = new QPushButton("Cancel", this);
  cancelButton_->setObjectName("cmdExit");
  loadDemoBox_ = new QCheckBox("Load Demo", this);
  loadDemoBox_->setObjectName("Check1");
  h1Box_ = new QCheckBox("H1", this);
  h1Box_->setObjectName("H1");
  h2Box_ = new QCheckBox("H2", this);
  h2Box_->setObjectName("H2");
  for (QCheckBox* box : {loadDemoBox_, h1Box_, h2Box_}) box->setChecked(true);
  log_ = new QPlainTextEdit(this);
  log_->setObjectName("Text1");
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setTabChangesFocus(true);  // Tab goes round the window; Enter is still a new line
  for (const boardtest::StatusLineRow& status : boardtest::StatusLines(interconnect_)) {
    QLabel* line =
        new QLabel(QString::fromUtf8(status.caption.data(), static_cast<qsizetype>(status.caption.size())), this);
    line->setObjectName(QString::fromStdString(layout::StatusLabel(status.line)));
    statusLines_.push_back(line);
  }
  chipName_ = new QLabel("MC68HC812A4", this);
  chipName_->setObjectName(QString::fromStdString(layout::ChipNameLabel()));
  chipName_->setAlignment(Qt::AlignCenter);
  chipName_->setFont(QFont("Arial", 48));
  chipOutline_ = new Shape(Shape::Kind::Rectangle, this);
  chipOutline_->setObjectName("Shape1");
  pinOneMark_ = new Shape(Shape::Kind::Circle, this);
  pinOneMark_->setObjectName("Shape2");
  for (int k = 1; k <= boardtest::kChipPins; ++k) {
    QLabel* pin = new QLabel(QString::number(k), this);
    pin->setObjectName(QString("pins(%1)").arg(k));
    pin->setAlignment(Qt::AlignCenter);
    pin->setAutoFillBackground(true);
    pinMap_[static_cast<std::size_t>(k)] = pin;
  }
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("ProgressBar1");
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);

  connect(testButton_, &QPushButton::clicked, this, &Form1::testRequested);
  connect(cancelButton_, &QPushButton::clicked, this, &Form1::End);
  setTabOrder(testButton_, log_);
  setTabOrder(log_, h1Box_);
  setTabOrder(h1Box_, h2Box_);
  setTabOrder(h2Box_, cancelButton_);
  setTabOrder(cancelButton_, loadDemoBox_);

  const QPalette pal = palette();
  for (int k = 1; k <= boardtest::kChipPins; ++k)
    SetPinColour(k, NormalPinColour(pal), pal.color(QPalette::ButtonText));
  for (const int k : layout::kActiveBorderPins) SetPinColour(k, ActiveBorderColour(), pal.color(QPalette::ButtonText));
}

// Twips to this screen's pixels, 1440 twips to the logical inch.
void Form1::ApplyLayout() {
  const Layout layout = CompactLayout(interconnect_);
  const double dpiX = logicalDpiX();
  const double dpiY = logicalDpiY();
  auto px = [](int twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch)); };
  auto toPixels = [&](const TwipRect& r) {
    return QRect(px(r.left, dpiX), px(r.top, dpiY), px(r.width, dpiX), px(r.height, dpiY));
  };
  for (const auto& control : layout.controls) {
    QWidget* widget = findChild<QWidget*>(QString::fromStdString(control.name));
    widget->setGeometry(toPixels(control.rect));
    if (control.fontPoints > 0) widget->setFont(DefaultFamilyAt(widget->font(), control.fontPoints));
  }
  for (int k = 1; k <= boardtest::kChipPins; ++k) {
    const PlacedPin& placed = layout.pins[static_cast<std::size_t>(k)];
    QLabel* pin = pinMap_[static_cast<std::size_t>(k)];
    pin->setGeometry(toPixels(placed.rect));
    pin->setFont(DefaultFamilyAt(pin->font(), layout.pinFontPoints));
    if (placed.align == PinAlign::Left) pin->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  chipOutline_->lower();
  outerSize_ = QSize(px(layout.windowWidth, dpiX), px(layout.windowHeight, dpiY));
  setFixedSize(outerSize_);
}

// The layout's size is the outer one, frame and title bar included. The
// window manager tells the frame only once the window is up (by a move), so
// the inner area shrinks by it then, once.
void Form1::FitFrame() {
  if (frameFitted_) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.width() <= 0 && frame.height() <= 0) return;
  frameFitted_ = true;
  setFixedSize(outerSize_ - frame);
}

bool Form1::event(QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::Move) FitFrame();
  return QWidget::event(event);
}

QColor Form1::NormalPinColour(const QPalette& palette) { return palette.color(QPalette::Button); }
QColor Form1::ActiveBorderColour() {
  return {layout::kActiveBorderPin.red, layout::kActiveBorderPin.green, layout::kActiveBorderPin.blue};
}
QColor Form1::SuspectPinColour() {
  return {layout::kSuspectPin.red, layout::kSuspectPin.green, layout::kSuspectPin.blue};
}

void Form1::SetPinColour(int pin, const QColor& background, const QColor& text) {
  QLabel* label = pinMap_[static_cast<std::size_t>(pin)];
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, background);
  pal.setColor(QPalette::WindowText, text);
  label->setPalette(pal);
}

void Form1::ClearPinMarks() {
  const QPalette pal = palette();
  for (int k = 1; k <= boardtest::kChipPins; ++k)
    SetPinColour(k, NormalPinColour(pal), pal.color(QPalette::ButtonText));
}

void Form1::MarkPin(int pin) {
  if (boardtest::IsChipPin(pin)) SetPinColour(pin, SuspectPinColour(), Qt::white);
}

void Form1::SetPairStatus(int line, const QString& text) {
  if (line < 1 || line > static_cast<int>(statusLines_.size())) return;
  statusLines_[static_cast<std::size_t>(line - 1)]->setText(text);
}

void Form1::SetLog(const QString& text) { log_->setPlainText(text); }

void Form1::AppendLog(const QString& text) {
  log_->moveCursor(QTextCursor::End);
  log_->insertPlainText(text + "\n");
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void Form1::SetProgressMax(int maximum) { progressBar_->setMaximum(std::max(1, maximum)); }

// A value past the maximum leaves the bar full.
void Form1::SetProgress(int value) { progressBar_->setValue(std::clamp(value, 0, progressBar_->maximum())); }

QString Form1::LogText() const { return log_->toPlainText(); }

bool Form1::IsTicked(boardtest::Option option) const {
  const QCheckBox* box = option == boardtest::Option::LoadDemo ? loadDemoBox_
                         : option == boardtest::Option::H1     ? h1Box_
                                                               : h2Box_;
  return box->isChecked();
}

void Form1::SetRunning(bool running) { running_ = running; }

void Form1::End() {
  ending_ = true;
  emit endRequested();
  close();
}

void Form1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return cancelButton_->click();
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter reaches the window only from a control that does not take it.
    if (focusWidget() == testButton_) return testButton_->click();
    return cancelButton_->click();
  }
  QWidget::keyPressEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
  if (running_ && !ending_) {
    event->ignore();  // the run holds the window; input is dropped
    return;
  }
  if (!ending_) {
    ending_ = true;
    emit endRequested();
  }
  event->accept();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (running_ && IsInput(event->type())) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The window and its controls, not a message box the run shows.
    if (widget && widget->window() == this) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace brenmoor::ui
