#pragma once

#include <cstdint>
#include <string>

#include "boardtest/operator_view.h"

namespace brenmoor::testsupport {

// A window that keeps nothing but counts and the last message: for runs
// whose size is the point, where a record of every call would be in the way.
class CountingView final : public boardtest::OperatorView {
 public:
  void ClearPinMarks() override {}
  void MarkPin(int) override {}
  void SetPairStatus(int, const std::string&) override {}
  void SetLog(const std::string&) override {}
  void AppendLog(const std::string&) override { ++logLines; }
  void SetProgressMax(std::int16_t) override {}
  void SetProgress(std::int16_t value) override { progress = value; }
  bool IsTicked(boardtest::Option) override { return true; }
  void ShowMessage(const std::string& text, boardtest::Icon, boardtest::Title) override { lastMessage = text; }
  void Beep() override {}
  void EndProgram() override { ended = true; }

  long logLines = 0;
  std::int16_t progress = 0;
  std::string lastMessage;
  bool ended = false;
};

}  // namespace brenmoor::testsupport
