#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brenmoor::sim {

// The MC68HC812A4's 4 KiB EEPROM at $F000, as the chip model runs from it
// and the board's pod erases and programs it.
inline constexpr std::uint16_t kEepromBase = 0xF000;
inline constexpr std::size_t kEepromSize = 4096;
using EepromImage = std::array<std::uint8_t, kEepromSize>;

}  // namespace brenmoor::sim
