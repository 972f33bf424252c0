#pragma once

#include <array>

namespace brenmoor::layout {

// A colour as red, green and blue, 0 to 255 each.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The colours of the drawing of the chip that are not the platform's: a pin
// marked as possibly faulty, and the pins drawn in the active border's grey
// while none is marked. The window and the records' map draw pins in them.
inline constexpr Rgb kSuspectPin{0xD0, 0x10, 0x10};
inline constexpr Rgb kActiveBorderPin{0xB4, 0xB4, 0xB4};
inline constexpr std::array kActiveBorderPins{83, 108};

}  // namespace brenmoor::layout
