#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;

namespace brenmoor::ui {

// The box that asks for the board's serial number before a run: one text
// field, focused, that a barcode scanner acting as a keyboard fills and
// ends with Enter. An identity the run may not take is refused in the box,
// with the reason under the field, and the box stays; Escape or Cancel
// closes it without one.
class BoardBox final : public QDialog {
  Q_OBJECT

 public:
  explicit BoardBox(QWidget* parent = nullptr);

  std::string Identity() const;

  void accept() override;

 private:
  QLineEdit* field_;
  QLabel* problem_;
};

// The board's identity as the operator gave it; nothing when cancelled.
std::optional<std::string> AskBoard(QWidget* parent);

}  // namespace brenmoor::ui
