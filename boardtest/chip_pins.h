#pragma once

namespace brenmoor::boardtest {

// The MC68HC812A4's package: 112 pins, 28 a side, numbered from pin 1 at the
// top right anticlockwise: the top side right to left, the left side down,
// the bottom side left to right, the right side up.
inline constexpr int kChipPins = 112;
inline constexpr int kPinsASide = kChipPins / 4;

// The first pin of each side, in the pins' order.
inline constexpr int kFirstTopPin = 1;
inline constexpr int kFirstLeftPin = kFirstTopPin + kPinsASide;
inline constexpr int kFirstBottomPin = kFirstLeftPin + kPinsASide;
inline constexpr int kFirstRightPin = kFirstBottomPin + kPinsASide;

// The last pin of the side that `firstPin` begins.
constexpr int LastPinOf(int firstPin) { return firstPin + kPinsASide - 1; }

constexpr bool IsChipPin(int pin) { return pin >= 1 && pin <= kChipPins; }

}  // namespace brenmoor::boardtest
