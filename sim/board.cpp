/*
 * Works out the level on a pin's line from the pins that drive it, the button and the board's
 * faults. The constructor groups pins twice, into wires as the board joins them and into lines as
 * shorts join those wires, and these groups stay fixed afterwards. LineLevel applies open and
 * stuck faults first and otherwise asks ShortedLevel, which combines the DriveOf results of the
 * wires on the line. Drives are read from the chip at each call, so no level is stored.
 */
#include "sim/board.h"

#include <numeric>
#include <utility>

namespace brenmoor::sim {
namespace {

constexpr std::uint8_t kOlderProgramByte = 0x5A;
constexpr int kButtonPin = 3;  // port T line 0

// The board's loopback wiring: each line of the first port to the same line
// of the second, where both are bonded out.
constexpr std::array<std::pair<Port, Port>, 5> kLoopbacks = {
    {{Port::T, Port::J}, {Port::AD, Port::H}, {Port::A, Port::B}, {Port::C, Port::D}, {Port::F, Port::G}}};
constexpr std::pair<int, int> kPortEToPortF = {39, 74};

EepromImage OlderProgram() {
  EepromImage image;
  image.fill(kOlderProgramByte);
  return image;
}

}  // namespace

Board::Board(const BoardFaults& faults) : Board(OlderProgram(), faults) {}

Board::Board(const EepromImage& eeprom, const BoardFaults& faults)
    : faults_(faults), wire_(Nets(faults, false)), net_(Nets(faults, true)), chip_(eeprom, this) {
  for (int pin = 1; pin <= Chip::kPins; ++pin) {
    const int wire = wire_[static_cast<std::size_t>(pin)];
    pinsOn_[static_cast<std::size_t>(wire)].push_back(pin);
    // A group's representative is the one pin whose entry is its own number, so this holds once
    // for each wire and no wire is listed twice on its line.
    if (wire == pin) wiresOn_[static_cast<std::size_t>(net_[static_cast<std::size_t>(pin)])].push_back(wire);
  }
  for (const OpenWire& o : faults_.open) {
    if (Chip::ValidPin(o.pin)) cut_[static_cast<std::size_t>(o.pin)] = true;
  }
  for (const StuckEepromBit& s : faults_.eepromStuck)
    chip_.StickEepromBit(static_cast<std::uint16_t>(s.address), s.bit);
}

// Each pin starts as its own group, and join renames one whole group to the other's number, so
// chains work in any order: joining 3 to 40 and then 40 to 50 leaves all three at 50. Pins outside
// the chip are ignored, as is a pair already joined.
Board::PinTable Board::Nets(const BoardFaults& faults, bool withShorts) {
  PinTable net{};
  std::iota(net.begin(), net.end(), 0);
  auto join = [&net](int a, int b) {
    if (!Chip::ValidPin(a) || !Chip::ValidPin(b)) return;
    const int from = net[static_cast<std::size_t>(a)];
    const int to = net[static_cast<std::size_t>(b)];
    for (int& n : net) {
      if (n == from) n = to;
    }
  };
  for (const auto& [first, second] : kLoopbacks) {
    for (int bit = 0; bit < 8; ++bit) join(Chip::PinOf(first, bit), Chip::PinOf(second, bit));
  }
  join(kPortEToPortF.first, kPortEToPortF.second);
  if (withShorts) {
    for (const ShortedPins& s : faults.shorts) join(s.pinA, s.pinB);
  }
  return net;
}

Board::WireDrive Board::DriveOf(int wire) const {
  WireDrive drive;
  // The button sits on the wire and not on the chip's pin, so it still pulls the wire low when
  // that pin is cut off.
  if (buttonPressed_ && wire_[kButtonPin] == wire) {
    drive.driven = true;
    drive.level = 0;
  }
  for (const int p : pinsOn_[static_cast<std::size_t>(wire)]) {
    if (cut_[static_cast<std::size_t>(p)]) continue;
    const PinDrive pin = chip_.Drive(p);
    if (pin.drives) {
      drive.driven = true;
      // The level starts at 1, so the AND leaves the lowest level among the drivers. It means
      // nothing unless driven is set.
      drive.level &= pin.level;
    }
    drive.pulledUp |= pin.pulledUp;
  }
  return drive;
}

// The wires of one line: where a short's first pin wins and its wire is
// driven, that wire's level; else the higher level where every short on the
// line resolves so, the lower otherwise.
int Board::ShortedLevel(int net) const {
  bool allHigher = true;
  bool anyShort = false;
  for (const ShortedPins& s : faults_.shorts) {
    if (!Chip::ValidPin(s.pinA) || !Chip::ValidPin(s.pinB) || net_[static_cast<std::size_t>(s.pinA)] != net) continue;
    anyShort = true;
    if (s.resolution == ShortResolution::FirstWins) {
      const WireDrive winner = DriveOf(wire_[static_cast<std::size_t>(s.pinA)]);
      if (winner.driven) return winner.level;
    }
    allHigher &= s.resolution == ShortResolution::HigherWins;
  }
  // Without a short allHigher is still true, so anyShort is needed to keep a plain wire at the
  // lower level.
  const bool higherWins = anyShort && allHigher;
  bool driven = false;
  bool pulledUp = false;
  // The start value must not affect the result: 0 for OR, 1 for AND. Wires driven to 1 and 0 give
  // 1 where the higher wins and 0 otherwise.
  int level = higherWins ? 0 : 1;
  for (const int wire : wiresOn_[static_cast<std::size_t>(net)]) {
    const WireDrive drive = DriveOf(wire);
    if (drive.driven) {
      driven = true;
      level = higherWins ? (level | drive.level) : (level & drive.level);
    }
    pulledUp |= drive.pulledUp;
  }
  return driven ? level : pulledUp ? 1 : 0;
}

// The order decides which fault shows. A pin cut off reads its own fixed level even when its line
// is stuck, and a stuck pin that is itself cut no longer holds the line. A stuck level overrides
// the drivers and the button.
int Board::LineLevel(int pin) const {
  if (!Chip::ValidPin(pin)) return 0;
  for (const OpenWire& o : faults_.open) {
    if (o.pin == pin) return o.level;
  }
  const int net = net_[static_cast<std::size_t>(pin)];
  for (const StuckPin& s : faults_.stuck) {
    if (Chip::ValidPin(s.pin) && net_[static_cast<std::size_t>(s.pin)] == net &&
        !cut_[static_cast<std::size_t>(s.pin)]) {
      return s.level;
    }
  }
  return ShortedLevel(net);
}

}  // namespace brenmoor::sim
