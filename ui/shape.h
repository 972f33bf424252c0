#pragma once

#include <QWidget>

namespace brenmoor::ui {

// The chip's outline (a rectangle, no fill) or its pin-1 mark (a circle as
// wide as the box's smaller side, centred in it).
class Shape final : public QWidget {
 public:
  enum class Kind { Rectangle, Circle };
  Shape(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Kind kind_;
};

}  // namespace brenmoor::ui
