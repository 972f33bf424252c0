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

// The EEPROM's protection and programming registers, which the pod drives to
// erase and program it as the CPU would.
inline constexpr std::uint16_t kEeprot = 0xF1;
inline constexpr std::uint8_t kEeprotBlocks = 0x1F;  // BPROT4 to BPROT0: a set bit guards its block
inline constexpr std::uint16_t kEeprog = 0xF3;
inline constexpr std::uint8_t kBulkp = 0x80, kByte = 0x10, kRow = 0x08, kErase = 0x04, kEelat = 0x02, kEepgm = 0x01;

}  // namespace brenmoor::sim
