/*
 * Carries a run's calls to the thread that owns the window and holds the caller until each has
 * finished there. The operations share one helper, which picks a direct or a blocking queued call;
 * because the caller waits, jobs can borrow its arguments and locals by reference. The message box
 * function does no such hop, so its caller must already be on the window's thread.
 */
#include "ui/window_view.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "ui/form1.h"

namespace brenmoor::ui {

template <typename F>
void WindowView::OnWindowThread(F&& job) {
  // A blocking queued call to the caller's own thread would deadlock, so there the job runs at
  // once.
  if (QThread::currentThread() == form_.thread()) {
    job();
    return;
  }
  QMetaObject::invokeMethod(&form_, std::forward<F>(job), Qt::BlockingQueuedConnection);
}

void WindowView::ClearPinMarks() {
  OnWindowThread([this] { form_.ClearPinMarks(); });
}

void WindowView::MarkPin(int pin) {
  OnWindowThread([this, pin] { form_.MarkPin(pin); });
}

void WindowView::SetPairStatus(int line, const std::string& text) {
  OnWindowThread([this, line, &text] { form_.SetPairStatus(line, QString::fromStdString(text)); });
}

void WindowView::SetLog(const std::string& text) {
  OnWindowThread([this, &text] { form_.SetLog(QString::fromStdString(text)); });
}

// Each byte becomes one character (0xE9 gives é), unlike SetLog, which decodes UTF-8; the explicit
// size carries zero bytes through.
void WindowView::AppendLog(const std::string& text) {
  // The log's own line break: the log shows each appended text on a line.
  OnWindowThread(
      [this, &text] { form_.AppendLog(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))); });
}

void WindowView::SetProgressMax(std::int16_t maximum) {
  OnWindowThread([this, maximum] { form_.SetProgressMax(maximum); });
}

void WindowView::SetProgress(std::int16_t value) {
  OnWindowThread([this, value] { form_.SetProgress(value); });
}

bool WindowView::IsTicked(boardtest::Option option) {
  bool ticked = false;
  OnWindowThread([this, option, &ticked] { ticked = form_.IsTicked(option); });
  return ticked;
}

void WindowView::ShowMessage(const std::string& text, boardtest::Icon icon, boardtest::Title title) {
  // The run stays held until the operator closes the box.
  OnWindowThread([this, &text, icon, title] { ShowMessageBox(&form_, QString::fromStdString(text), icon, title); });
}

void WindowView::Beep() {
  OnWindowThread([] { QApplication::beep(); });
}

void WindowView::EndProgram() {
  // Set before the hop, so the flag already reads true while the form handles the end.
  endAsked_ = true;
  OnWindowThread([this] { form_.End(); });
}

void ShowMessageBox(QWidget* parent, const QString& text, boardtest::Icon icon, boardtest::Title title) {
  const QMessageBox::Icon shown = icon == boardtest::Icon::Critical      ? QMessageBox::Critical
                                  : icon == boardtest::Icon::Warning     ? QMessageBox::Warning
                                  : icon == boardtest::Icon::Information ? QMessageBox::Information
                                                                         : QMessageBox::NoIcon;
  const QString caption =
      title == boardtest::Title::Brenmoor ? QStringLiteral("Brenmoor") : QApplication::applicationName();
  QMessageBox box(shown, caption, text, QMessageBox::Ok, parent);
  box.setObjectName("message");
  box.exec();
}

}  // namespace brenmoor::ui
