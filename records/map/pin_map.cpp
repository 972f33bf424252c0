#include "records/map/pin_map.h"

#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <map>

#include "layout/compact_layout.h"

namespace brenmoor::records {
namespace {

using layout::Rgb;

// The map is the window's drawing of the chip, enlarged: six twips a pixel
// (the window's is 15 at 96 dots an inch).
constexpr int kTwipsPerPixel = 6;
constexpr int kSideRoom = 56;     // left and right of the pins, for their counts
constexpr int kTitleRoom = 44;    // above the counts of the top row
constexpr int kCountRoom = 20;    // above the top row and below the bottom row
constexpr int kLegendRoom = 112;  // two rows: the shades, the faults' marks
constexpr int kPinFontPixels = 14;
constexpr int kCountFontPixels = 13;
constexpr int kCountGap = 4;
constexpr int kShortWidth = 3;
constexpr int kMarkSide = 18;  // a level's mark: a square with the level in it
constexpr int kMarkGap = 3;    // between the outline and a mark inside it
constexpr int kMarkFontPixels = 12;

constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
constexpr Rgb kPinEdge{0x90, 0x90, 0x90};
// The palest shade, of a pin marked once when another was marked far more.
constexpr Rgb kPalestShade{0xF8, 0xB8, 0xB8};

// The corner of the window's drawing that is the map's: the first pin of the
// left side and of the top row.
struct Origin {
  int left = 0;
  int top = 0;
};

Origin OriginOf(const layout::Layout& layout) {
  int left = layout.pins[1].rect.left;
  int top = layout.pins[1].rect.top;
  for (std::size_t k = 1; k < layout.pins.size(); ++k) {
    left = std::min(left, layout.pins[k].rect.left);
    top = std::min(top, layout.pins[k].rect.top);
  }
  return {left, top};
}

int Pixels(int twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); }

MapRect Placed(const layout::TwipRect& r, Origin origin) {
  const int left = kSideRoom + Pixels(r.left - origin.left);
  const int top = kTitleRoom + kCountRoom + Pixels(r.top - origin.top);
  // Right and bottom edges from the twips too, so neighbours meet exactly.
  const int right = kSideRoom + Pixels(r.left + r.width - origin.left);
  const int bottom = kTitleRoom + kCountRoom + Pixels(r.top + r.height - origin.top);
  return {left, top, right - left, bottom - top};
}

Rgb Between(Rgb from, Rgb to, double share) {
  auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
}

MapShape Text(MapRect rect, std::string text, int fontPixels, MapShape::Align align, bool bold = false) {
  MapShape shape;
  shape.kind = MapShape::Kind::Text;
  shape.rect = rect;
  shape.text = std::move(text);
  shape.fontPixels = fontPixels;
  shape.align = align;
  shape.bold = bold;
  shape.ink = kInk;
  return shape;
}

MapShape Box(MapRect rect, bool filled, Rgb fill, bool stroked, Rgb stroke) {
  MapShape shape;
  shape.rect = rect;
  shape.filled = filled;
  shape.fill = fill;
  shape.stroked = stroked;
  shape.stroke = stroke;
  return shape;
}

// Where a pin's count goes: outside the chip, beside its pin.
MapRect CountPlace(const MapRect& pin, const MapRect& outline, MapShape::Align& align) {
  constexpr int kWidth = kSideRoom - kCountGap;
  if (pin.left + pin.width <= outline.left) {
    align = MapShape::Align::Right;
    return {pin.left - kCountGap - kWidth, pin.top, kWidth, pin.height};
  }
  if (pin.left >= outline.left + outline.width) {
    align = MapShape::Align::Left;
    return {pin.left + pin.width + kCountGap, pin.top, kWidth, pin.height};
  }
  align = MapShape::Align::Centre;
  if (pin.top + pin.height <= outline.top) return {pin.left, pin.top - kCountRoom, pin.width, kCountRoom};
  return {pin.left, pin.top + pin.height, pin.width, kCountRoom};
}

MapRect Outline(const layout::Layout& layout, Origin origin) { return Placed(layout.Of("Shape1"), origin); }

MapPoint Centre(const MapRect& r) { return {r.left + r.width / 2.0, r.top + r.height / 2.0}; }

// Which side of the chip a pin is on.
enum class Side { Left, Right, Top, Bottom };

Side SideOf(const MapRect& pin, const MapRect& outline) {
  if (pin.left + pin.width <= outline.left) return Side::Left;
  if (pin.left >= outline.left + outline.width) return Side::Right;
  return pin.top + pin.height <= outline.top ? Side::Top : Side::Bottom;
}

// A box of `width` by `height` inside the outline, against its edge beside
// the point `at` of a pin on `side`.
MapRect Inside(const MapRect& outline, Side side, MapPoint at, int width, int height) {
  const int x = static_cast<int>(std::lround(at.x - width / 2.0));
  const int y = static_cast<int>(std::lround(at.y - height / 2.0));
  switch (side) {
    case Side::Left:
      return {outline.left + kMarkGap, y, width, height};
    case Side::Right:
      return {outline.left + outline.width - kMarkGap - width, y, width, height};
    case Side::Top:
      return {x, outline.top + kMarkGap, width, height};
    case Side::Bottom:
      break;
  }
  return {x, outline.top + outline.height - kMarkGap - height, width, height};
}

MapShape Line(MapPoint from, MapPoint to, Rgb colour) {
  MapShape shape;
  shape.kind = MapShape::Kind::Line;
  shape.from = from;
  shape.to = to;
  shape.stroked = true;
  shape.stroke = colour;
  shape.lineWidth = kShortWidth;
  return shape;
}

std::string RunsSaid(std::int64_t runs) { return std::to_string(runs) + (runs == 1 ? " run" : " runs"); }

// The faults' marks: a line between each two pins a short joins, with its
// count, and each stuck pin's level. The lines go under the pins' numbers,
// the rest over everything.
struct FaultMarks {
  std::vector<MapShape> lines;
  std::vector<MapShape> marks;
};

FaultMarks MarksOf(const std::vector<MapFault>& faults, const layout::Layout& layout, Origin origin) {
  const MapRect outline = Outline(layout, origin);
  auto place = [&](int pin) { return Placed(layout.pins[static_cast<std::size_t>(pin)].rect, origin); };
  struct Joined {
    std::int64_t runs = 0;
    std::string tip;
  };
  std::map<std::pair<int, int>, Joined> joins;  // the same two pins, joined by more than one fault, drawn once
  std::map<int, std::pair<std::array<std::int64_t, 2>, std::string>> levels;  // per pin: runs at each level
  for (const MapFault& fault : faults) {
    const std::string tip = fault.text + ": " + RunsSaid(fault.runs);
    if (fault.kind == MapFault::Kind::Stuck) {
      for (const auto& [one, other] : fault.linePins) {
        for (const int pin : {one, other}) {
          auto& [runs, tips] = levels[pin];
          runs[fault.level != 0 ? 1 : 0] += fault.runs;
          tips += (tips.empty() ? "" : "\n") + tip;
        }
      }
      continue;
    }
    if (fault.linePins.size() != 2) continue;
    for (const auto& ends : {std::pair(fault.linePins[0].first, fault.linePins[1].first),
                             std::pair(fault.linePins[0].second, fault.linePins[1].second)}) {
      Joined& joined = joins[std::minmax(ends.first, ends.second)];
      joined.runs += fault.runs;
      joined.tip += (joined.tip.empty() ? "" : "\n") + tip;
    }
  }
  FaultMarks marks;
  for (const auto& [ends, joined] : joins) {
    const MapRect from = place(ends.first);
    const MapRect to = place(ends.second);
    MapShape line = Line(Centre(from), Centre(to), kFaultMark);
    line.id = "short-" + std::to_string(ends.first) + "-" + std::to_string(ends.second);
    line.count = joined.runs;
    line.tip = joined.tip;
    marks.lines.push_back(line);
    // Its count beside it: inside the chip, beside its middle.
    const MapPoint middle{(line.from.x + line.to.x) / 2, (line.from.y + line.to.y) / 2};
    const Side side = SideOf(from, outline);
    MapShape::Align align = MapShape::Align::Centre;
    MapRect where{static_cast<int>(std::lround(middle.x)) - 20, static_cast<int>(std::lround(middle.y)) - 9, 40, 18};
    if (side == SideOf(to, outline)) {
      where = Inside(outline, side, middle, 40, 18);
      if (side == Side::Left) align = MapShape::Align::Left;
      if (side == Side::Right) align = MapShape::Align::Right;
    }
    MapShape count = Text(where, std::to_string(joined.runs), kCountFontPixels, align, true);
    count.ink = kFaultMark;
    marks.marks.push_back(count);
  }
  for (const auto& [pin, found] : levels) {
    const auto& [runs, tips] = found;
    const bool both = runs[0] > 0 && runs[1] > 0;
    const MapRect at = place(pin);
    const MapRect where = Inside(outline, SideOf(at, outline), Centre(at), both ? 2 * kMarkSide : kMarkSide, kMarkSide);
    MapShape mark = Box(where, true, kFaultMark, false, {});
    mark.id = "level-" + std::to_string(pin);
    mark.count = runs[0] + runs[1];
    mark.tip = tips;
    marks.marks.push_back(mark);
    MapShape level = Text(where,
                          both          ? "0/1"
                          : runs[1] > 0 ? "1"
                                        : "0",
                          kMarkFontPixels, MapShape::Align::Centre, true);
    level.ink = kWhite;
    marks.marks.push_back(level);
  }
  return marks;
}

// The counts the legend shows a swatch of: each up to five, else five
// spread from 1 to the most.
std::vector<std::int64_t> LegendCounts(std::int64_t most) {
  std::vector<std::int64_t> counts;
  constexpr std::int64_t kSwatches = 5;
  for (std::int64_t i = 0; i < std::min(most, kSwatches); ++i) {
    const std::int64_t count = most <= kSwatches
                                   ? i + 1
                                   : 1 + static_cast<std::int64_t>(std::llround(
                                             static_cast<double>(most - 1) * static_cast<double>(i) / (kSwatches - 1)));
    if (counts.empty() || counts.back() != count) counts.push_back(count);
  }
  return counts;
}

QString Hex(Rgb c) { return QString::asprintf("#%02x%02x%02x", c.red, c.green, c.blue); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A shape's name, its count and its tip.
void WriteNamed(QXmlStreamWriter& svg, const MapShape& shape) {
  const std::string id = shape.pin > 0 ? "pin-" + std::to_string(shape.pin) : shape.id;
  if (!id.empty()) {
    svg.writeAttribute("id", Q(id));
    svg.writeAttribute("data-count", QString::number(shape.count));
  }
  if (!shape.tip.empty()) svg.writeTextElement("title", Q(shape.tip));
}

void WriteShape(QXmlStreamWriter& svg, const MapShape& shape) {
  const MapRect& r = shape.rect;
  if (shape.kind == MapShape::Kind::Text) {
    svg.writeStartElement("text");
    const char* anchor = shape.align == MapShape::Align::Left    ? "start"
                         : shape.align == MapShape::Align::Right ? "end"
                                                                 : "middle";
    const int x = shape.align == MapShape::Align::Left    ? r.left
                  : shape.align == MapShape::Align::Right ? r.left + r.width
                                                          : r.left + r.width / 2;
    svg.writeAttribute("x", QString::number(x));
    svg.writeAttribute("y", QString::number(r.top + r.height / 2.0));
    svg.writeAttribute("font-size", QString::number(shape.fontPixels));
    if (shape.bold) svg.writeAttribute("font-weight", "bold");
    svg.writeAttribute("text-anchor", anchor);
    svg.writeAttribute("dominant-baseline", "central");
    svg.writeAttribute("fill", Hex(shape.ink));
    svg.writeCharacters(Q(shape.text));
    svg.writeEndElement();
    return;
  }
  if (shape.kind == MapShape::Kind::Line) {
    svg.writeStartElement("line");
    svg.writeAttribute("x1", QString::number(shape.from.x));
    svg.writeAttribute("y1", QString::number(shape.from.y));
    svg.writeAttribute("x2", QString::number(shape.to.x));
    svg.writeAttribute("y2", QString::number(shape.to.y));
    svg.writeAttribute("stroke", Hex(shape.stroke));
    svg.writeAttribute("stroke-width", QString::number(shape.lineWidth));
    svg.writeAttribute("stroke-linecap", "round");
    WriteNamed(svg, shape);
    svg.writeEndElement();
    return;
  }
  const bool circle = shape.kind == MapShape::Kind::Circle;
  svg.writeStartElement(circle ? "circle" : "rect");
  if (circle) {
    svg.writeAttribute("cx", QString::number(r.left + r.width / 2.0));
    svg.writeAttribute("cy", QString::number(r.top + r.height / 2.0));
    svg.writeAttribute("r", QString::number(std::min(r.width, r.height) / 2.0 - 0.5));
  } else {
    // Strokes on the half pixel, inside the box, as the PNG paints them.
    const double inset = shape.stroked ? 0.5 : 0;
    svg.writeAttribute("x", QString::number(r.left + inset));
    svg.writeAttribute("y", QString::number(r.top + inset));
    svg.writeAttribute("width", QString::number(r.width - 2 * inset));
    svg.writeAttribute("height", QString::number(r.height - 2 * inset));
    // On whole pixels, with no blending at their edges, as in the PNG.
    svg.writeAttribute("shape-rendering", "crispEdges");
  }
  svg.writeAttribute("fill", shape.filled ? Hex(shape.fill) : QString("none"));
  if (shape.stroked) {
    svg.writeAttribute("stroke", Hex(shape.stroke));
    svg.writeAttribute("stroke-width", "1");
  }
  WriteNamed(svg, shape);
  svg.writeEndElement();
}

}  // namespace

MapRect PinPlace(int pin) {
  const layout::Layout layout = layout::CompactLayout();
  return Placed(layout.pins[static_cast<std::size_t>(pin)].rect, OriginOf(layout));
}

MapRect LevelMarkPlace(int pin) {
  const layout::Layout layout = layout::CompactLayout();
  const Origin origin = OriginOf(layout);
  const MapRect outline = Outline(layout, origin);
  const MapRect at = Placed(layout.pins[static_cast<std::size_t>(pin)].rect, origin);
  return Inside(outline, SideOf(at, outline), Centre(at), kMarkSide, kMarkSide);
}

Rgb PinShade(std::int64_t count, std::int64_t most) {
  if (count <= 0 || most <= 0) return kPlainPin;
  if (most == 1) return layout::kSuspectPin;
  const double share = static_cast<double>(count - 1) / static_cast<double>(most - 1);
  return Between(kPalestShade, layout::kSuspectPin, share);
}

PinMap DrawnPinMap(const std::array<std::int64_t, 113>& pinCounts, std::int64_t runs,
                   const std::vector<MapFault>& faults) {
  const layout::Layout layout = layout::CompactLayout();
  const Origin origin = OriginOf(layout);
  PinMap map;
  const MapRect farPin = Placed(layout.pins[85].rect, origin);  // the right side
  const MapRect lowPin = Placed(layout.pins[57].rect, origin);  // the bottom row
  map.width = farPin.left + farPin.width + kSideRoom;
  map.height = lowPin.top + lowPin.height + kCountRoom + kLegendRoom;
  std::int64_t most = 0;
  std::int64_t marked = 0;
  for (int k = 1; k <= 112; ++k) {
    most = std::max(most, pinCounts[static_cast<std::size_t>(k)]);
    if (pinCounts[static_cast<std::size_t>(k)] > 0) ++marked;
  }
  map.shapes.push_back(Box({0, 0, map.width, map.height}, true, kWhite, false, {}));
  const std::string title = marked == 0 ? "No pin marked in " + RunsSaid(runs)
                                        : "Pins marked in " + RunsSaid(runs) + ": the darker, the more often" +
                                              (faults.empty() ? "" : "; the faults found in blue");
  map.shapes.push_back(Text({12, 8, map.width - 24, kTitleRoom - 16}, title, 18, MapShape::Align::Left, true));

  const MapRect outline = Outline(layout, origin);
  map.shapes.push_back(Box(outline, false, {}, true, kInk));
  MapShape pinOne = Box(Placed(layout.Of("Shape2"), origin), false, {}, true, kInk);
  pinOne.kind = MapShape::Kind::Circle;
  map.shapes.push_back(pinOne);
  const auto name = std::find_if(layout.controls.begin(), layout.controls.end(),
                                 [](const layout::PlacedControl& c) { return c.name == "Label6"; });
  map.shapes.push_back(
      Text(Placed(name->rect, origin), "MC68HC812A4", name->fontPoints * 20 / kTwipsPerPixel, MapShape::Align::Centre));

  std::vector<MapShape> overPins;  // the numbers and counts, over the shorts' lines
  for (int k = 1; k <= 112; ++k) {
    const std::int64_t count = pinCounts[static_cast<std::size_t>(k)];
    const MapRect place = Placed(layout.pins[static_cast<std::size_t>(k)].rect, origin);
    const bool grey = std::find(layout::kActiveBorderPins.begin(), layout::kActiveBorderPins.end(), k) !=
                      layout::kActiveBorderPins.end();
    MapShape pin = Box(place, true,
                       count > 0 ? PinShade(count, most)
                       : grey    ? layout::kActiveBorderPin
                                 : kPlainPin,
                       true, kPinEdge);
    pin.pin = k;
    pin.count = count;
    pin.tip = "pin " + std::to_string(k) + ": marked in " + RunsSaid(count);
    map.shapes.push_back(pin);
    const bool dark = count > 0 && (most == 1 || static_cast<double>(count - 1) / static_cast<double>(most - 1) > 0.4);
    const bool left = layout.pins[static_cast<std::size_t>(k)].align == layout::PinAlign::Left;
    MapShape number = Text({place.left + (left ? 3 : 0), place.top, place.width - (left ? 3 : 0), place.height},
                           std::to_string(k), kPinFontPixels, left ? MapShape::Align::Left : MapShape::Align::Centre);
    number.ink = dark ? kWhite : kInk;
    overPins.push_back(number);
    if (count > 0) {
      MapShape::Align align = MapShape::Align::Centre;
      const MapRect where = CountPlace(place, outline, align);
      overPins.push_back(Text(where, std::to_string(count), kCountFontPixels, align, true));
    }
  }
  FaultMarks marks = MarksOf(faults, layout, origin);
  for (auto* shapes : {&marks.lines, &overPins, &marks.marks}) {
    map.shapes.insert(map.shapes.end(), shapes->begin(), shapes->end());
  }

  // The legend: a swatch of each shade and what it counts.
  const int legendTop = lowPin.top + lowPin.height + kCountRoom + 16;
  constexpr int kSwatch = 28;
  constexpr int kStep = 92;
  int x = kSideRoom;
  map.shapes.push_back(Box({x, legendTop, kSwatch, kSwatch / 2 + 6}, true, kPlainPin, true, kPinEdge));
  map.shapes.push_back(Text({x + kSwatch + 6, legendTop, kStep, kSwatch / 2 + 6}, "not marked", kCountFontPixels,
                            MapShape::Align::Left));
  x += kStep + 40;
  map.shapes.push_back(
      Text({x, legendTop, 150, kSwatch / 2 + 6}, "runs that marked it:", kCountFontPixels, MapShape::Align::Left));
  x += 150;
  for (const std::int64_t count : LegendCounts(most)) {
    map.shapes.push_back(Box({x, legendTop, kSwatch, kSwatch / 2 + 6}, true, PinShade(count, most), true, kPinEdge));
    map.shapes.push_back(Text({x + kSwatch + 6, legendTop, kStep - kSwatch - 6, kSwatch / 2 + 6}, std::to_string(count),
                              kCountFontPixels, MapShape::Align::Left));
    x += kStep;
  }
  // The faults' marks, for the faults found alone on their pair.
  const int marksTop = legendTop + kSwatch + 8;
  constexpr int kRow = kSwatch / 2 + 6;
  constexpr int kLabel = 190;
  x = kSideRoom;
  map.shapes.push_back(
      Text({x, marksTop, kLabel, kRow}, "faults found alone on a pair:", kCountFontPixels, MapShape::Align::Left));
  x += kLabel;
  map.shapes.push_back(Line({x + 2.0, marksTop + kRow / 2.0}, {x + kSwatch - 2.0, marksTop + kRow / 2.0}, kFaultMark));
  map.shapes.push_back(
      Text({x + kSwatch + 6, marksTop, 190, kRow}, "shorted, with its runs", kCountFontPixels, MapShape::Align::Left));
  x += kSwatch + 6 + 190;
  for (const char* level : {"1", "0"}) {
    const MapRect where{x, marksTop + (kRow - kMarkSide) / 2, kMarkSide, kMarkSide};
    map.shapes.push_back(Box(where, true, kFaultMark, false, {}));
    MapShape said = Text(where, level, kMarkFontPixels, MapShape::Align::Centre, true);
    said.ink = kWhite;
    map.shapes.push_back(said);
    x += kMarkSide + 4;
  }
  map.shapes.push_back(Text({x + 2, marksTop, map.width - x - 2, kRow},
                            "stuck or open, at the level it reads: 1 high, 0 low", kCountFontPixels,
                            MapShape::Align::Left));
  return map;
}

QByteArray MapSvg(const PinMap& map, bool document) {
  QByteArray bytes;
  QXmlStreamWriter svg(&bytes);
  svg.setAutoFormatting(true);
  svg.setAutoFormattingIndent(1);
  if (document) svg.writeStartDocument();
  svg.writeStartElement("svg");
  svg.writeDefaultNamespace("http://www.w3.org/2000/svg");
  svg.writeAttribute("width", QString::number(map.width));
  svg.writeAttribute("height", QString::number(map.height));
  svg.writeAttribute("viewBox", QString("0 0 %1 %2").arg(map.width).arg(map.height));
  svg.writeAttribute("font-family", "DejaVu Sans, Verdana, sans-serif");
  svg.writeAttribute("role", "img");
  svg.writeAttribute("aria-label", "The chip's pins, shaded by how often the runs marked them");
  for (const MapShape& shape : map.shapes) WriteShape(svg, shape);
  svg.writeEndElement();
  if (document) svg.writeEndDocument();
  return bytes;
}

}  // namespace brenmoor::records
