#include "records/map/pin_map.h"

#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <map>

#include "boardtest/chip_pins.h"
#include "layout/compact_layout.h"

namespace brenmoor::records {
namespace {

using layout::Rgb;

// The map is the window's drawing of the chip, enlarged: six twips a pixel
// (the window's is 15 at 96 dots an inch).
constexpr int kTwipsPerPixel = 6;
constexpr int kSideRoom = 68;  // left and right of the pins: a count of six digits
constexpr int kTitleRoom = 44;
constexpr int kCountRow = 16;                              // a row of counts above the top row or below the bottom one
constexpr int kCountGap = 4;                               // between a pin and its count
constexpr int kCountRoom = kCountGap + 2 * kCountRow + 2;  // two rows: a count too wide for its pin goes further out
constexpr int kLegendRoom = 112;                           // two rows: the shades, the faults' marks
constexpr int kPinFontPixels = 14;
constexpr int kCountFontPixels = 13;
constexpr int kShortWidth = 3;
constexpr int kLaneStep = 5;    // between the lines of shorts side by side, inside the outline
constexpr int kLanes = 4;       // lanes on each side before they are shared
constexpr int kMarksFrom = 26;  // inside the outline, past the shorts' lanes: the levels and counts
constexpr int kMarkSide = 18;   // a level's box
constexpr int kMarkStep = 6;    // a mark that does not fit where it belongs tries this much further in or aside
constexpr int kMostMarkShift = 96;
constexpr int kMarkFontPixels = 12;

constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
constexpr Rgb kPinEdge{0x90, 0x90, 0x90};
constexpr Rgb kLeader{0x90, 0x90, 0x90};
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

// A label as wide as its text, from `left`.
MapShape Label(int left, int top, int height, std::string text, int fontPixels = kCountFontPixels, bool bold = false) {
  const int width = LabelWidth(text, fontPixels, bold);
  return Text({left, top, width, height}, std::move(text), fontPixels, MapShape::Align::Left, bold);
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

MapShape Line(std::vector<MapPoint> points, Rgb colour, int width) {
  MapShape shape;
  shape.kind = MapShape::Kind::Line;
  shape.points = std::move(points);
  shape.stroked = true;
  shape.stroke = colour;
  shape.lineWidth = width;
  return shape;
}

int Right(const MapRect& r) { return r.left + r.width; }
int Bottom(const MapRect& r) { return r.top + r.height; }

bool Overlap(const MapRect& a, const MapRect& b) {
  return a.left < Right(b) && b.left < Right(a) && a.top < Bottom(b) && b.top < Bottom(a);
}

bool Within(const MapRect& inner, const MapRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && Right(inner) <= Right(outer) &&
         Bottom(inner) <= Bottom(outer);
}

// The box around a line's points, as wide as the line.
MapRect Around(const std::vector<MapPoint>& points, int width) {
  double left = points.front().x;
  double top = points.front().y;
  double right = left;
  double bottom = top;
  for (const MapPoint& p : points) {
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  const double half = width / 2.0;
  const int l = static_cast<int>(std::floor(left - half));
  const int t = static_cast<int>(std::floor(top - half));
  return {l, t, static_cast<int>(std::ceil(right + half)) - l, static_cast<int>(std::ceil(bottom + half)) - t};
}

// The places taken on the map so far: each label goes to the first of its
// places that is free.
class Places {
 public:
  void Take(const MapRect& r) { taken_.push_back(r); }
  // Takes a line's segments, each by its box.
  void TakeLine(const std::vector<MapPoint>& points, int width) {
    for (std::size_t i = 1; i < points.size(); ++i) Take(Around({points[i - 1], points[i]}, width + 2));
  }
  bool Free(const MapRect& r) const {
    return std::none_of(taken_.begin(), taken_.end(), [&](const MapRect& t) { return Overlap(r, t); });
  }

 private:
  std::vector<MapRect> taken_;
};

MapPoint Centre(const MapRect& r) { return {r.left + r.width / 2.0, r.top + r.height / 2.0}; }

// Which side of the chip a pin is on.
enum class Side { Left, Right, Top, Bottom };

Side SideOf(const MapRect& pin, const MapRect& outline) {
  if (Right(pin) <= outline.left) return Side::Left;
  if (pin.left >= Right(outline)) return Side::Right;
  return Bottom(pin) <= outline.top ? Side::Top : Side::Bottom;
}

bool Across(Side side) { return side == Side::Top || side == Side::Bottom; }

// The point of the outline's edge in front of a pin, and the way into the chip from it.
MapPoint EdgeBefore(const MapRect& pin, const MapRect& outline) {
  const MapPoint c = Centre(pin);
  switch (SideOf(pin, outline)) {
    case Side::Left:
      return {static_cast<double>(outline.left), c.y};
    case Side::Right:
      return {static_cast<double>(Right(outline)), c.y};
    case Side::Top:
      return {c.x, static_cast<double>(outline.top)};
    case Side::Bottom:
      break;
  }
  return {c.x, static_cast<double>(Bottom(outline))};
}

MapPoint Inward(Side side, MapPoint from, double by) {
  switch (side) {
    case Side::Left:
      return {from.x + by, from.y};
    case Side::Right:
      return {from.x - by, from.y};
    case Side::Top:
      return {from.x, from.y + by};
    case Side::Bottom:
      break;
  }
  return {from.x, from.y - by};
}

// A box of `width` by `height` inside the outline, `depth` in from the edge
// of `side`, centred on `along` (a y on the left and right sides, an x on the top and bottom).
MapRect InsideAt(const MapRect& outline, Side side, double along, int depth, int width, int height) {
  const int x = static_cast<int>(std::lround(along - width / 2.0));
  const int y = static_cast<int>(std::lround(along - height / 2.0));
  switch (side) {
    case Side::Left:
      return {outline.left + depth, y, width, height};
    case Side::Right:
      return {Right(outline) - depth - width, y, width, height};
    case Side::Top:
      return {x, outline.top + depth, width, height};
    case Side::Bottom:
      break;
  }
  return {x, Bottom(outline) - depth - height, width, height};
}

// The first free box of `width` by `height` for a mark of `side` at `along`,
// inside the outline from kMarksFrom in: straight in from its pin if it can,
// else a little to either side, nearest first; taken.
MapRect MarkPlace(Places& places, const MapRect& outline, Side side, double along, int width, int height) {
  const MapRect room{outline.left + 2, outline.top + 2, outline.width - 4, outline.height - 4};
  const int deepest = (Across(side) ? outline.height : outline.width) / 2;
  for (int shift = 0; shift <= kMostMarkShift; shift += kMarkStep) {
    for (int depth = kMarksFrom; depth < deepest; depth += kMarkStep) {
      for (const int way : {1, -1}) {
        const MapRect r = InsideAt(outline, side, along + way * shift, depth, width, height);
        if (Within(r, room) && places.Free(r)) {
          places.Take(r);
          return r;
        }
      }
    }
  }
  return InsideAt(outline, side, along, kMarksFrom, width, height);
}

// Where a pin's count goes, outside the chip: beside a pin of the left or
// right side; over or under a pin of the top or bottom row, or a row further
// out, with a leader to its pin, when its neighbour's count is in the way.
// Taken; `leader` set for the far row.
MapRect CountPlace(Places& places, const MapRect& pin, const MapRect& outline, int width,
                   std::vector<MapPoint>& leader) {
  leader.clear();
  const Side side = SideOf(pin, outline);
  if (!Across(side)) {
    const int room = kSideRoom - kCountGap - 2;
    const MapRect r{side == Side::Left ? pin.left - kCountGap - room : Right(pin) + kCountGap, pin.top, room,
                    pin.height};
    places.Take(r);
    return r;
  }
  const int w = std::max(width, pin.width - 2);
  const int left = static_cast<int>(std::lround(Centre(pin).x - w / 2.0));
  const bool top = side == Side::Top;
  auto row = [&](int out) {
    const int y = top ? pin.top - kCountGap - (out + 1) * kCountRow : Bottom(pin) + kCountGap + out * kCountRow;
    return MapRect{left, y, w, kCountRow};
  };
  MapRect r = row(0);
  if (!places.Free(r)) {
    r = row(1);
    const double x = Centre(pin).x;
    leader = {{x, static_cast<double>(top ? pin.top : Bottom(pin))}, {x, static_cast<double>(top ? Bottom(r) : r.top)}};
  }
  places.Take(r);
  return r;
}

std::string RunsSaid(std::int64_t runs) { return std::to_string(runs) + (runs == 1 ? " run" : " runs"); }

// The faults' marks: a line inside the outline from the edge before each of
// two pins a short joins, with its runs; each stuck pin's level in a box
// inside the outline before it, with its runs beside it. Their lines under
// the pins, their labels over everything.
struct FaultMarks {
  std::vector<MapShape> lines;
  std::vector<MapShape> marks;
};

// Where a short's line runs: from the edge before one pin, in by its lane,
// along the edge (round the corner for pins on two sides), out to the edge
// before the other pin.
std::vector<MapPoint> ShortPath(const MapRect& one, const MapRect& other, const MapRect& outline, int lane) {
  const double depth = kLaneStep * (1 + lane % kLanes);
  const Side from = SideOf(one, outline);
  const Side to = SideOf(other, outline);
  // From just inside the edge: its round cap clear of the pins.
  const MapPoint a = Inward(from, EdgeBefore(one, outline), kShortWidth);
  const MapPoint b = Inward(to, EdgeBefore(other, outline), kShortWidth);
  const MapPoint inA = Inward(from, a, depth);
  const MapPoint inB = Inward(to, b, depth);
  if (from == to) return {a, inA, inB, b};
  const MapPoint corner = Across(from) ? MapPoint{inB.x, inA.y} : MapPoint{inA.x, inB.y};
  return {a, inA, corner, inB, b};
}

// Where along its side a point is: its y on the left and right, its x on the top and bottom.
double AlongSide(Side side, MapPoint p) { return Across(side) ? p.x : p.y; }

// The faults gathered by where the map draws them: the pins each short
// joins, the same two pins joined by more than one fault drawn once, and
// the runs at each level of each stuck pin.
struct Joined {
  std::int64_t runs = 0;
  std::string tip;
};
struct Levels {
  std::array<std::int64_t, 2> runs{};  // at level 0, at level 1
  std::string tips;
};
struct FaultPlaces {
  std::map<std::pair<int, int>, Joined> joins;
  std::map<int, Levels> levels;
};

FaultPlaces PlacesOf(const std::vector<FaultRank>& faults) {
  FaultPlaces at;
  for (const FaultRank& rank : faults) {
    const std::string tip = rank.text + ": " + RunsSaid(rank.runs);
    const std::vector<diagnosis::FaultLine>& lines = rank.fault.lines;
    const diagnosis::FaultMark mark = diagnosis::ShapeOf(rank.fault.kind).mark;
    if (mark == diagnosis::FaultMark::Level) {
      for (const diagnosis::FaultLine& line : lines) {
        for (const int pin : {line.pins.first, line.pins.second}) {
          Levels& levels = at.levels[pin];
          levels.runs[rank.fault.level.value_or(0) != 0 ? 1 : 0] += rank.runs;
          levels.tips += (levels.tips.empty() ? "" : "\n") + tip;
        }
      }
      continue;
    }
    if (mark != diagnosis::FaultMark::Join || lines.size() != 2) continue;
    for (const auto& ends :
         {std::pair(lines[0].pins.first, lines[1].pins.first), std::pair(lines[0].pins.second, lines[1].pins.second)}) {
      Joined& joined = at.joins[std::minmax(ends.first, ends.second)];
      joined.runs += rank.runs;
      joined.tip += (joined.tip.empty() ? "" : "\n") + tip;
    }
  }
  return at;
}

// The lanes of the shorts of each side: two that share a pin, or lie over
// each other, in different lanes.
class Lanes {
 public:
  // The lowest lane free along every stretch of a short's line from `a` to
  // `b`, each on its side: one stretch, or two for a line round a corner.
  int For(Side side, MapPoint a, Side otherSide, MapPoint b) {
    const std::vector<Span> stretches = side == otherSide ? std::vector{Stretch(side, a, b)}
                                                          : std::vector{Stretch(side, a, b), Stretch(otherSide, b, a)};
    int lane = 0;
    while (std::any_of(stretches.begin(), stretches.end(), [&](const Span& s) { return Taken(s, lane); })) ++lane;
    for (Span stretch : stretches) {
      stretch.lane = lane;
      spans_.push_back(stretch);
    }
    return lane;
  }

 private:
  struct Span {
    Side side;
    double from;
    double to;
    int lane;
  };
  // The stretch of `side` between two points along it.
  static Span Stretch(Side side, MapPoint one, MapPoint other) {
    const double a = AlongSide(side, one);
    const double b = AlongSide(side, other);
    return Span{side, std::min(a, b), std::max(a, b), 0};
  }
  bool Taken(const Span& stretch, int lane) const {
    const double pitch = 6;  // pins meeting at an edge are apart by more
    return std::any_of(spans_.begin(), spans_.end(), [&](const Span& s) {
      return s.side == stretch.side && s.lane == lane && s.from <= stretch.to + pitch && stretch.from <= s.to + pitch;
    });
  }
  std::vector<Span> spans_;
};

// A pin's box on the map.
MapRect PinRect(const layout::Layout& layout, Origin origin, int pin) {
  return Placed(layout.pins[static_cast<std::size_t>(pin)].rect, origin);
}

// Each short's line, in its lane, with the side of its first pin.
std::vector<std::pair<MapShape, Side>> ShortLines(const std::map<std::pair<int, int>, Joined>& joins,
                                                  const layout::Layout& layout, Origin origin, Places& places) {
  const MapRect outline = Placed(layout.Of("Shape1"), origin);
  Lanes lanes;
  std::vector<std::pair<MapShape, Side>> lines;
  for (const auto& [ends, joined] : joins) {
    const MapRect from = PinRect(layout, origin, ends.first);
    const MapRect to = PinRect(layout, origin, ends.second);
    const Side side = SideOf(from, outline);
    const int lane = lanes.For(side, EdgeBefore(from, outline), SideOf(to, outline), EdgeBefore(to, outline));
    MapShape line = Line(ShortPath(from, to, outline, lane), kFaultMark, kShortWidth);
    line.role = MapShape::Role::Short;
    line.id = "short-" + std::to_string(ends.first) + "-" + std::to_string(ends.second);
    line.count = joined.runs;
    line.tip = joined.tip;
    places.TakeLine(line.points, kShortWidth);
    lines.emplace_back(line, side);
  }
  return lines;
}

// Each short's runs, inside the outline before the middle of its line: the
// most found first, nearest their lines.
std::vector<MapShape> ShortCounts(const std::vector<std::pair<MapShape, Side>>& lines, const MapRect& outline,
                                  Places& places) {
  std::vector<std::size_t> byRuns(lines.size());
  for (std::size_t i = 0; i < byRuns.size(); ++i) byRuns[i] = i;
  std::stable_sort(byRuns.begin(), byRuns.end(),
                   [&](std::size_t a, std::size_t b) { return lines[a].first.count > lines[b].first.count; });
  std::vector<MapShape> counts;
  for (const std::size_t i : byRuns) {
    const auto& [line, side] = lines[i];
    const std::string count = std::to_string(line.count);
    const double along = (AlongSide(side, line.points.front()) + AlongSide(side, line.points.back())) / 2;
    const int width = LabelWidth(count, kCountFontPixels, true);
    const MapRect where = MarkPlace(places, outline, side, along, width, kCountRow);
    MapShape said = Text(where, count, kCountFontPixels, MapShape::Align::Centre, true);
    said.role = MapShape::Role::ShortCount;
    said.id = line.id;
    said.count = line.count;
    said.ink = kFaultMark;
    counts.push_back(said);
  }
  return counts;
}

// Where a stuck pin's level box and its count go in the place `where`
// taken for both, on the pin's `side`, and how the count is aligned.
struct LevelPlaces {
  MapRect box;
  MapRect label;
  MapShape::Align align = MapShape::Align::Left;
};

LevelPlaces LevelLayout(Side side, const MapRect& where, int boxWidth, int countWidth) {
  LevelPlaces at{{where.left, where.top, boxWidth, kMarkSide},
                 {where.left + boxWidth + 2, where.top, countWidth, kMarkSide},
                 MapShape::Align::Left};
  switch (side) {
    case Side::Right:
      at.box.left = Right(where) - boxWidth;
      at.label.left = where.left;
      at.align = MapShape::Align::Right;
      break;
    case Side::Top:
    case Side::Bottom: {
      const int middle = where.left + where.width / 2;
      at.box.left = middle - boxWidth / 2;
      at.label = {middle - countWidth / 2, where.top + kMarkSide, countWidth, kCountRow};
      if (side == Side::Bottom) {
        at.box.top = Bottom(where) - kMarkSide;
        at.label.top = where.top;
      }
      at.align = MapShape::Align::Centre;
      break;
    }
    case Side::Left:
      break;
  }
  return at;
}

// A stuck pin's level in a box inside the outline before it, with its runs:
// the box nearer its pin, the count further in; side by side on the left
// and right, the one under the other on the top and bottom.
std::vector<MapShape> LevelMarks(int pin, const Levels& levels, const MapRect& at, const MapRect& outline,
                                 Places& places) {
  const bool both = levels.runs[0] > 0 && levels.runs[1] > 0;
  const Side side = SideOf(at, outline);
  const std::string count = std::to_string(levels.runs[0] + levels.runs[1]);
  const int boxWidth = both ? 2 * kMarkSide : kMarkSide;
  const int countWidth = LabelWidth(count, kCountFontPixels, true);
  const int width = Across(side) ? std::max(boxWidth, countWidth) : boxWidth + 2 + countWidth;
  const int height = Across(side) ? kMarkSide + kCountRow : kMarkSide;
  const MapRect where = MarkPlace(places, outline, side, AlongSide(side, Centre(at)), width, height);
  const auto [box, label, align] = LevelLayout(side, where, boxWidth, countWidth);
  MapShape mark = Box(box, true, kFaultMark, false, {});
  mark.role = MapShape::Role::Level;
  mark.pin = pin;
  mark.id = "level-" + std::to_string(pin);
  mark.count = levels.runs[0] + levels.runs[1];
  mark.tip = levels.tips;
  MapShape level = Text(box,
                        both                 ? "0/1"
                        : levels.runs[1] > 0 ? "1"
                                             : "0",
                        kMarkFontPixels, MapShape::Align::Centre, true);
  level.role = MapShape::Role::LevelText;
  level.pin = pin;
  level.ink = kWhite;
  MapShape said = Text(label, count, kCountFontPixels, align, true);
  said.role = MapShape::Role::LevelCount;
  said.pin = pin;
  said.id = mark.id;
  said.count = mark.count;
  said.ink = kFaultMark;
  return {mark, level, said};
}

FaultMarks MarksOf(const std::vector<FaultRank>& faults, const layout::Layout& layout, Origin origin, Places& places) {
  const MapRect outline = Placed(layout.Of("Shape1"), origin);
  const FaultPlaces at = PlacesOf(faults);
  FaultMarks marks;
  const std::vector<std::pair<MapShape, Side>> lines = ShortLines(at.joins, layout, origin, places);
  for (const auto& [line, side] : lines) marks.lines.push_back(line);
  marks.marks = ShortCounts(lines, outline, places);
  // Then each stuck pin's level and runs, the most found first.
  std::vector<std::pair<int, std::int64_t>> stuckPins;
  for (const auto& [pin, levels] : at.levels) stuckPins.emplace_back(pin, levels.runs[0] + levels.runs[1]);
  std::stable_sort(stuckPins.begin(), stuckPins.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [pin, total] : stuckPins) {
    for (MapShape& shape : LevelMarks(pin, at.levels.at(pin), PinRect(layout, origin, pin), outline, places)) {
      marks.marks.push_back(std::move(shape));
    }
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

constexpr int kSwatch = 28;
constexpr int kLegendRow = kSwatch / 2 + 6;

// A row of the legend from kSideRoom: each item after the last, `gap` apart.
class LegendRow {
 public:
  LegendRow(PinMap& map, int top) : map_(map), top_(top) {}
  void Swatch(Rgb shade) { Add(Box({x_, top_, kSwatch, kLegendRow}, true, shade, true, kPinEdge), 6); }
  void Said(const std::string& text, int gap = 18) { Add(Label(x_, top_, kLegendRow, text), gap); }
  void Level(const char* level) {
    const MapRect where{x_, top_ + (kLegendRow - kMarkSide) / 2, kMarkSide, kMarkSide};
    map_.shapes.push_back(Box(where, true, kFaultMark, false, {}));
    MapShape said = Text(where, level, kMarkFontPixels, MapShape::Align::Centre, true);
    said.ink = kWhite;
    Add(said, 4);
  }
  void Count(const std::string& count) {
    MapShape said = Label(x_, top_, kLegendRow, count, kCountFontPixels, true);
    said.ink = kFaultMark;
    Add(said, 8);
  }
  void ShortLine() {
    const double left = x_ + 3;
    const double right = x_ + kSwatch - 3;
    const double top = top_ + 3;
    const double bottom = top_ + kLegendRow - 4;
    Add(Line({{left, top}, {left, bottom}, {right, bottom}, {right, top}}, kFaultMark, kShortWidth), 6, kSwatch);
  }

 private:
  void Add(MapShape shape, int gap, int width = 0) {
    map_.shapes.push_back(std::move(shape));
    x_ += (width > 0 ? width : map_.shapes.back().rect.width) + gap;
  }
  PinMap& map_;
  int top_;
  int x_ = kSideRoom;
};

// The legend: a swatch of each shade and what it counts; the faults' marks.
void AddLegend(PinMap& map, int top, std::int64_t most) {
  LegendRow shades(map, top);
  shades.Swatch(kPlainPin);
  shades.Said("not marked", 40);
  if (most == 0) {
    shades.Said("runs that marked a pin: none, no pin was marked");
  } else {
    shades.Said("runs that marked it:", 12);
    for (const std::int64_t count : LegendCounts(most)) {
      shades.Swatch(PinShade(count, most));
      shades.Said(std::to_string(count), 24);
    }
  }
  LegendRow faults(map, top + kSwatch + 8);
  faults.Said("faults found alone on a pair:", 12);
  faults.ShortLine();
  faults.Said("shorted, with its runs", 28);
  faults.Level("1");
  faults.Level("0");
  faults.Count("52");
  faults.Said("stuck or open at the level it reads, 1 high or 0 low, in 52 runs");
}

QString Hex(Rgb c) { return QString::asprintf("#%02x%02x%02x", c.red, c.green, c.blue); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A shape's name, its count and its tip.
void WriteNamed(QXmlStreamWriter& svg, const MapShape& shape) {
  const std::string id = shape.role == MapShape::Role::PinBox ? "pin-" + std::to_string(shape.pin) : shape.id;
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
    // The baseline itself: where the painter centres the font's height.
    svg.writeAttribute("y", QString::number(r.top + r.height / 2.0 + kBaselineBelowMiddle * shape.fontPixels));
    svg.writeAttribute("font-size", QString::number(shape.fontPixels));
    if (shape.bold) svg.writeAttribute("font-weight", "bold");
    svg.writeAttribute("text-anchor", anchor);
    svg.writeAttribute("fill", Hex(shape.ink));
    svg.writeCharacters(Q(shape.text));
    svg.writeEndElement();
    return;
  }
  if (shape.kind == MapShape::Kind::Line) {
    svg.writeStartElement("polyline");
    QStringList points;
    for (const MapPoint& p : shape.points) points << QString::number(p.x) + "," + QString::number(p.y);
    svg.writeAttribute("points", points.join(' '));
    svg.writeAttribute("fill", "none");
    svg.writeAttribute("stroke", Hex(shape.stroke));
    svg.writeAttribute("stroke-width", QString::number(shape.lineWidth));
    svg.writeAttribute("stroke-linecap", "round");
    svg.writeAttribute("stroke-linejoin", "round");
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

std::string MapTitle(const PinTally& pinCounts, std::int64_t runs, bool anyFault) {
  const bool marked = std::any_of(pinCounts.begin() + 1, pinCounts.end(), [](std::int64_t n) { return n > 0; });
  if (!marked) return "No pin marked in " + RunsSaid(runs);
  return "Pins marked in " + RunsSaid(runs) + ": the darker, the more often" +
         (anyFault ? "; the faults found in blue" : "");
}

// The chip's outline, its pin one's circle and its name, as the window
// draws them; their places taken.
void AddChip(PinMap& map, const layout::Layout& layout, Origin origin, Places& places) {
  const MapRect outline = Placed(layout.Of("Shape1"), origin);
  map.shapes.push_back(Box(outline, false, {}, true, kInk));
  MapShape pinOne = Box(Placed(layout.Of("Shape2"), origin), false, {}, true, kInk);
  pinOne.kind = MapShape::Kind::Circle;
  map.shapes.push_back(pinOne);
  places.Take(pinOne.rect);
  const auto name = std::find_if(layout.controls.begin(), layout.controls.end(),
                                 [](const layout::PlacedControl& c) { return c.name == "Label6"; });
  map.shapes.push_back(
      Text(Placed(name->rect, origin), "MC68HC812A4", name->fontPoints * 20 / kTwipsPerPixel, MapShape::Align::Centre));
  places.Take(map.shapes.back().rect);
}

// A marked pin's count outside the chip, with its leader when it sits a row
// further out.
void AddPinCount(std::vector<MapShape>& overPins, int pin, std::int64_t count, const MapRect& place,
                 const MapRect& outline, Places& places) {
  const Side side = SideOf(place, outline);
  const std::string said = std::to_string(count);
  std::vector<MapPoint> leader;
  const MapRect where = CountPlace(places, place, outline, LabelWidth(said, kCountFontPixels, true), leader);
  MapShape label = Text(where, said, kCountFontPixels,
                        side == Side::Left    ? MapShape::Align::Right
                        : side == Side::Right ? MapShape::Align::Left
                                              : MapShape::Align::Centre,
                        true);
  label.role = MapShape::Role::PinCount;
  label.pin = pin;
  label.count = count;
  overPins.push_back(label);
  if (!leader.empty()) {
    MapShape line = Line(leader, kLeader, 1);
    line.role = MapShape::Role::Leader;
    line.pin = pin;
    overPins.push_back(line);
  }
}

// Each pin's box in the shade of its count; returns what goes over the
// pins: their numbers, and the counts of those marked.
std::vector<MapShape> AddPins(PinMap& map, const PinTally& pinCounts, std::int64_t most, const layout::Layout& layout,
                              Origin origin, Places& places) {
  const MapRect outline = Placed(layout.Of("Shape1"), origin);
  std::vector<MapShape> overPins;
  for (int k = 1; k <= boardtest::kChipPins; ++k) places.Take(PinRect(layout, origin, k));
  for (int k = 1; k <= boardtest::kChipPins; ++k) {
    const std::int64_t count = pinCounts[static_cast<std::size_t>(k)];
    const MapRect place = PinRect(layout, origin, k);
    MapShape pin = Box(place, true, count > 0 ? PinShade(count, most) : kPlainPin, true, kPinEdge);
    pin.role = MapShape::Role::PinBox;
    pin.pin = k;
    pin.count = count;
    pin.tip = "pin " + std::to_string(k) + ": marked in " + RunsSaid(count);
    map.shapes.push_back(pin);
    const bool dark = count > 0 && (most == 1 || static_cast<double>(count - 1) / static_cast<double>(most - 1) > 0.4);
    const bool left = layout.pins[static_cast<std::size_t>(k)].align == layout::PinAlign::Left;
    MapShape number = Text({place.left + (left ? 3 : 0), place.top, place.width - (left ? 3 : 0), place.height},
                           std::to_string(k), kPinFontPixels, left ? MapShape::Align::Left : MapShape::Align::Centre);
    number.role = MapShape::Role::PinNumber;
    number.pin = k;
    number.ink = dark ? kWhite : kInk;
    overPins.push_back(number);
    if (count > 0) AddPinCount(overPins, k, count, place, outline, places);
  }
  return overPins;
}

}  // namespace

MapRect PinPlace(int pin) {
  const layout::Layout layout = layout::CompactLayout();
  return Placed(layout.pins[static_cast<std::size_t>(pin)].rect, OriginOf(layout));
}

int LabelWidth(std::string_view text, int fontPixels, bool bold) {
  // Each character's advance in font sizes, rounded up over both fonts.
  double ems = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ems += bold ? 0.72 : 0.66;
    } else if (c == ' ' || c == ':' || c == ',' || c == '.' || c == ';' || c == '/' || c == 'i' || c == 'l' ||
               c == 'j' || c == 't' || c == 'f' || c == 'r' || c == '(' || c == ')') {
      ems += bold ? 0.48 : 0.44;
    } else if (c == 'm' || c == 'w' || c == 'M' || c == 'W') {
      ems += bold ? 1.12 : 1.02;
    } else if (c >= 'A' && c <= 'Z') {
      ems += bold ? 0.84 : 0.78;
    } else {
      ems += bold ? 0.74 : 0.66;
    }
  }
  return static_cast<int>(std::ceil(ems * fontPixels)) + 2;
}

Rgb PinShade(std::int64_t count, std::int64_t most) {
  if (count <= 0 || most <= 0) return kPlainPin;
  if (most == 1) return layout::kSuspectPin;
  const double share = static_cast<double>(count - 1) / static_cast<double>(most - 1);
  return Between(kPalestShade, layout::kSuspectPin, share);
}

PinMap DrawnPinMap(const PinTally& pinCounts, std::int64_t runs, const std::vector<FaultRank>& faults) {
  const layout::Layout layout = layout::CompactLayout();
  const Origin origin = OriginOf(layout);
  PinMap map;
  const MapRect farPin = PinRect(layout, origin, boardtest::kFirstRightPin);
  const MapRect lowPin = PinRect(layout, origin, boardtest::kFirstBottomPin);
  map.width = Right(farPin) + kSideRoom;
  map.height = Bottom(lowPin) + kCountRoom + kLegendRoom;
  const std::int64_t most = *std::max_element(pinCounts.begin() + 1, pinCounts.end());
  Places places;
  map.shapes.push_back(Box({0, 0, map.width, map.height}, true, kWhite, false, {}));
  map.shapes.push_back(Label(12, 8, kTitleRoom - 16, MapTitle(pinCounts, runs, !faults.empty()), 18, true));
  AddChip(map, layout, origin, places);
  std::vector<MapShape> overPins = AddPins(map, pinCounts, most, layout, origin, places);
  FaultMarks marks = MarksOf(faults, layout, origin, places);
  for (auto* shapes : {&marks.lines, &overPins, &marks.marks}) {
    map.shapes.insert(map.shapes.end(), shapes->begin(), shapes->end());
  }
  AddLegend(map, Bottom(lowPin) + kCountRoom + 12, most);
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
