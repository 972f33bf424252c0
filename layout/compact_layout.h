#pragma once

#include <array>
#include <string>
#include <vector>

#include "boardtest/chip_pins.h"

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

// The packed window: every control's place, the chip's pins around its
// outline in the chip's order (boardtest/chip_pins.h), and the window's outer
// size, frame and title bar included.
struct Layout {
  std::vector<PlacedControl> controls;                     // in the order they are placed
  std::array<PlacedPin, boardtest::kChipPins + 1> pins{};  // [1..kChipPins]
  int pinFontPoints = 0;
  int windowWidth = 0;
  int windowHeight = 0;

  const TwipRect& Of(const std::string& name) const;
};

// The label of status line `line` (1 for the pair table's first pair):
// "Label1" and on for the pairs, then, past the chip's name, the labels of
// the lines after the pairs ("Label7" for the interconnect step's after five
// pairs).
std::string StatusLabel(int line);

// The label of the chip's name, which follows the pairs' status lines:
// "Label6" after five pairs. A pair more is a status line more, and this
// moves on.
std::string ChipNameLabel();

// Lays the window out in twips, with the interconnect step's status line
// when `interconnect`. Each step builds on the places of earlier ones, as
// read back from the controls.
Layout CompactLayout(bool interconnect = false);

}  // namespace brenmoor::layout
