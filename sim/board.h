#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/chip/memory_map.h"

namespace brenmoor::sim {

// Faults of the test board, each named by a pin of the chip (1 to 112).
struct OpenWire {  // the pin is cut off its wire and reads a fixed level
  int pin;
  int level;
};
struct StuckPin {  // the pin's line is held at a level, whatever drives it
  int pin;
  int level;
};
struct ShortedPins {  // the lines of two pins touch: the lower level wins
  int pinA;
  int pinB;
};

struct BoardFaults {
  std::vector<OpenWire> open;
  std::vector<StuckPin> stuck;
  std::vector<ShortedPins> shorts;
};

// The MC68HC812A4 on its test board, as far as the loopback test sees it:
// the register block at $0000-$01FF, and the board's wires between pins.
// Every output line of a port pair is wired to the matching input line, and
// port E line 3 (pin 39) to port F line 6 (pin 74). A line that nothing
// drives reads 0.
class Board {
 public:
  static constexpr int kPins = 112;
  static constexpr std::uint16_t kRegisterBlock = 0x200;

  explicit Board(BoardFaults faults = {});

  // The chip's reset: every register back to its reset value.
  void Reset();

  // A byte of the target's memory as the pod writes and examines it.
  void Write(std::uint16_t address, std::uint8_t value);
  std::uint8_t Read(std::uint16_t address) const;

  // The level on a pin's line as the chip's input would see it (0 or 1).
  int PinLevel(int pin) const;

  // The EEPROM (kEepromBase, kEepromSize). It keeps its contents across resets; a new
  // board holds an older program. Erase needs the protection ($F1) lifted.
  static constexpr std::uint16_t kEepromProtection = 0xF1;
  bool EraseEeprom();
  // Programs one byte; false outside the EEPROM.
  bool ProgramEeprom(std::uint32_t address, std::uint8_t value);
  bool EepromErased() const { return erased_; }
  const EepromImage& Eeprom() const { return eeprom_; }

 private:
  int NetOf(int pin) const;
  bool IsCut(int pin) const;
  bool Drives(int pin, int& level) const;

  std::array<std::uint8_t, kRegisterBlock> registers_{};
  EepromImage eeprom_{};
  bool erased_ = false;
  std::array<int, kPins + 1> net_{};  // pin → a representative pin of its line
  BoardFaults faults_;
};

}  // namespace brenmoor::sim
