#include "sim/chip/chip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brenmoor::sim {
namespace {

// Register addresses (block at $0000).
constexpr std::uint16_t kPorta = 0x00, kDdra = 0x02, kCopctl = 0x16, kCoprst = 0x17, kTmsk2 = 0x8D, kPortt = 0xAE,
                        kDdrt = 0xAF, kSc0bdh = 0xC0, kSc0bdl = 0xC1, kSc0cr1 = 0xC2, kSc0cr2 = 0xC3, kSc0sr1 = 0xC4,
                        kSc0drl = 0xC7;
constexpr std::uint16_t kRegisterBlockEnd = 0x200;

// SC0SR1.
constexpr std::uint8_t kTdre = 0x80, kTc = 0x40, kRdrf = 0x20, kOr = 0x08;
constexpr std::uint8_t kReceiveFlags = 0x3F;  // RDRF IDLE OR NF FE PF: cleared by SR1 then DRL read
// SC0CR2.
constexpr std::uint8_t kTe = 0x08, kRe = 0x04;
constexpr std::uint8_t kTmsk2Toi = 0x80, kTmsk2Pupt = 0x20;

constexpr int kBitsPerCharacter = 10;  // start, 8 data, stop
constexpr std::uint64_t kCopTimeouts[8] = {0, 1U << 13, 1U << 15, 1U << 17, 1U << 19, 1U << 21, 1U << 22, 1U << 23};

constexpr std::uint16_t kResetVector = 0xFFFE;
constexpr std::uint16_t kCopVector = 0xFFFA;

std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "$%0*X", digits, value);
  return text;
}

EepromImage ImageOf(const std::vector<std::uint8_t>& bytes) {
  EepromImage image;
  image.fill(0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
  return image;
}

}  // namespace

Chip::Chip(const EepromImage& eeprom) : eeprom_(eeprom) {
  try {
    Reset(kResetVector);
  } catch (const ModelStop& stop) {
    stopped_ = stop.what();
  }
}

Chip::Chip(const std::vector<std::uint8_t>& eeprom) : Chip(ImageOf(eeprom)) {}

void Chip::RunUntil(std::uint64_t cycle) {
  try {
    while (!stopped_ && cycles_ < cycle) {
      UpdatePeripherals();
      instructionAt_ = cpu_.Regs().pc;
      cycles_ += static_cast<std::uint64_t>(cpu_.Step());
    }
    if (!stopped_) UpdatePeripherals();
  } catch (const ModelStop& stop) {
    stopped_ = stop.what();
  }
}

void Chip::SendToSci0(std::string_view bytes, int baud) {
  std::uint64_t start = rxQueue_.empty() ? cycles_ : std::max(cycles_, rxQueue_.back().endCycle);
  const auto length = static_cast<std::uint64_t>(std::llround(kBitsPerCharacter * kEClockHz / baud));
  for (const char c : bytes) {
    start += length;
    rxQueue_.push_back({static_cast<std::uint8_t>(c), baud, start});
  }
}

std::string Chip::Sci0Text() const {
  std::string text;
  for (const SentByte& b : sent_) text += static_cast<char>(b.value);
  return text;
}

std::uint8_t Chip::Ram(std::uint16_t address) const { return ram_.at(static_cast<std::size_t>(address - kRamBase)); }

// ---- memory map ----

std::uint8_t Chip::Read(std::uint16_t address) {
  if (address < kRegisterBlockEnd) return ReadRegister(address);
  if (address >= kRamBase && address < kRamBase + kRamSize) return ram_[address - kRamBase];
  if (address >= kEepromBase) return eeprom_[address - kEepromBase];
  Unmodelled("read of " + Hex(address, 4) + ", where nothing is in single-chip mode");
}

void Chip::Write(std::uint16_t address, std::uint8_t value) {
  if (address < kRegisterBlockEnd) return WriteRegister(address, value);
  if (address >= kRamBase && address < kRamBase + kRamSize) {
    ram_[address - kRamBase] = value;
    return;
  }
  if (address >= kEepromBase) Unmodelled("write to the EEPROM at " + Hex(address, 4) + " (not modelled)");
  Unmodelled("write to " + Hex(address, 4) + ", where nothing is in single-chip mode");
}

void Chip::Unmodelled(const std::string& what) const {
  throw ModelStop(what + ", by the instruction at " + Hex(instructionAt_, 4));
}

std::uint8_t Chip::ReadRegister(std::uint16_t address) {
  switch (address) {
    case kPorta:
      return static_cast<std::uint8_t>(portALatch_ & ddra_);  // inputs: nothing drives them
    case kDdra:
      return ddra_;
    case kCopctl:
      return copctl_;
    case kCoprst:
      return 0;
    case kTmsk2:
      return tmsk2_;
    case kPortt:
      return PortTLevels();
    case kDdrt:
      return ddrt_;
    case kSc0bdh:
      return bdh_;
    case kSc0bdl:
      return static_cast<std::uint8_t>(sbr_ & 0xFF);
    case kSc0cr1:
      return cr1_;
    case kSc0cr2:
      return cr2_;
    case kSc0sr1:
      sr1Seen_ = sr1_;
      return sr1_;
    case kSc0drl:
      return ReadSciData();
    default:
      Unmodelled("read of register " + Hex(address, 2) + " (not modelled)");
  }
}

void Chip::WriteRegister(std::uint16_t address, std::uint8_t value) {
  switch (address) {
    case kPorta:
      portALatch_ = value;
      NotePortA();
      return;
    case kDdra:
      ddra_ = value;
      NotePortA();
      return;
    case kCopctl:
      WriteCopctl(value);
      return;
    case kCoprst:
      if (value == 0x55) {
        copArmed_ = true;
      } else if (value == 0xAA) {
        if (copArmed_) copStart_ = cycles_;
        copArmed_ = false;
      } else {
        CopReset();  // any other value
      }
      return;
    case kTmsk2:
      if (value & kTmsk2Toi) Unmodelled("the timer overflow interrupt (TMSK2 " + Hex(value, 2) + ")");
      tmsk2_ = value;
      return;
    case kPortt:
      portTLatch_ = value;
      return;
    case kDdrt:
      ddrt_ = value;
      return;
    case kSc0bdh:
      if (value & 0xE0) Unmodelled("SCI0 test bits (SC0BDH " + Hex(value, 2) + ")");
      bdh_ = value;
      sbr_ = static_cast<std::uint16_t>(((value & 0x1F) << 8) | (sbr_ & 0xFF));
      return;
    case kSc0bdl:
      sbr_ = static_cast<std::uint16_t>((sbr_ & 0x1F00) | value);
      return;
    case kSc0cr1:
      if (value != 0) Unmodelled("SCI0 frame options (SC0CR1 " + Hex(value, 2) + ")");
      cr1_ = value;
      return;
    case kSc0cr2:
      WriteSciControl2(value);
      return;
    case kSc0drl:
      WriteSciData(value);
      return;
    default:
      Unmodelled("write of " + Hex(value, 2) + " to register " + Hex(address, 2) + " (not modelled)");
  }
}

// ---- reset and the COP ----

void Chip::Reset(std::uint16_t vector) {
  ResetRegisters();
  copStart_ = cycles_;
  instructionAt_ = vector;
  cpu_.Reset(vector);
}

void Chip::ResetRegisters() {
  portALatch_ = 0;
  ddra_ = 0;
  NotePortA();
  portTLatch_ = 0;
  ddrt_ = 0;
  tmsk2_ = 0;
  copctl_ = 0x01;  // the COP on, at its fastest rate: 2^13 E cycles
  copctlWritten_ = false;
  copArmed_ = false;
  bdh_ = 0;
  sbr_ = 4;
  cr1_ = 0;
  cr2_ = 0;
  sr1_ = kTdre | kTc;
  sr1Seen_ = 0;
  tdr_.reset();
  shifting_.reset();
  shifterFree_ = cycles_;
}

void Chip::WriteCopctl(std::uint8_t value) {
  if (value & 0xF8) Unmodelled("the clock monitor and COP test bits (COPCTL " + Hex(value, 2) + ")");
  if (copctlWritten_) return;  // the rate is written once after reset
  copctlWritten_ = true;
  copctl_ = value;
}

void Chip::UpdateCop() {
  const std::uint64_t timeout = kCopTimeouts[copctl_ & 7];
  if (timeout != 0 && cycles_ - copStart_ >= timeout) CopReset();
}

void Chip::CopReset() {
  ++copResets_;
  Reset(kCopVector);
}

void Chip::UpdatePeripherals() {
  UpdateCop();
  UpdateTransmitter();
  UpdateReceiver();
}

// ---- ports ----

void Chip::NotePortA() {
  const PortChange now{cycles_, ddra_, static_cast<std::uint8_t>(portALatch_ & ddra_)};
  const PortChange last = portA_.empty() ? PortChange{0, 0, 0} : portA_.back();
  if (now.driven != last.driven || now.levels != last.levels) portA_.push_back(now);
}

std::uint8_t Chip::PortTLevels() const {
  std::uint8_t inputs = (tmsk2_ & kTmsk2Pupt) ? 0xFF : 0x00;  // pulled up, or nothing drives them
  if (buttonPressed_) inputs = static_cast<std::uint8_t>(inputs & ~0x01);
  return static_cast<std::uint8_t>((portTLatch_ & ddrt_) | (inputs & ~ddrt_));
}

// ---- SCI0 ----

std::uint64_t Chip::BitCycles() const { return 16ULL * sbr_; }

void Chip::WriteSciControl2(std::uint8_t value) {
  if (value & ~(kTe | kRe)) Unmodelled("SCI0 interrupts, wake-up or break (SC0CR2 " + Hex(value, 2) + ")");
  if ((value & kTe) && !(cr2_ & kTe)) {
    // Turning the transmitter on sends a preamble: one idle character.
    shifterFree_ = std::max(shifterFree_, cycles_) + kBitsPerCharacter * BitCycles();
  }
  cr2_ = value;
}

void Chip::WriteSciData(std::uint8_t value) {
  if (!(sr1Seen_ & kTdre))
    Unmodelled("SC0DRL written without SC0SR1 read with TDRE set before it (the flag's clearing sequence)");
  sr1_ = static_cast<std::uint8_t>(sr1_ & ~(kTdre | (sr1Seen_ & kTc)));
  sr1Seen_ = static_cast<std::uint8_t>(sr1Seen_ & ~(kTdre | kTc));
  tdr_ = value;
  tdrWritten_ = cycles_;
}

std::uint8_t Chip::ReadSciData() {
  sr1_ = static_cast<std::uint8_t>(sr1_ & ~(sr1Seen_ & kReceiveFlags));
  sr1Seen_ = static_cast<std::uint8_t>(sr1Seen_ & ~kReceiveFlags);
  return drl_;
}

void Chip::UpdateTransmitter() {
  for (;;) {
    if (shifting_ && shifterFree_ <= cycles_) {
      sent_.push_back({*shifting_, shifterFree_});
      shifting_.reset();
    }
    if (tdr_ && (cr2_ & kTe) && sbr_ != 0 && shifterFree_ <= cycles_) {
      const std::uint64_t start = std::max(tdrWritten_, shifterFree_);
      shifting_ = *tdr_;
      tdr_.reset();
      shifterFree_ = start + kBitsPerCharacter * BitCycles();
      sr1_ = static_cast<std::uint8_t>((sr1_ | kTdre) & ~kTc);
      continue;
    }
    break;
  }
  if (!tdr_ && !shifting_ && shifterFree_ <= cycles_) sr1_ |= kTc;
}

void Chip::UpdateReceiver() {
  while (!rxQueue_.empty() && rxQueue_.front().endCycle <= cycles_) {
    const HostByte byte = rxQueue_.front();
    rxQueue_.pop_front();
    if (!(cr2_ & kRe) || sbr_ == 0) continue;  // the receiver is off: the byte is lost
    const double sciBaud = kEClockHz / static_cast<double>(BitCycles());
    if (std::fabs(byte.baud - sciBaud) > 0.03 * sciBaud)
      Unmodelled("a byte at " + std::to_string(byte.baud) + " baud reached SCI0 set for " +
                 std::to_string(std::lround(sciBaud)) + " baud (framing errors are not modelled)");
    if (sr1_ & kRdrf) {
      sr1_ |= kOr;  // overrun: the new byte is lost
    } else {
      drl_ = byte.value;
      sr1_ |= kRdrf;
    }
  }
}

}  // namespace brenmoor::sim
