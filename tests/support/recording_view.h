#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "boardtest/operator_view.h"

namespace brenmoor::testsupport {

struct Message {
  std::string text;
  boardtest::Icon icon;
  boardtest::Title title;
  bool operator==(const Message&) const = default;
};

// An OperatorView that keeps what the window would show and every call made
// to it. Options are ticked as the test sets them; messages are answered at
// once, after an optional hook.
class RecordingView final : public boardtest::OperatorView {
 public:
  RecordingView(bool loadDemo, bool h1, bool h2) : ticked_{loadDemo, h1, h2} {}

  void ClearPinMarks() override {
    calls.push_back("ClearPinMarks");
    marked.clear();
  }
  void MarkPin(int pin) override {
    calls.push_back("MarkPin " + std::to_string(pin));
    marked.insert(pin);
  }
  void SetPairStatus(int line, const std::string& text) override {
    calls.push_back("SetPairStatus " + std::to_string(line));
    (line == static_cast<int>(status.size()) + 1 ? stepStatus : status.at(static_cast<std::size_t>(line - 1))) = text;
  }
  void SetLog(const std::string& text) override {
    calls.push_back("SetLog");
    log = text;
  }
  void AppendLog(const std::string& text) override {
    calls.push_back("AppendLog");
    log += text + "\r\n";
  }
  void SetProgressMax(std::int16_t value) override {
    calls.push_back("SetProgressMax " + std::to_string(value));
    progressMax = value;
  }
  void SetProgress(std::int16_t value) override {
    calls.push_back("SetProgress " + std::to_string(value));
    progress = std::min(value, progressMax);  // as a bar does: never past its maximum
    ++progressSteps;
    progressTimes.push_back({std::chrono::steady_clock::now(), progress});
  }
  bool IsTicked(boardtest::Option option) override { return ticked_[static_cast<std::size_t>(option)]; }
  void ShowMessage(const std::string& text, boardtest::Icon icon, boardtest::Title title) override {
    calls.push_back("ShowMessage " + text);
    messages.push_back({text, icon, title});
    if (onMessage) onMessage(text);
  }
  void Beep() override {
    calls.push_back("Beep");
    ++beeps;
  }
  void EndProgram() override {
    calls.push_back("EndProgram");
    ended = true;
  }

  // Number of calls whose text starts with `prefix`.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& call : calls) n += call.rfind(prefix, 0) == 0;
    return n;
  }

  std::vector<std::string> calls;
  std::set<int> marked;
  std::array<std::string, 5> status;  // the pairs'
  std::string stepStatus;             // the interconnect step's, after them
  std::string log;
  std::int16_t progressMax = 100;
  std::int16_t progress = 0;
  int progressSteps = 0;
  struct Step {
    std::chrono::steady_clock::time_point at;
    std::int16_t value;
  };
  std::vector<Step> progressTimes;  // every value the bar was given, and when
  std::vector<Message> messages;
  int beeps = 0;
  bool ended = false;
  std::function<void(const std::string&)> onMessage;

 private:
  std::array<bool, 3> ticked_;
};

}  // namespace brenmoor::testsupport
