#pragma once

#include <cstdint>
#include <string>

namespace brenmoor::boardtest {

// The operator's options, each a box in the window.
enum class Option { LoadDemo, H1, H2 };

enum class Icon { None, Information, Warning, Critical };

// A message box has the program's title, or none (the platform then shows
// the program's own name).
enum class Title { None, Brenmoor };

// Everything a run may do to the window. A run reaches the operator only
// through these operations; the window provides them, tests record them.
class OperatorView {
 public:
  virtual ~OperatorView() = default;

  // All the chip's pin labels back to the normal colour.
  virtual void ClearPinMarks() = 0;
  // Pin label `pin` (1..kChipPins) to the suspect colour; shown at the next repaint.
  virtual void MarkPin(int pin) = 0;
  // Status line `line` (1 for the first port pair, one a pair) shows `text`, at once.
  virtual void SetPairStatus(int line, const std::string& text) = 0;
  // The log holds exactly `text`, shown at once.
  virtual void SetLog(const std::string& text) = 0;
  // `text` and a line break added at the end of the log, shown at once.
  virtual void AppendLog(const std::string& text) = 0;
  // The progress bar's maximum (1 or more) and value (0 or more, at once).
  // The run keeps the count; the bar only shows it.
  virtual void SetProgressMax(std::int16_t maximum) = 0;
  virtual void SetProgress(std::int16_t value) = 0;
  // Whether the option's box is ticked, read when the run needs it.
  virtual bool IsTicked(Option option) = 0;
  // Modal message with one OK button; returns when the operator pressed it.
  virtual void ShowMessage(const std::string& text, Icon icon, Title title) = 0;
  // One system beep.
  virtual void Beep() = 0;
  // Ends the program. The run returns at once without another word to the pod.
  virtual void EndProgram() = 0;
};

}  // namespace brenmoor::boardtest
