#pragma once

#include <cstdio>

#include "boardtest/operator_view.h"

namespace brenmoor::console {

// Shows what the window would show as lines on a terminal; messages are
// answered at once. For a run without a display.
class ConsoleView final : public boardtest::OperatorView {
 public:
  explicit ConsoleView(std::FILE* out = stdout) : out_(out) {}

  void ClearPinMarks() override;
  void MarkPin(int pin) override;
  void SetPairStatus(int line, const std::string& text) override;
  void SetLog(const std::string& text) override;
  void AppendLog(const std::string& text) override;
  void SetProgressMax(std::int16_t maximum) override { maximum_ = maximum; }
  void SetProgress(std::int16_t value) override { value_ = value; }
  bool IsTicked(boardtest::Option) override { return true; }
  void ShowMessage(const std::string& text, boardtest::Icon icon, boardtest::Title title) override;
  void Beep() override;
  void EndProgram() override;

 private:
  std::FILE* out_;
  std::int16_t maximum_ = 100;
  std::int16_t value_ = 0;
};

}  // namespace brenmoor::console
