/*
 * Writes each call of the operator view as a tagged line on the stream given at construction,
 * except for the progress setters, whose values are stored and shown with the next log line.
 */
#include "console/console_view.h"

namespace brenmoor::console {

void ConsoleView::ClearPinMarks() { std::fprintf(out_, "[pins] marks cleared\n"); }

void ConsoleView::MarkPin(int pin) { std::fprintf(out_, "[pins] pin %d suspect\n", pin); }

void ConsoleView::SetPairStatus(int line, const std::string& text) {
  std::fprintf(out_, "[status %d] %s\n", line, text.c_str());
}

void ConsoleView::SetLog(const std::string& text) {
  std::fprintf(out_, "[log cleared]%s%s", text.empty() ? "\n" : " ", text.c_str());
}

void ConsoleView::AppendLog(const std::string& text) {
  // After a maximum of 40 and a value of 10 the line ends in (10/40); before either is set it ends
  // in (0/100).
  std::fprintf(out_, "[log] %s   (%d/%d)\n", text.c_str(), value_, maximum_);
}

void ConsoleView::ShowMessage(const std::string& text, boardtest::Icon icon, boardtest::Title) {
  const char* kind = icon == boardtest::Icon::Critical      ? "!!"
                     : icon == boardtest::Icon::Warning     ? "!?"
                     : icon == boardtest::Icon::Information ? "ii"
                                                            : "--";
  // Nothing waits for a key: returning is the answer, and the printed [OK] shows it. The title is
  // dropped.
  std::fprintf(out_, "[message %s] %s  [OK]\n", kind, text.c_str());
}

void ConsoleView::Beep() { std::fprintf(out_, "[beep]\a\n"); }

void ConsoleView::EndProgram() { std::fprintf(out_, "[program ends]\n"); }

}  // namespace brenmoor::console
