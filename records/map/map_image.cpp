/*
 * Writes a pin map to a file as PNG or SVG, chosen by the path's ending. WriteMap settles the kind
 * before it touches the disk, then either paints the shapes with MapImage or takes the text from
 * MapSvg, and commits only a complete result. Shapes are painted in list order, so later ones
 * cover earlier ones.
 */
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>

#include "records/map/pin_map.h"

namespace brenmoor::records {
namespace {

QColor Colour(layout::Rgb c) { return {c.red, c.green, c.blue}; }

// A left of 10 and a width of 20 cover pixels 10 to 29.
QRect Rect(const MapRect& r) { return {r.left, r.top, r.width, r.height}; }

}  // namespace

// Looks only at what follows the last dot, in any case: "map.v2.PNG" is Png, and a name without a
// dot is None.
MapFile MapFileOf(const QString& path) {
  const QString ending = QFileInfo(path).suffix();
  if (ending.compare("png", Qt::CaseInsensitive) == 0) return MapFile::Png;
  if (ending.compare("svg", Qt::CaseInsensitive) == 0) return MapFile::Svg;
  return MapFile::None;
}

// The painter keeps its state from shape to shape, so each branch sets the pen, brush and hints it
// relies on.
QImage MapImage(const PinMap& map) {
  QImage image(map.width, map.height, QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels, so it has to be filled before anything is painted.
  image.fill(Qt::white);
  QPainter painter(&image);
  for (const MapShape& shape : map.shapes) {
    const QRect r = Rect(shape.rect);
    if (shape.kind == MapShape::Kind::Text) {
      // The SVG's font, so that both show the same.
      QFont font(QStringLiteral("DejaVu Sans"));
      // Set in pixels, not points, so the text size does not depend on the image's resolution.
      font.setPixelSize(shape.fontPixels);
      font.setBold(shape.bold);
      painter.setFont(font);
      painter.setPen(Colour(shape.ink));
      painter.setRenderHint(QPainter::TextAntialiasing);
      const Qt::Alignment align = shape.align == MapShape::Align::Left    ? Qt::AlignLeft
                                  : shape.align == MapShape::Align::Right ? Qt::AlignRight
                                                                          : Qt::AlignHCenter;
      painter.drawText(r, static_cast<int>(align | Qt::AlignVCenter), QString::fromStdString(shape.text));
      continue;
    }
    if (shape.kind == MapShape::Kind::Line) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(Colour(shape.stroke), shape.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPolygonF points;
      for (const MapPoint& p : shape.points) points << QPointF(p.x, p.y);
      painter.drawPolyline(points);
      continue;
    }
    // Boxes exactly on their pixels; the circle smooth.
    painter.setRenderHint(QPainter::Antialiasing, shape.kind == MapShape::Kind::Circle);
    // Pen and brush are cleared as well as set; otherwise a shape without outline or fill would
    // take the previous shape's.
    painter.setPen(shape.stroked ? QPen(Colour(shape.stroke), 0) : QPen(Qt::NoPen));
    painter.setBrush(shape.filled ? QBrush(Colour(shape.fill)) : QBrush(Qt::NoBrush));
    if (shape.kind == MapShape::Kind::Circle) {
      // The shorter side sets the diameter, so a 30 by 20 rect still gives a circle, 19 across.
      const int side = std::min(r.width(), r.height());
      painter.drawEllipse(
          QRectF(r.center().x() - side / 2.0 + 0.5, r.center().y() - side / 2.0 + 0.5, side - 1, side - 1));
    } else {
      // A cosmetic pen's outline of width-1 by height-1 covers the box's own pixels.
      painter.drawRect(shape.stroked ? r.adjusted(0, 0, -1, -1) : r);
    }
  }
  return image;
}

// Painting text with QFont needs a QGuiApplication, and only the PNG path does that here. An
// ending that is neither kind gives false too.
bool MapNeedsFonts(const QString& path) { return MapFileOf(path) == MapFile::Png; }

bool WriteMap(const PinMap& map, const QString& path, QString& why) {
  const MapFile kind = MapFileOf(path);
  // Refused before the file is opened, so a wrong ending leaves nothing behind.
  if (kind == MapFile::None) {
    why = "the map's file must end in .png or .svg";
    return false;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    why = file.errorString();
    return false;
  }
  bool written = false;
  if (kind == MapFile::Png) {
    written = MapImage(map).save(&file, "PNG");
  } else {
    const QByteArray svg = MapSvg(map, true);
    // A short write counts as failure, just as a failed PNG save does.
    written = file.write(svg) == svg.size();
  }
  // Without the commit, a file already at the path keeps its old content.
  if (!written || !file.commit()) {
    why = file.errorString().isEmpty() ? QString("could not be written") : file.errorString();
    return false;
  }
  return true;
}

}  // namespace brenmoor::records
