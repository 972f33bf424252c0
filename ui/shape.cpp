/*
 * Paints a one-pixel outline, rectangle or circle, in the palette's text colour, fitted to the
 * widget's current size.
 */
#include "ui/shape.h"

#include <QPainter>

namespace brenmoor::ui {

void Shape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
  // Half a pixel in keeps the stroke inside: a width of 20 runs from 0.5 to 19.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (kind_ == Kind::Rectangle) {
    painter.drawRect(box);
    return;
  }
  const double side = std::min(box.width(), box.height());
  painter.drawEllipse(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
}

}  // namespace brenmoor::ui
