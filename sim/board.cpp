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
    : faults_(faults), net_(Nets(faults)), chip_(eeprom, this) {
  for (int pin = 1; pin <= Chip::kPins; ++pin)
    pinsOn_[static_cast<std::size_t>(net_[static_cast<std::size_t>(pin)])].push_back(pin);
  for (const OpenWire& o : faults_.open) {
    if (Chip::ValidPin(o.pin)) cut_[static_cast<std::size_t>(o.pin)] = true;
  }
  for (const StuckEepromBit& s : faults_.eepromStuck)
    chip_.StickEepromBit(static_cast<std::uint16_t>(s.address), s.bit);
}

Board::PinTable Board::Nets(const BoardFaults& faults) {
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
  for (const ShortedPins& s : faults.shorts) join(s.pinA, s.pinB);
  return net;
}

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
  // Several drivers on one line (a short, the button): the lower level wins.
  bool driven = buttonPressed_ && net_[kButtonPin] == net;
  int level = driven ? 0 : 1;
  bool pulledUp = false;
  for (const int p : pinsOn_[static_cast<std::size_t>(net)]) {
    if (cut_[static_cast<std::size_t>(p)]) continue;
    const PinDrive drive = chip_.Drive(p);
    if (drive.drives) {
      driven = true;
      level &= drive.level;
    }
    pulledUp |= drive.pulledUp;
  }
  return driven ? level : pulledUp ? 1 : 0;
}

}  // namespace brenmoor::sim
