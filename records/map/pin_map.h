#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layout/pin_colours.h"
#include "records/summary.h"

class QImage;

namespace brenmoor::records {

// The map of the pins marked across runs: the chip drawn as the window draws
// it, from the same layout, each pin shaded by how often it was marked, with
// its count beside it, the faults the diagnoses found drawn inside the
// chip's outline before their pins (a short as a line from one pin to the
// other, a stuck or open line's pins with the level read), each with its
// runs, a title and a legend. Each label goes where it fits, clear of the
// others. Drawn once as a list of shapes, then painted into a PNG or written
// as SVG, so both show the same, and so the layout can be checked.

// A place on the map, in its pixels from the top left corner.
struct MapRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A point on the map, in its pixels.
struct MapPoint {
  double x = 0;
  double y = 0;
};

struct MapShape {
  enum class Kind { Box, Circle, Text, Line };
  enum class Align { Left, Centre, Right };
  // What a shape shows, for the rules of the map's layout: a label (a Text)
  // lies inside the map, over no other label, box or line, except the box it
  // is written on.
  enum class Role {
    Plain,
    PinBox,      // `pin`'s box, shaded by `count`
    PinNumber,   // on its pin's box
    PinCount,    // the runs that marked `pin`, beside it outside the chip
    Leader,      // a thin line from a pin to its count, when the count sits a row further out
    Short,       // a short's line between its pins, `id` short-A-B, `count` runs
    ShortCount,  // that short's runs, `id` as the short's
    Level,       // the box of the level a stuck line reads, on `pin`'s side, `id` level-PIN
    LevelText,   // the level, on that box
    LevelCount,  // that stuck line's runs, beside its box, `id` as the box's
  };
  Kind kind = Kind::Box;
  Role role = Role::Plain;
  MapRect rect;
  bool filled = false;
  layout::Rgb fill;
  bool stroked = false;
  layout::Rgb stroke;
  std::string text;  // a Text's, centred on its rect's height
  int fontPixels = 0;
  bool bold = false;
  Align align = Align::Left;
  layout::Rgb ink;
  std::vector<MapPoint> points;  // a Line's, joined, with round caps and corners
  int lineWidth = 0;
  int pin = 0;             // the pin a Box is, or a count or level is of; 0 for none
  std::string id;          // else what the SVG names the shape by, if anything
  std::int64_t count = 0;  // how often that pin was marked, or that fault found
  std::string tip;         // what the SVG shows on hovering
};

struct PinMap {
  int width = 0;
  int height = 0;
  std::vector<MapShape> shapes;  // in painting order
};

// The colour of a pin that no run marked.
inline constexpr layout::Rgb kPlainPin{0xEF, 0xEF, 0xEF};
// The colour of the faults' marks: a short's lines, a stuck line's levels.
inline constexpr layout::Rgb kFaultMark{0x14, 0x5A, 0xC8};

// The map of `pinCounts` (the runs that marked each pin) over
// `runs` runs, with `faults` drawn over the pins, each as its kind's row
// marks it.
PinMap DrawnPinMap(const PinTally& pinCounts, std::int64_t runs, const std::vector<FaultRank>& faults = {});

// Where pin `pin`'s box is on every map.
MapRect PinPlace(int pin);

// How wide `text` is drawn at `fontPixels`, at most, in the map's fonts
// (DejaVu Sans, or Verdana where it is missing): what its label's box holds.
int LabelWidth(std::string_view text, int fontPixels, bool bold);

// How far below the middle of a label's box its text's baseline goes, in
// font sizes: where Qt's painter puts it, centring the font's height. The
// SVG writes it so, for readers that centre on the baseline otherwise.
inline constexpr double kBaselineBelowMiddle = 0.35;

// The shade of a pin marked `count` times when the most marked was `most`
// times; kPlainPin for 0.
layout::Rgb PinShade(std::int64_t count, std::int64_t most);

// The map as an SVG document, or as an <svg> element for a page.
QByteArray MapSvg(const PinMap& map, bool document);

// The map painted. Needs a QGuiApplication, for the fonts.
QImage MapImage(const PinMap& map);

// The files the map is written as, known by their endings.
enum class MapFile { None, Png, Svg };

// What `path` is as a map's file, by its ending (in any case); None when
// it ends in neither.
MapFile MapFileOf(const QString& path);

// Writes the map to `path`, as PNG or SVG by its ending. False, with `why`
// said, when the file cannot be written or its ending is neither.
bool WriteMap(const PinMap& map, const QString& path, QString& why);

// Whether WriteMap would need a QGuiApplication for `path`: a PNG.
bool MapNeedsFonts(const QString& path);

}  // namespace brenmoor::records
