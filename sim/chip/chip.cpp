/*
 * Emulates the microcontroller instruction by instruction, stepping the CPU and keeping its timers
 * and serial port level with one count of E cycles. Each memory access goes through ReadBy or
 * WriteBy, which choose a register handler, RAM or EEPROM by address; stored_ holds plain register
 * values that the handlers and the pin logic share. RunUntil alternates UpdatePeripherals with one
 * CPU step, so the watchdog, transmitter and receiver act between instructions. Whatever lies
 * outside the model throws ModelStop, which is kept as text in stopped_ and ends running until
 * PowerUp clears it.
 */
#include "sim/chip/chip.h"

#include <algorithm>
#include <cmath>

#include "link/line_settings.h"
#include "sim/chip/hex.h"

namespace brenmoor::sim {
namespace {

// Register addresses (block at $0000); the EEPROM's are in memory_map.h.
constexpr std::uint16_t kPorte = 0x08, kPear = 0x0A, kCopctl = 0x16, kTmsk2 = 0x8D, kDdrt = 0xAF, kSc0bdh = 0xC0,
                        kSc0bdl = 0xC1, kSc0cr1 = 0xC2, kSc0cr2 = 0xC3, kSc0sr1 = 0xC4, kSc0drl = 0xC7;

// One port: data register, direction register (none for the input-only
// port AD) and the pin of each line.
struct PortPins {
  Port port;
  std::uint16_t data;
  std::optional<std::uint16_t> direction;
  std::array<int, 8> pins;
};

// The rows must stand in the order of the Port enum, since PinOf uses the enum value as the index
// and kPortA takes row 0.
constexpr std::array<PortPins, 11> kPorts = {{
    {Port::A, 0x00, 0x02, {52, 53, 54, 55, 56, 57, 58, 59}},
    {Port::B, 0x01, 0x03, {60, 61, 62, 63, 64, 65, 66, 67}},
    {Port::C, 0x04, 0x06, {20, 21, 22, 23, 24, 25, 26, 27}},
    {Port::D, 0x05, 0x07, {28, 29, 30, 31, 32, 33, 34, 35}},
    {Port::E, kPorte, 0x09, {0, 0, 0, 39, 0, 0, 0, 0}},  // only line 3 is used on the board
    {Port::F, 0x30, 0x32, {11, 12, 13, 16, 17, 18, 74, 0}},
    {Port::G, 0x31, 0x33, {68, 69, 70, 71, 72, 73, 0, 0}},
    {Port::H, 0x24, 0x25, {87, 88, 89, 90, 91, 92, 93, 94}},
    {Port::J, 0x28, 0x29, {105, 106, 107, 108, 109, 110, 111, 112}},
    {Port::T, 0xAE, kDdrt, {3, 4, 5, 6, 7, 8, 9, 10}},
    {Port::AD, 0x6F, std::nullopt, {75, 76, 77, 78, 81, 82, 83, 84}},
}};
constexpr const PortPins& kPortA = kPorts[0];

const PortPins* PortWithData(std::uint16_t address) {
  for (const PortPins& port : kPorts) {
    if (port.data == address) return &port;
  }
  return nullptr;
}

// The port and line of each pin; a port of nullptr where no line is.
struct PinLine {
  const PortPins* port = nullptr;
  int bit = 0;
};
// The reverse of kPorts, built once on first use. The table has one entry more than there are pins
// so that a pin number indexes it directly; entry 0 stays empty. Its pointers stay valid because
// kPorts has static storage.
const std::array<PinLine, Chip::kPins + 1>& PinLines() {
  static const auto lines = [] {
    std::array<PinLine, Chip::kPins + 1> table{};
    for (const PortPins& port : kPorts) {
      for (int bit = 0; bit < 8; ++bit) {
        if (const int pin = port.pins[static_cast<std::size_t>(bit)]; pin != 0) {
          table[static_cast<std::size_t>(pin)] = {&port, bit};
        }
      }
    }
    return table;
  }();
  return lines;
}

bool Bit(std::uint8_t value, int bit) { return ((value >> bit) & 1) != 0; }

// Reset values of the registers that hold what is written.
constexpr std::uint8_t kPearReset = 0x2C;    // a set bit gives port E's line to the bus
constexpr std::uint8_t kEeprotReset = 0xFF;  // every block protected
constexpr std::uint8_t kEeprogReset = 0x80;  // BULKP: no bulk erase
constexpr std::uint8_t kCopctlReset = 0x01;  // the COP on, at its fastest rate: 2^13 E cycles
constexpr std::uint16_t kSbrReset = 4;

// SC0SR1.
constexpr std::uint8_t kTdre = 0x80, kTc = 0x40, kRdrf = 0x20, kOr = 0x08;
constexpr std::uint8_t kReceiveFlags = 0x3F;  // RDRF IDLE OR NF FE PF: cleared by SR1 then DRL read
// SC0CR2.
constexpr std::uint8_t kTe = 0x08, kRe = 0x04;
constexpr std::uint8_t kTmsk2Toi = 0x80, kTmsk2Pupt = 0x20;
constexpr std::uint16_t kEepromRow = 32;

using link::kBitsPerCharacter;  // SC0CR1 0: 8 data bits, one stop bit
// E cycles until the watchdog runs out, by the low three bits of COPCTL; 0 means it is off. At 8
// MHz, entry 1 is 8192 cycles, about 1.02 ms, and entry 7 is 8388608 cycles, about 1.05 s.
constexpr std::uint64_t kCopTimeouts[8] = {0, 1U << 13, 1U << 15, 1U << 17, 1U << 19, 1U << 21, 1U << 22, 1U << 23};

constexpr std::uint16_t kResetVector = 0xFFFE;
constexpr std::uint16_t kCopVector = 0xFFFA;

// The names of the register block, for the messages about the registers
// the model does not know.
constexpr std::pair<std::uint16_t, const char*> kNames[] = {
    {0x00, "PORTA"},   {0x01, "PORTB"},   {0x02, "DDRA"},    {0x03, "DDRB"},    {0x04, "PORTC"},   {0x05, "PORTD"},
    {0x06, "DDRC"},    {0x07, "DDRD"},    {0x08, "PORTE"},   {0x09, "DDRE"},    {0x0A, "PEAR"},    {0x0B, "MODE"},
    {0x0C, "PUCR"},    {0x0D, "RDRIV"},   {0x10, "INITRM"},  {0x11, "INITRG"},  {0x12, "INITEE"},  {0x13, "MISC"},
    {0x14, "RTICTL"},  {0x15, "RTIFLG"},  {0x16, "COPCTL"},  {0x17, "COPRST"},  {0x1E, "INTCR"},   {0x1F, "HPRIO"},
    {0x20, "KWIED"},   {0x21, "KWIFD"},   {0x24, "PORTH"},   {0x25, "DDRH"},    {0x26, "KWIEH"},   {0x27, "KWIFH"},
    {0x28, "PORTJ"},   {0x29, "DDRJ"},    {0x2A, "KWIEJ"},   {0x2B, "KWIFJ"},   {0x2C, "KPOLJ"},   {0x2D, "PUPSJ"},
    {0x2E, "PULEJ"},   {0x30, "PORTF"},   {0x31, "PORTG"},   {0x32, "DDRF"},    {0x33, "DDRG"},    {0x34, "DPAGE"},
    {0x35, "PPAGE"},   {0x36, "EPAGE"},   {0x37, "WINDEF"},  {0x38, "MXAR"},    {0x3C, "CSCTL0"},  {0x3D, "CSCTL1"},
    {0x3E, "CSSTR0"},  {0x3F, "CSSTR1"},  {0x40, "LDV"},     {0x42, "RDV"},     {0x60, "ATDCTL0"}, {0x61, "ATDCTL1"},
    {0x62, "ATDCTL2"}, {0x63, "ATDCTL3"}, {0x64, "ATDCTL4"}, {0x65, "ATDCTL5"}, {0x66, "ATDSTAT"}, {0x6F, "PORTAD"},
    {0x80, "TIOS"},    {0x81, "CFORC"},   {0x82, "OC7M"},    {0x83, "OC7D"},    {0x84, "TCNT"},    {0x86, "TSCR"},
    {0x87, "TQCR"},    {0x88, "TCTL1"},   {0x89, "TCTL2"},   {0x8A, "TCTL3"},   {0x8B, "TCTL4"},   {0x8C, "TMSK1"},
    {0x8D, "TMSK2"},   {0x8E, "TFLG1"},   {0x8F, "TFLG2"},   {0xA0, "PACTL"},   {0xA1, "PAFLG"},   {0xA2, "PACNT"},
    {0xAE, "PORTT"},   {0xAF, "DDRT"},    {0xC0, "SC0BDH"},  {0xC1, "SC0BDL"},  {0xC2, "SC0CR1"},  {0xC3, "SC0CR2"},
    {0xC4, "SC0SR1"},  {0xC5, "SC0SR2"},  {0xC6, "SC0DRH"},  {0xC7, "SC0DRL"},  {0xC8, "SC1BDH"},  {0xC9, "SC1BDL"},
    {0xCA, "SC1CR1"},  {0xCB, "SC1CR2"},  {0xCC, "SC1SR1"},  {0xCD, "SC1SR2"},  {0xCE, "SC1DRH"},  {0xCF, "SC1DRL"},
    {0xD0, "SP0CR1"},  {0xD1, "SP0CR2"},  {0xD2, "SP0BR"},   {0xD3, "SP0SR"},   {0xD5, "SP0DR"},   {0xD6, "PORTS"},
    {0xD7, "DDRS"},    {0xF0, "EEMCR"},   {0xF1, "EEPROT"},  {0xF2, "EETST"},   {0xF3, "EEPROG"},
};

// Used only for the text of a stop message, so a linear search will do; an address without a name
// gives just its number.
std::string RegisterName(std::uint16_t address) {
  for (const auto& [at, name] : kNames) {
    if (at == address) return DollarHex(address, 2) + " " + name;
  }
  return DollarHex(address, 2);
}

}  // namespace

// A register's handlers; none where the model does not know it.
struct Chip::Register {
  std::uint8_t (Chip::*read)(std::uint16_t, Access) = nullptr;
  void (Chip::*write)(std::uint16_t, std::uint8_t, Access) = nullptr;
};

// One entry for each address of the block, filled once. Entries left at nullptr are what ReadBy
// and WriteBy turn into a stop, so a register becomes known to the model by getting its handlers
// here.
const std::array<Chip::Register, Chip::kRegisterBlockEnd>& Chip::RegisterMap() {
  static const auto map = [] {
    std::array<Register, kRegisterBlockEnd> m{};
    for (const PortPins& port : kPorts) {
      // A port without a direction register is input only: writing its data register is accepted
      // and has no effect.
      m[port.data] = {&Chip::ReadPortData, port.direction ? &Chip::WritePortControl : &Chip::WriteIgnored};
      if (port.direction) m[*port.direction] = {&Chip::ReadStored, &Chip::WritePortControl};
    }
    m[kPear] = {&Chip::ReadStored, &Chip::WritePortControl};
    m[kTmsk2] = {&Chip::ReadStored, &Chip::WriteTmsk2};
    m[kCopctl] = {&Chip::ReadStored, &Chip::WriteCopctl};
    m[kCopctl + 1] = {&Chip::ReadZero, &Chip::WriteCoprst};  // COPRST
    m[kSc0bdh] = {&Chip::ReadStored, &Chip::WriteSciBaudHigh};
    m[kSc0bdl] = {&Chip::ReadStored, &Chip::WriteSciBaudLow};
    m[kSc0cr1] = {&Chip::ReadStored, &Chip::WriteSciControl1};
    m[kSc0cr2] = {&Chip::ReadStored, &Chip::WriteSciControl2};
    // The status register has no write handler, so a write to it stops the model.
    m[kSc0sr1] = {&Chip::ReadSciStatus1, nullptr};
    m[kSc0drl] = {&Chip::ReadSciData, &Chip::WriteSciData};
    m[kEeprot] = {&Chip::ReadStored, &Chip::WriteStored};
    m[kEeprog] = {&Chip::ReadStored, &Chip::WriteEeprog};
    return m;
  }();
  return map;
}

int Chip::PinOf(Port port, int bit) {
  return kPorts[static_cast<std::size_t>(port)].pins[static_cast<std::size_t>(bit)];
}

// The image is copied, while the wiring is only pointed to and must outlive the chip. PowerUp
// catches ModelStop, so a bad start shows in Stopped() and not as an exception from here.
Chip::Chip(const EepromImage& eeprom, const Wiring* wiring) : wiring_(wiring), eeprom_(eeprom) { PowerUp(); }

void Chip::PowerUp() {
  // The time and the records must be cleared before Reset, which takes its start times from
  // cycles_ and may note a change of port A. eeprom_ and stuckBits_ are left alone.
  cycles_ = 0;
  ram_.fill(0);
  portA_.clear();
  sent_.clear();
  rxQueue_.clear();
  copResets_ = 0;
  stopped_.reset();
  halted_ = false;
  try {
    Reset();
  } catch (const ModelStop& stop) {
    stopped_ = stop.what();
  }
}

// Leaves stopped_, halted_, the cycle count and the bytes still queued for the receiver as they
// are, so a stopped model stays stopped after it; only PowerUp clears that.
void Chip::Reset() {
  ResetRegisters();
  copStart_ = cycles_;
  // Set before the CPU is reset, so that a stop during the reset names the vector and not the last
  // instruction run.
  instructionAt_ = kResetVector;
  cpu_.Reset(kResetVector);
}

void Chip::RunUntil(std::uint64_t cycle) {
  if (halted_) return;
  try {
    // An instruction is never cut short, so the run may end a few cycles past the one asked for.
    // cycles_ grows only once Step has returned: what an instruction writes is stamped with the
    // cycle at which it began.
    while (!stopped_ && cycles_ < cycle) {
      UpdatePeripherals();
      instructionAt_ = cpu_.Regs().pc;
      cycles_ += static_cast<std::uint64_t>(cpu_.Step());
    }
    // The last instruction may have carried time past the end of a character or of the watchdog's
    // count; this brings the peripherals up to the final cycle before the caller looks.
    if (!stopped_) UpdatePeripherals();
  } catch (const ModelStop& stop) {
    stopped_ = stop.what();
  }
}

std::uint8_t Chip::DebugRead(std::uint16_t address) {
  try {
    return ReadBy(address, Access::Debug);
  } catch (const ModelStop& stop) {
    // The stop is recorded as well as thrown on, so a caller that swallows the exception still
    // finds the chip stopped.
    stopped_ = stop.what();
    throw;
  }
}

void Chip::DebugWrite(std::uint16_t address, std::uint8_t value) {
  try {
    WriteBy(address, value, Access::Debug);
  } catch (const ModelStop& stop) {
    stopped_ = stop.what();
    throw;
  }
}

void Chip::SendToSci0(std::string_view bytes, int baud) {
  // New bytes follow the last one queued, or start now if the line is idle. Each gets the cycle at
  // which it ends, so endCycle rises along the queue, as UpdateReceiver relies on when it looks
  // only at the front. Ten bits at 9600 baud, for example, take 8333 cycles.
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

// at() throws std::out_of_range for an address outside the RAM; one below its base wraps to a huge
// index and is caught too.
std::uint8_t Chip::Ram(std::uint16_t address) const { return ram_.at(static_cast<std::size_t>(address - kRamBase)); }

// ---- memory map ----

std::uint8_t Chip::ReadBy(std::uint16_t address, Access access) {
  if (address < kRegisterBlockEnd) {
    // The access kind is passed on to the handler, which decides whether a debug access should
    // differ from the CPU's.
    const auto read = RegisterMap()[address].read;
    if (read == nullptr) Unmodelled("read of register " + RegisterName(address) + " (not modelled)", access);
    return (this->*read)(address, access);
  }
  if (address >= kRamBase && address < kRamBase + kRamSize) return ram_[address - kRamBase];
  if (address >= kEepromBase) return eeprom_[address - kEepromBase];
  Unmodelled("read of " + DollarHex(address, 4) + ", where nothing is in single-chip mode", access);
}

void Chip::WriteBy(std::uint16_t address, std::uint8_t value, Access access) {
  if (address < kRegisterBlockEnd) {
    const auto write = RegisterMap()[address].write;
    if (write == nullptr) {
      Unmodelled("write of " + DollarHex(value, 2) + " to register " + RegisterName(address) + " (not modelled)",
                 access);
    }
    return (this->*write)(address, value, access);
  }
  if (address >= kRamBase && address < kRamBase + kRamSize) {
    ram_[address - kRamBase] = value;
    return;
  }
  if (address >= kEepromBase) return WriteEeprom(address, value, access);
  Unmodelled("write to " + DollarHex(address, 4) + ", where nothing is in single-chip mode", access);
}

void Chip::Unmodelled(const std::string& what, Access access) const {
  if (access == Access::Debug) throw ModelStop(what + ", by the pod's debug access");
  throw ModelStop(what + ", by the instruction at " + DollarHex(instructionAt_, 4));
}

// ---- registers that hold what is written, and the ports ----

std::uint8_t Chip::ReadStored(std::uint16_t address, Access) { return stored_[address]; }
void Chip::WriteStored(std::uint16_t address, std::uint8_t value, Access) { stored_[address] = value; }
void Chip::WriteIgnored(std::uint16_t, std::uint8_t, Access) {}
std::uint8_t Chip::ReadZero(std::uint16_t, Access) { return 0; }

// A data register, a direction register or PEAR: what the pins drive may change.
void Chip::WritePortControl(std::uint16_t address, std::uint8_t value, Access) {
  stored_[address] = value;
  // Called for every port, not just port A, because the wiring decides the levels and may let
  // another port's pin affect a line of port A.
  NotePortA();
}

// An output line reads back its latch, an input line the level on its pin.
std::uint8_t Chip::ReadPortData(std::uint16_t address, Access) {
  // Never a null pointer: RegisterMap installs this handler only at the data addresses of kPorts.
  const PortPins& port = *PortWithData(address);
  const std::uint8_t outputs = port.direction ? stored_[*port.direction] : 0;
  unsigned value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const bool level =
        Bit(outputs, bit) ? Bit(stored_[address], bit) : LineLevel(port.pins[static_cast<std::size_t>(bit)]) != 0;
    value |= static_cast<unsigned>(level) << bit;
  }
  return static_cast<std::uint8_t>(value);
}

PinDrive Chip::Drive(int pin) const {
  if (!ValidPin(pin)) return {};
  const PinLine& line = PinLines()[static_cast<std::size_t>(pin)];
  if (line.port == nullptr) return {};
  const PortPins& port = *line.port;
  const bool output = port.direction && Bit(stored_[*port.direction], line.bit) &&
                      !(port.port == Port::E && Bit(stored_[kPear], line.bit));
  if (output) return {true, Bit(stored_[port.data], line.bit) ? 1 : 0, false};
  return {false, 0, port.port == Port::T && (stored_[kTmsk2] & kTmsk2Pupt) != 0};
}

int Chip::LineLevel(int pin) const {
  // With a wiring, its answer is final, for driven lines too: an output may show a level other
  // than its latch.
  if (wiring_ != nullptr) return wiring_->LineLevel(pin);
  const PinDrive drive = Drive(pin);
  return drive.drives ? drive.level : drive.pulledUp ? 1 : 0;
}

void Chip::NotePortA() {
  const std::uint8_t driven = stored_[*kPortA.direction];
  unsigned levels = 0;
  for (int bit = 0; bit < 8; ++bit) {
    // Levels are kept only for driven lines, and the others stay 0, so a change on an input line
    // is not recorded.
    if (Bit(driven, bit)) levels |= static_cast<unsigned>(LineLevel(kPortA.pins[static_cast<std::size_t>(bit)])) << bit;
  }
  const PortChange now{cycles_, driven, static_cast<std::uint8_t>(levels)};
  // An empty record counts as nothing driven, so a reset that leaves all lines as inputs adds no
  // entry at power-up. Later writes that change nothing visible add none either.
  const PortChange last = portA_.empty() ? PortChange{0, 0, 0} : portA_.back();
  if (now.driven != last.driven || now.levels != last.levels) portA_.push_back(now);
}

void Chip::WriteTmsk2(std::uint16_t address, std::uint8_t value, Access access) {
  // Checked before the value is stored, so the refused value never reaches the register.
  if (value & kTmsk2Toi) Unmodelled("the timer overflow interrupt (TMSK2 " + DollarHex(value, 2) + ")", access);
  stored_[address] = value;  // PUPT: port T's pull-ups
  NotePortA();
}

// ---- reset and the COP ----

void Chip::ResetRegisters() {
  // Zero is the reset value of the other stored registers, among them the direction registers, so
  // all ports become inputs. The exceptions follow and must come after the fill.
  stored_.fill(0);
  stored_[kPear] = kPearReset;
  stored_[kEeprot] = kEeprotReset;
  stored_[kEeprog] = kEeprogReset;
  stored_[kCopctl] = kCopctlReset;
  eepromLatch_.reset();
  copctlWritten_ = false;
  copArmed_ = false;
  sbr_ = kSbrReset;
  stored_[kSc0bdl] = static_cast<std::uint8_t>(sbr_);
  // An idle transmitter: TDRE and TC are set, giving $C0, with nothing waiting or being sent.
  sr1_ = kTdre | kTc;
  sr1Seen_ = 0;
  tdr_.reset();
  shifting_.reset();
  shifterFree_ = cycles_;
  // Comes last, so that lines which the reset has just released are recorded as no longer driven.
  NotePortA();
}

void Chip::WriteCopctl(std::uint16_t address, std::uint8_t value, Access access) {
  if (value & 0xF8) Unmodelled("the clock monitor and COP test bits (COPCTL " + DollarHex(value, 2) + ")", access);
  // A later write is dropped silently, by the debug access too. The rate counts from copStart_,
  // not from this write, so a shorter one can run out at once.
  if (copctlWritten_) return;  // the rate is written once after reset
  copctlWritten_ = true;
  stored_[address] = value;
}

void Chip::WriteCoprst(std::uint16_t, std::uint8_t value, Access) {
  // $55 then $AA restarts the count, and other instructions may come between them. $AA without $55
  // before it does nothing.
  if (value == 0x55) {
    copArmed_ = true;
  } else if (value == 0xAA) {
    if (copArmed_) copStart_ = cycles_;
    copArmed_ = false;
  } else {
    CopReset();  // any other value
  }
}

void Chip::UpdateCop() {
  const std::uint64_t timeout = kCopTimeouts[stored_[kCopctl] & 7];
  // Looked at only between instructions, so the reset comes at the first boundary at or after the
  // timeout.
  if (timeout != 0 && cycles_ - copStart_ >= timeout) CopReset();
}

void Chip::CopReset() {
  ++copResets_;
  // As with the reset pin, RAM, EEPROM, time and the records survive; the difference is the vector
  // and the count. COPCTL may be written once again afterwards.
  ResetRegisters();
  copStart_ = cycles_;
  instructionAt_ = kCopVector;
  cpu_.Reset(kCopVector);
}

void Chip::UpdatePeripherals() {
  // The watchdog goes first, so after a COP reset the transmitter and receiver work on registers
  // already reset, with both switched off.
  UpdateCop();
  UpdateTransmitter();
  UpdateReceiver();
}

// ---- SCI0 ----

std::uint64_t Chip::BitCycles() const { return 16ULL * sbr_; }

void Chip::WriteSciBaudHigh(std::uint16_t address, std::uint8_t value, Access access) {
  if (value & 0xE0) Unmodelled("SCI0 test bits (SC0BDH " + DollarHex(value, 2) + ")", access);
  stored_[address] = value;
  // The divisor has 13 bits, and each half takes effect as it is written. A character already
  // being sent keeps the end computed when it began.
  sbr_ = static_cast<std::uint16_t>(((value & 0x1F) << 8) | (sbr_ & 0xFF));
}

void Chip::WriteSciBaudLow(std::uint16_t address, std::uint8_t value, Access) {
  stored_[address] = value;
  sbr_ = static_cast<std::uint16_t>((sbr_ & 0x1F00) | value);
}

void Chip::WriteSciControl1(std::uint16_t address, std::uint8_t value, Access access) {
  if (value != 0) Unmodelled("SCI0 frame options (SC0CR1 " + DollarHex(value, 2) + ")", access);
  stored_[address] = value;
}

void Chip::WriteSciControl2(std::uint16_t address, std::uint8_t value, Access access) {
  if (value & ~(kTe | kRe))
    Unmodelled("SCI0 interrupts, wake-up or break (SC0CR2 " + DollarHex(value, 2) + ")", access);
  if ((value & kTe) && !(stored_[address] & kTe)) {
    // Turning the transmitter on sends a preamble: one idle character.
    shifterFree_ = std::max(shifterFree_, cycles_) + kBitsPerCharacter * BitCycles();
  }
  stored_[address] = value;
}

std::uint8_t Chip::ReadSciStatus1(std::uint16_t, Access access) {
  // Only the CPU's read starts a clearing sequence; the pod can look at the flags without
  // disturbing the firmware's.
  if (access == Access::Cpu) sr1Seen_ = sr1_;
  return sr1_;
}

void Chip::WriteSciData(std::uint16_t, std::uint8_t value, Access access) {
  // TDRE is set again only when tdr_ has moved to the shifter, so this rule also keeps the CPU
  // from overwriting a byte still waiting there.
  if (access == Access::Cpu && !(sr1Seen_ & kTdre)) {
    Unmodelled("SC0DRL written without SC0SR1 read with TDRE set before it (the flag's clearing sequence)", access);
  }
  const std::uint8_t seen = access == Access::Cpu ? sr1Seen_ : sr1_;
  // TDRE is cleared at once, but TC only if the status read had seen it set. Both are then
  // forgotten in sr1Seen_, so the next write needs a fresh status read.
  sr1_ = static_cast<std::uint8_t>(sr1_ & ~(kTdre | (seen & kTc)));
  sr1Seen_ = static_cast<std::uint8_t>(sr1Seen_ & ~(kTdre | kTc));
  tdr_ = value;
  tdrWritten_ = cycles_;
}

std::uint8_t Chip::ReadSciData(std::uint16_t, Access access) {
  if (access == Access::Cpu) {
    // Clears just the receive flags that the last status read saw. If it saw $E0 and an overrun
    // then makes the status $E8, this read leaves $C8: RDRF goes and OR stays for the next
    // sequence.
    sr1_ = static_cast<std::uint8_t>(sr1_ & ~(sr1Seen_ & kReceiveFlags));
    sr1Seen_ = static_cast<std::uint8_t>(sr1Seen_ & ~kReceiveFlags);
  }
  return drl_;
}

// Catches up with the time passed: ends the character in the shifter, starts the waiting one, then
// looks again in case that one has ended too. The first step must precede the second, or the
// finished byte would be overwritten before it was recorded.
void Chip::UpdateTransmitter() {
  for (;;) {
    if (shifting_ && shifterFree_ <= cycles_) {
      sent_.push_back({*shifting_, shifterFree_});
      shifting_.reset();
    }
    // During the preamble shifting_ is empty but shifterFree_ lies ahead, which holds the byte
    // back. A divisor of 0 gives no bit time, so nothing starts.
    if (tdr_ && (stored_[kSc0cr2] & kTe) && sbr_ != 0 && shifterFree_ <= cycles_) {
      // Start times do not depend on when this runs. If a character ended at cycle 10000 and the
      // next byte was written at 9000, it starts at 10000 even when the update comes at 10003;
      // written at 12000 to an idle shifter, it starts at 12000.
      const std::uint64_t start = std::max(tdrWritten_, shifterFree_);
      shifting_ = *tdr_;
      tdr_.reset();
      shifterFree_ = start + kBitsPerCharacter * BitCycles();
      sr1_ = static_cast<std::uint8_t>((sr1_ | kTdre) & ~kTc);
      continue;
    }
    break;
  }
  // TC needs both the data register and the shifter empty, and any preamble over.
  if (!tdr_ && !shifting_ && shifterFree_ <= cycles_) sr1_ |= kTc;
}

void Chip::UpdateReceiver() {
  while (!rxQueue_.empty() && rxQueue_.front().endCycle <= cycles_) {
    const HostByte byte = rxQueue_.front();
    rxQueue_.pop_front();
    // Must come before the speed is worked out, which would divide by zero with a divisor of 0.
    if (!(stored_[kSc0cr2] & kRe) || sbr_ == 0) continue;  // the receiver is off: the byte is lost
    const double sciBaud = kEClockHz / static_cast<double>(BitCycles());
    // At a divisor of 52 the rate is about 9615 baud and the tolerance about 288, so 9600 passes
    // and 4800 stops the model.
    if (std::fabs(byte.baud - sciBaud) > 0.03 * sciBaud)
      Unmodelled("a byte at " + std::to_string(byte.baud) + " baud reached SCI0 set for " +
                     std::to_string(std::lround(sciBaud)) + " baud (framing errors are not modelled)",
                 Access::Cpu);
    // RDRF still set means the last byte has not been taken: drl_ keeps it.
    if (sr1_ & kRdrf) {
      sr1_ |= kOr;  // overrun: the new byte is lost
    } else {
      drl_ = byte.value;
      sr1_ |= kRdrf;
    }
  }
}

// ---- the EEPROM and its programming registers ----

// EEPROT's BPROT4 to BPROT0 guard $F000-$F7FF, $F800-$FBFF, $FC00-$FDFF,
// $FE00-$FEFF and $FF00-$FFFF.
bool Chip::EepromBlockProtected(std::uint16_t address) const {
  const unsigned block = address < 0xF800   ? 0x10
                         : address < 0xFC00 ? 0x08
                         : address < 0xFE00 ? 0x04
                         : address < 0xFF00 ? 0x02
                                            : 0x01;
  return (stored_[kEeprot] & block) != 0;
}

// With EELAT set a write to the EEPROM only latches its address and byte;
// without it the array is read-only, and a write is beyond the model.
void Chip::StickEepromBit(std::uint16_t address, int bit) {
  const std::size_t cell = address - kEepromBase;
  stuckBits_.at(cell) = static_cast<std::uint8_t>(stuckBits_.at(cell) | (1U << bit));
  // Applied at once, so the cell shows the bit before anything is programmed; ORing into
  // stuckBits_ lets several bits of one cell be stuck.
  eeprom_[cell] |= stuckBits_[cell];
}

void Chip::WriteEeprom(std::uint16_t address, std::uint8_t value, Access access) {
  if (!(stored_[kEeprog] & kEelat))
    Unmodelled("write to the EEPROM at " + DollarHex(address, 4) + " (not modelled)", access);
  // There is one latch, so a second write replaces the first. Protection is not looked at here but
  // when EEPGM is set.
  eepromLatch_ = {address, value};
}

// EEPGM set with a byte latched programs or erases at once: the model keeps
// no programming time. Programming only clears bits; a protected block keeps
// what it has, and BULKP refuses a bulk erase.
void Chip::WriteEeprog(std::uint16_t address, std::uint8_t value, Access) {
  // Compared with the old value, so it must come before the store. Only EEPGM going from 0 to 1
  // starts anything; writing it again while set does nothing.
  const bool starts = (value & kEepgm) && !(stored_[address] & kEepgm);
  stored_[address] = value;
  // Dropped before the check below, so setting EEPGM while clearing EELAT in the same write
  // programs nothing. Otherwise the latch stays after programming.
  if (!(value & kEelat)) eepromLatch_.reset();
  if (!starts || !eepromLatch_) return;
  const auto [at, byte] = *eepromLatch_;
  if (!(value & kErase)) {
    // ANDing can only turn ones to zeros: $5A over an erased $FF gives $5A, and $F0 over that
    // gives $50. Stuck bits are ORed into the byte first, so with bit 0 stuck, $5A leaves $5B.
    if (!EepromBlockProtected(at)) eeprom_[at - kEepromBase] &= byte | stuckBits_[at - kEepromBase];
    return;
  }
  unsigned first = kEepromBase;
  unsigned count = kEepromSize;
  // BYTE wins over ROW, and with neither the whole array is erased, which is the only case BULKP
  // blocks.
  if (value & kByte) {
    first = at;
    count = 1;
  } else if (value & kRow) {
    // Rounds down to the start of the 32-byte row: a latched $F123 erases $F120 to $F13F.
    first = at & ~(kEepromRow - 1U);
    count = kEepromRow;
  } else if (value & kBulkp) {
    return;
  }
  for (unsigned cell = first; cell < first + count; ++cell) {
    // Checked for each cell, so a bulk erase skips the protected blocks and clears the rest. Stuck
    // bits need no care here, as an erased cell is all ones.
    if (!EepromBlockProtected(static_cast<std::uint16_t>(cell))) eeprom_[cell - kEepromBase] = 0xFF;
  }
}

}  // namespace brenmoor::sim
