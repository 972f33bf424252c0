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
// How the two lines of a short settle when their drivers disagree.
enum class ShortResolution {
  LowerWins,   // a wired-AND
  HigherWins,  // a wired-OR
  FirstWins,   // the driver of pinA's line wins; the other's only where pinA's line has none
};
struct ShortedPins {  // the lines of two pins touch
  int pinA;
  int pinB;
  ShortResolution resolution = ShortResolution::LowerWins;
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
// its pull-up on. Drivers on one wire settle at the lower level (the button
// pulls low); wires shorted together settle as their short resolves.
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

  // What drives one wire (the pins the board joins, before any short).
  struct WireDrive {
    bool driven = false;
    int level = 1;  // the lower level of its drivers
    bool pulledUp = false;
  };

  static PinTable Nets(const BoardFaults& faults, bool withShorts);
  WireDrive DriveOf(int wire) const;
  int ShortedLevel(int net) const;

  BoardFaults faults_;
  PinTable wire_;                                          // pin → a representative pin of its wire
  PinTable net_;                                           // pin → a representative pin of its line, shorts joined
  std::array<std::vector<int>, Chip::kPins + 1> pinsOn_;   // wire's representative → the pins of its wire
  std::array<std::vector<int>, Chip::kPins + 1> wiresOn_;  // line's representative → the wires on it
  std::array<bool, Chip::kPins + 1> cut_{};
  bool buttonPressed_ = false;
  Chip chip_;  // last: its power-up looks at the wires
};

}  // namespace brenmoor::sim
