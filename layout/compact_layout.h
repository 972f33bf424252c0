#pragma once

#include <array>
#include <string>
#include <vector>

namespace brenmoor::layout {

// A control's place in twips (1440 to the inch) from the top left corner of
// the window's inner area.
struct TwipRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TwipRect&) const = default;
};

struct PlacedControl {
  std::string name;  // the control's object name
  TwipRect rect;
  int fontPoints;  // 0: the window's default font
};

enum class PinAlign { Centre, Left };

struct PlacedPin {
  TwipRect rect;
  PinAlign align;
};

// The packed window: every control's place, the 112 pins around the chip
// outline in the chip's order (pin 1 top right, rising anticlockwise), and
// the window's outer size, frame and title bar included.
struct Layout {
  std::vector<PlacedControl> controls;  // in the order they are placed
  std::array<PlacedPin, 113> pins{};    // [1..112]
  int pinFontPoints = 0;
  int windowWidth = 0;
  int windowHeight = 0;

  const TwipRect& Of(const std::string& name) const;
};

// The control of the run's status line `line` (1 for the first pair): Label1
// to Label5 for the pairs, and past the chip's name (Label6) Label7 for the
// interconnect step's.
std::string StatusLabelName(int line);

// Lays the window out in twips, with the interconnect step's status line
// when `interconnect`. Each step builds on the places of earlier ones, as
// read back from the controls.
Layout CompactLayout(bool interconnect = false);

}  // namespace brenmoor::layout
