#include "ui/board_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "boardtest/board_identity.h"

namespace brenmoor::ui {

BoardBox::BoardBox(QWidget* parent) : QDialog(parent), field_(new QLineEdit(this)), problem_(new QLabel(this)) {
  setObjectName("boardBox");
  setWindowTitle("Board's serial number");
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel("Board's serial number:", this);
  prompt->setBuddy(field_);
  layout->addWidget(prompt);
  field_->setObjectName("boardIdentity");
  layout->addWidget(field_);
  problem_->setObjectName("boardProblem");
  problem_->setStyleSheet("color: #b00000; font-weight: bold");
  problem_->hide();
  layout->addWidget(problem_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Enter in the field is the scanner's end of a code: it accepts.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &BoardBox::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &BoardBox::reject);
  layout->addWidget(buttons);
  field_->setFocus();
}

std::string BoardBox::Identity() const { return field_->text().toStdString(); }

void BoardBox::accept() {
  const std::string problem = boardtest::BoardIdentityProblem(Identity());
  if (problem.empty()) {
    QDialog::accept();
    return;
  }
  problem_->setText(QString::fromStdString(problem));
  problem_->show();
  // The next scan replaces what was refused.
  field_->selectAll();
  field_->setFocus();
}

std::optional<std::string> AskBoard(QWidget* parent) {
  BoardBox box(parent);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.Identity();
}

}  // namespace brenmoor::ui
