#include "sim/board.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace brenmoor::sim {
namespace {

// One port of the chip: data register, direction register (none for the
// input-only port AD) and the pin of each line, 0 where a line is not bonded
// out or not used on this board.
struct Port {
  std::uint16_t data;
  std::optional<std::uint16_t> direction;
  std::array<int, 8> pins;
};

constexpr std::uint16_t kPortEAssignment = 0x0A;  // PEAR: a set bit gives the line to the bus
constexpr std::uint8_t kPortEAssignmentReset = 0x2C;
constexpr std::uint8_t kOlderProgramByte = 0x5A;

enum PortIndex { kA, kB, kC, kD, kE, kF, kG, kH, kJ, kT, kAD, kPortCount };

constexpr std::array<Port, kPortCount> kPorts = {{
    {0x00, 0x02, {52, 53, 54, 55, 56, 57, 58, 59}},          // A
    {0x01, 0x03, {60, 61, 62, 63, 64, 65, 66, 67}},          // B
    {0x04, 0x06, {20, 21, 22, 23, 24, 25, 26, 27}},          // C
    {0x05, 0x07, {28, 29, 30, 31, 32, 33, 34, 35}},          // D
    {0x08, 0x09, {0, 0, 0, 39, 0, 0, 0, 0}},                 // E: only line 3 is wired
    {0x30, 0x32, {11, 12, 13, 16, 17, 18, 74, 0}},           // F
    {0x31, 0x33, {68, 69, 70, 71, 72, 73, 0, 0}},            // G
    {0x24, 0x25, {87, 88, 89, 90, 91, 92, 93, 94}},          // H
    {0x28, 0x29, {105, 106, 107, 108, 109, 110, 111, 112}},  // J
    {0xAE, 0xAF, {3, 4, 5, 6, 7, 8, 9, 10}},                 // T
    {0x6F, std::nullopt, {75, 76, 77, 78, 81, 82, 83, 84}},  // AD
}};

// The board's loopback wiring: each line of the first port to the same line
// of the second, where both are bonded out.
constexpr std::array<std::pair<PortIndex, PortIndex>, 5> kLoopbacks = {
    {{kT, kJ}, {kAD, kH}, {kA, kB}, {kC, kD}, {kF, kG}}};
constexpr std::pair<int, int> kPortEToPortF = {39, 74};

struct PinRef {
  int port = -1;
  int bit = 0;
};

PinRef FindPin(int pin) {
  for (int port = 0; port < kPortCount; ++port) {
    const auto& pins = kPorts[static_cast<std::size_t>(port)].pins;
    const auto at = std::find(pins.begin(), pins.end(), pin);
    if (at != pins.end()) return {port, static_cast<int>(at - pins.begin())};
  }
  return {};
}

bool ValidPin(int pin) { return pin >= 1 && pin <= Board::kPins; }

}  // namespace

Board::Board(BoardFaults faults) : faults_(std::move(faults)) {
  std::iota(net_.begin(), net_.end(), 0);
  auto join = [this](int a, int b) {
    if (!ValidPin(a) || !ValidPin(b)) return;
    const int from = NetOf(a);
    const int to = NetOf(b);
    for (int& n : net_) {
      if (n == from) n = to;
    }
  };
  for (const auto& [first, second] : kLoopbacks) {
    for (std::size_t bit = 0; bit < 8; ++bit) {
      join(kPorts[first].pins[bit], kPorts[second].pins[bit]);
    }
  }
  join(kPortEToPortF.first, kPortEToPortF.second);
  for (const auto& s : faults_.shorts) join(s.pinA, s.pinB);
  eeprom_.fill(kOlderProgramByte);
  Reset();
}

void Board::Reset() {
  registers_.fill(0);
  registers_[kPortEAssignment] = kPortEAssignmentReset;
  registers_[kEepromProtection] = 0xFF;
}

bool Board::EraseEeprom() {
  if (registers_[kEepromProtection] != 0) return false;
  eeprom_.fill(0xFF);
  erased_ = true;
  return true;
}

bool Board::ProgramEeprom(std::uint32_t address, std::uint8_t value) {
  if (address < kEepromBase || address >= kEepromBase + kEepromSize) return false;
  // Programming only clears bits; an unerased cell keeps what it had.
  eeprom_[address - kEepromBase] &= value;
  return true;
}

int Board::NetOf(int pin) const { return net_[static_cast<std::size_t>(pin)]; }

// Whether the pin is an output driving its line, and at which level.
bool Board::Drives(int pin, int& level) const {
  const PinRef ref = FindPin(pin);
  if (ref.port < 0) return false;
  const Port& port = kPorts[static_cast<std::size_t>(ref.port)];
  if (!port.direction || ((registers_[*port.direction] >> ref.bit) & 1) == 0) return false;
  if (ref.port == kE && ((registers_[kPortEAssignment] >> ref.bit) & 1) != 0) return false;
  level = (registers_[port.data] >> ref.bit) & 1;
  return true;
}

bool Board::IsCut(int pin) const {
  return std::any_of(faults_.open.begin(), faults_.open.end(), [pin](const OpenWire& o) { return o.pin == pin; });
}

int Board::PinLevel(int pin) const {
  if (!ValidPin(pin)) return 0;
  for (const auto& o : faults_.open) {
    if (o.pin == pin) return o.level;
  }
  const int net = NetOf(pin);
  for (const auto& s : faults_.stuck) {
    if (ValidPin(s.pin) && NetOf(s.pin) == net && !IsCut(s.pin)) return s.level;
  }
  // Several drivers on one line (a short): the lower level wins.
  bool driven = false;
  int level = 1;
  for (int p = 1; p <= kPins; ++p) {
    int drive = 0;
    if (NetOf(p) == net && !IsCut(p) && Drives(p, drive)) {
      driven = true;
      level &= drive;
    }
  }
  return driven ? level : 0;
}

void Board::Write(std::uint16_t address, std::uint8_t value) {
  if (address < kRegisterBlock && address != kPorts[kAD].data) registers_[address] = value;
}

std::uint8_t Board::Read(std::uint16_t address) const {
  if (address >= kEepromBase) return eeprom_[address - kEepromBase];
  if (address >= kRegisterBlock) return 0;
  for (const Port& port : kPorts) {
    if (port.data != address) continue;
    std::uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      // An output line reads back its latch, an input line the wire.
      const bool output = port.direction && ((registers_[*port.direction] >> bit) & 1) != 0;
      const int pin = port.pins[static_cast<std::size_t>(bit)];
      const int level = output ? (registers_[address] >> bit) & 1 : PinLevel(pin);
      value = static_cast<std::uint8_t>(value | (level << bit));
    }
    return value;
  }
  return registers_[address];
}

}  // namespace brenmoor::sim
