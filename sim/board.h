#pragma once

#include <array>
#include <vector>

#include "sim/chip/chip.h"
#include "sim/chip/memory_map.h"

namespace brenmoor::sim {

// Faults of the test board, each named by a pin of the chip (1 to kChipPins).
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

struct StuckEepromBit {  // a bit of an EEPROM cell that will not program: it stays 1
  int address;
  int bit;
};

struct BoardFaults {
  std::vector<OpenWire> open;
  std::vector<StuckPin> stuck;
  std::vector<ShortedPins> shorts;
  std::vector<StuckEepromBit> eepromStuck;
};

// The test board: the MC68HC812A4 (Chip) and the wires between its pins.
// Every output line of a port pair is wired to the matching input line, port
// E line 3 (pin 39) to port F line 6 (pin 74), and the button to port T line
// 0. The faults act on those wires, so the pod's reads and the CPU's alike
// see them. A line that nothing drives reads 0, or 1 when a pin on it has
// its pull-up on.
class Board final : public Wiring {
 public:
  // A new board: its EEPROM holds an older program.
  explicit Board(const BoardFaults& faults = {});
  explicit Board(const EepromImage& eeprom, const BoardFaults& faults = {});

  Chip& Mcu() { return chip_; }
  const Chip& Mcu() const { return chip_; }

  // The level on a pin's line as the chip's input sees it (0 or 1).
  int LineLevel(int pin) const override;

  // The button on port T line 0: pressed, it pulls the line low.
  void PressButton(bool pressed) { buttonPressed_ = pressed; }

 private:
  using PinTable = std::array<int, Chip::kPins + 1>;

  static PinTable Nets(const BoardFaults& faults);

  BoardFaults faults_;
  PinTable net_;                                          // pin → a representative pin of its line
  std::array<std::vector<int>, Chip::kPins + 1> pinsOn_;  // representative → the pins of its line
  std::array<bool, Chip::kPins + 1> cut_{};
  bool buttonPressed_ = false;
  Chip chip_;  // last: its power-up looks at the wires
};

}  // namespace brenmoor::sim
