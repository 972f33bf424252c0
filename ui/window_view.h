#pragma once

#include <QString>
#include <atomic>

class QWidget;

#include "boardtest/operator_view.h"

namespace brenmoor::ui {

class Form1;

// The run's view of the window, for a run on a thread of its own: every
// operation is carried to the window's thread and waited for, so the window
// keeps repainting while the run waits on the pod.
class WindowView final : public boardtest::OperatorView {
 public:
  explicit WindowView(Form1& form) : form_(form) {}

  void ClearPinMarks() override;
  void MarkPin(int pin) override;
  void SetPairStatus(int line, const std::string& text) override;
  void SetLog(const std::string& text) override;
  void AppendLog(const std::string& text) override;
  void SetProgressMax(std::int16_t maximum) override;
  void SetProgress(std::int16_t value) override;
  bool IsTicked(boardtest::Option option) override;
  void ShowMessage(const std::string& text, boardtest::Icon icon, boardtest::Title title) override;
  void Beep() override;
  void EndProgram() override;

  bool EndAsked() const { return endAsked_; }

 private:
  template <typename F>
  void OnWindowThread(F&& job);

  Form1& form_;
  std::atomic<bool> endAsked_{false};
};

// Shows a message as the run does: modal, one OK button, the icon asked for,
// titled "Brenmoor" or, without a title, with the program's own name.
void ShowMessageBox(QWidget* parent, const QString& text, boardtest::Icon icon, boardtest::Title title);

}  // namespace brenmoor::ui
