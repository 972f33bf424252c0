#include "layout/compact_layout.h"

#include <cmath>
#include <stdexcept>

#include "boardtest/chip_pins.h"
#include "boardtest/port_pairs.h"
#include "boardtest/run.h"

namespace brenmoor::layout {
namespace {

using boardtest::kFirstBottomPin;
using boardtest::kFirstLeftPin;
using boardtest::kFirstRightPin;
using boardtest::kFirstTopPin;

constexpr int kPinWidth = 210;
constexpr int kPinHeight = 150;
constexpr int kPinFont = 6;
constexpr int kSideMargin = 120;
constexpr int kTopRowTop = 1920;
constexpr int kFirstColumnTop = 2160;
constexpr int kFirstRowLeft = 372;
constexpr double kRightColumnFactor = 1.3;

std::string LabelNumbered(int number) { return "Label" + std::to_string(number); }

}  // namespace

const TwipRect& Layout::Of(const std::string& name) const {
  for (const auto& control : controls) {
    if (control.name == name) return control.rect;
  }
  throw std::out_of_range("no control " + name);
}

std::string StatusLabel(int line) {
  const int pairs = static_cast<int>(boardtest::PortPairs().size());
  return LabelNumbered(line <= pairs ? line : line + 1);
}

std::string ChipNameLabel() { return LabelNumbered(static_cast<int>(boardtest::PortPairs().size()) + 1); }

Layout CompactLayout(bool interconnect) {
  Layout layout;
  auto place = [&](std::string name, TwipRect rect, int font) {
    layout.controls.push_back({std::move(name), rect, font});
  };
  place("Text1", {3840, 0, 2750, 1455}, 7);
  place("Command1", {240, 0, 975, 375}, 0);
  place("cmdExit", {240, 480, 975, 375}, 0);
  place("ProgressBar1", {120, 1560, 0, 255}, 0);  // width set last
  place("Shape1", {330, 2160, 5880, 4200}, 0);
  const TwipRect shape = layout.Of("Shape1");
  place("Shape2", {shape.width - 200, shape.top + 120, 495, 375}, 0);
  place("H1", {120, 960, 495, 255}, 7);
  place("H2", {840, 960, 495, 255}, 7);
  place("Check1", {120, 1200, 1815, 255}, 7);
  // The run's status lines, one under the other.
  for (const auto& status : boardtest::StatusLines(interconnect)) {
    place(StatusLabel(status.line), {1680, 240 * (status.line - 1), 2055, 180}, 7);
  }
  place(ChipNameLabel(), {1800, 3720, 3015, 495}, 18);

  layout.pinFontPoints = kPinFont;
  auto pin = [&](int k) -> TwipRect& { return layout.pins[static_cast<std::size_t>(k)].rect; };
  auto set = [&](int k, int left, int top, PinAlign align) {
    layout.pins[static_cast<std::size_t>(k)] = {{left, top, kPinWidth, kPinHeight}, align};
  };
  // Left side, pins 29 to 56 going down.
  const int lastLeft = boardtest::LastPinOf(kFirstLeftPin);
  set(kFirstLeftPin, kSideMargin, kFirstColumnTop, PinAlign::Centre);
  for (int k = kFirstLeftPin; k < lastLeft; ++k) set(k + 1, kSideMargin, pin(k).top + kPinHeight, PinAlign::Centre);
  // Right side, pins 112 down to 85 going down.
  const int rightLeft = shape.width + static_cast<int>(std::lround(kPinWidth * kRightColumnFactor)) + kSideMargin;
  const int lastRight = boardtest::LastPinOf(kFirstRightPin);
  set(lastRight, rightLeft, kFirstColumnTop, PinAlign::Centre);
  for (int k = lastRight; k > kFirstRightPin; --k) set(k - 1, rightLeft, pin(k).top + kPinHeight, PinAlign::Centre);
  // Top side, pins 28 down to 1 going right.
  const int lastTop = boardtest::LastPinOf(kFirstTopPin);
  set(lastTop, kFirstRowLeft, kTopRowTop, PinAlign::Left);
  for (int k = lastTop; k > kFirstTopPin; --k) set(k - 1, pin(k).left + kPinWidth, kTopRowTop, PinAlign::Left);
  // Bottom side, pins 57 to 84 going right.
  const int bottomTop = kTopRowTop + shape.height + 2 * kPinHeight;
  const int lastBottom = boardtest::LastPinOf(kFirstBottomPin);
  set(kFirstBottomPin, kFirstRowLeft, bottomTop, PinAlign::Left);
  for (int k = kFirstBottomPin; k < lastBottom; ++k) set(k + 1, pin(k).left + kPinWidth, bottomTop, PinAlign::Left);

  layout.windowWidth = pin(lastRight).left + 220 + kPinWidth;
  layout.windowHeight = pin(kFirstBottomPin).top + 700;
  for (auto& control : layout.controls) {
    if (control.name == "ProgressBar1") control.rect.width = layout.windowWidth - 340;
  }
  return layout;
}

}  // namespace brenmoor::layout
