#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boardtest/chip_pins.h"
#include "sim/chip/cpu12.h"
#include "sim/chip/memory_map.h"

namespace brenmoor::sim {

// The ports of the chip, in the order of Chip::PinOf's table.
enum class Port : std::uint8_t { A, B, C, D, E, F, G, H, J, T, AD };

// What a pin of the chip does to its line.
struct PinDrive {
  bool drives = false;  // an output, or a port E line not given to the bus
  int level = 0;        // its latch, when it drives
  bool pulledUp = false;
};

// What is around the chip's pins: the level on a pin's line as the chip's
// input sees it (0 or 1), given what the chip itself drives (PinDrive).
class Wiring {
 public:
  Wiring() = default;
  Wiring(const Wiring&) = delete;
  Wiring& operator=(const Wiring&) = delete;
  Wiring(Wiring&&) = delete;
  Wiring& operator=(Wiring&&) = delete;
  virtual ~Wiring() = default;
  virtual int LineLevel(int pin) const = 0;
};

// The MC68HC812A4 in single-chip mode on an 8 MHz E clock: the CPU12, 1 KiB
// of RAM at $0800, the 4 KiB EEPROM at $F000, and of the register block at
// $0000 what our firmware and the pod's tests touch, each register with its
// own handler: the ports A to J, T and AD with their direction registers and
// port E's assignment (PEAR), port T's pull-ups (TMSK2 PUPT), COPCTL and
// COPRST with a COP reset when the watchdog runs out, SCI0 with its baud
// timing, its status flags and their clearing sequences, and the EEPROM's
// protection and programming registers (EEPROT, EEPROG). Anything else (another
// register, an interrupt enable, an unknown opcode) stops the model with a
// message naming it, rather than let it guess.
//
// The CPU and the pod's background debug access (DebugRead, DebugWrite) go
// through the same handlers; the debug access leaves the CPU alone and
// starts no flag-clearing sequence. An input reads the level on its pin's
// line, which the Wiring decides; without one, a line that nothing drives
// reads 0, or 1 with its pull-up.
//
// Time is counted in E cycles from power-on; peripherals are brought up to
// date before each instruction.
class Chip : private Bus {
 public:
  static constexpr double kEClockHz = 8e6;
  static constexpr std::uint16_t kRamBase = 0x0800;
  static constexpr std::size_t kRamSize = 1024;
  static constexpr std::uint16_t kRegisterBlockEnd = 0x200;
  static constexpr int kPins = boardtest::kChipPins;  // the package's pins, 1 to kPins

  static constexpr bool ValidPin(int pin) { return boardtest::IsChipPin(pin); }
  // The pin of a port's line; 0 where the line is not bonded out or not
  // used on the test board.
  static int PinOf(Port port, int bit);

  // A byte the board sent on TxD0: its value and the E cycle its stop bit ended.
  struct SentByte {
    std::uint8_t value;
    std::uint64_t endCycle;
    bool operator==(const SentByte&) const = default;
  };
  // Port A after a change: the lines driven (DDRA) and the levels on those
  // lines' pins, as the LEDs on them show.
  struct PortChange {
    std::uint64_t cycle;
    std::uint8_t driven;
    std::uint8_t levels;
    bool operator==(const PortChange&) const = default;
  };

  // Powers the chip up on `eeprom` and runs its reset sequence. RAM starts
  // as zeros (the opcode BGND, which stops the model if it is ever run).
  explicit Chip(const EepromImage& eeprom, const Wiring* wiring = nullptr);

  // Power off and on again, on what the EEPROM holds now: time, RAM and what
  // was recorded start afresh, and the CPU runs from its reset vector.
  void PowerUp();
  // The reset pin: registers to their reset values, the CPU from its reset
  // vector, halted if it was. RAM and the EEPROM keep their contents.
  void Reset();
  // Background mode: the CPU stops until the next PowerUp or Resume.
  void Halt() { halted_ = true; }
  void Resume() { halted_ = false; }
  bool Halted() const { return halted_; }

  // Runs until E cycle `cycle`, or until the model stops; nothing while halted.
  void RunUntil(std::uint64_t cycle);
  void RunUntilSeconds(double seconds) { RunUntil(CyclesAt(seconds)); }
  std::uint64_t Cycles() const { return cycles_; }
  double Seconds() const { return SecondsAt(cycles_); }
  static std::uint64_t CyclesAt(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * kEClockHz));
  }
  static double SecondsAt(std::uint64_t cycle) { return static_cast<double>(cycle) / kEClockHz; }

  // Why the model stopped (an opcode, a register or an access outside it), if it did.
  const std::optional<std::string>& Stopped() const { return stopped_; }

  // The pod's background debug access: a byte of memory read or written as
  // the CPU would, but without its side effects on flags, and at no time.
  // What the model does not know stops it, and throws ModelStop.
  std::uint8_t DebugRead(std::uint16_t address);
  void DebugWrite(std::uint16_t address, std::uint8_t value);

  // What a pin does to its line now.
  PinDrive Drive(int pin) const;

  // A host on RxD0: `bytes` at `baud`, back to back, from now (or after what
  // it is still sending). A character is received when its stop bit ends; a
  // speed that SCI0's does not match within 3% stops the model.
  void SendToSci0(std::string_view bytes, int baud = 9600);
  // Whether the host is still sending.
  bool Sci0Receiving() const { return !rxQueue_.empty(); }
  const std::vector<SentByte>& Sci0Sent() const { return sent_; }
  // What the board sent, as text.
  std::string Sci0Text() const;

  const std::vector<PortChange>& PortAChanges() const { return portA_; }
  int CopResets() const { return copResets_; }
  // A byte of RAM, for inspection.
  std::uint8_t Ram(std::uint16_t address) const;
  const EepromImage& Eeprom() const { return eeprom_; }
  // A cell of the EEPROM whose `bit` reads 1 whatever is programmed: a
  // bit that will not program. Holds from now on, erases and all.
  void StickEepromBit(std::uint16_t address, int bit);
  const Cpu12::Registers& Registers() const { return cpu_.Regs(); }

 private:
  enum class Access : std::uint8_t { Cpu, Debug };
  struct Register;
  struct HostByte {
    std::uint8_t value;
    int baud;
    std::uint64_t endCycle;
  };

  static const std::array<Register, kRegisterBlockEnd>& RegisterMap();

  std::uint8_t Read(std::uint16_t address) override { return ReadBy(address, Access::Cpu); }
  void Write(std::uint16_t address, std::uint8_t value) override { WriteBy(address, value, Access::Cpu); }
  std::uint8_t ReadBy(std::uint16_t address, Access access);
  void WriteBy(std::uint16_t address, std::uint8_t value, Access access);
  [[noreturn]] void Unmodelled(const std::string& what, Access access) const;

  // Register handlers.
  std::uint8_t ReadStored(std::uint16_t address, Access access);
  void WriteStored(std::uint16_t address, std::uint8_t value, Access access);
  std::uint8_t ReadPortData(std::uint16_t address, Access access);
  void WritePortControl(std::uint16_t address, std::uint8_t value, Access access);
  void WriteIgnored(std::uint16_t address, std::uint8_t value, Access access);
  std::uint8_t ReadZero(std::uint16_t address, Access access);
  void WriteTmsk2(std::uint16_t address, std::uint8_t value, Access access);
  void WriteCopctl(std::uint16_t address, std::uint8_t value, Access access);
  void WriteCoprst(std::uint16_t address, std::uint8_t value, Access access);
  void WriteSciBaudHigh(std::uint16_t address, std::uint8_t value, Access access);
  void WriteSciBaudLow(std::uint16_t address, std::uint8_t value, Access access);
  void WriteSciControl1(std::uint16_t address, std::uint8_t value, Access access);
  void WriteSciControl2(std::uint16_t address, std::uint8_t value, Access access);
  std::uint8_t ReadSciStatus1(std::uint16_t address, Access access);
  std::uint8_t ReadSciData(std::uint16_t address, Access access);
  void WriteSciData(std::uint16_t address, std::uint8_t value, Access access);
  void WriteEeprog(std::uint16_t address, std::uint8_t value, Access access);
  void WriteEeprom(std::uint16_t address, std::uint8_t value, Access access);

  void ResetRegisters();
  void NotePortA();
  void UpdatePeripherals();
  void UpdateCop();
  void CopReset();
  void UpdateTransmitter();
  void UpdateReceiver();
  std::uint64_t BitCycles() const;
  int LineLevel(int pin) const;
  bool EepromBlockProtected(std::uint16_t address) const;

  const Wiring* wiring_;
  EepromImage eeprom_;
  EepromImage stuckBits_{};  // of each cell, the bits that stay 1
  std::array<std::uint8_t, kRamSize> ram_{};
  std::array<std::uint8_t, kRegisterBlockEnd> stored_{};  // registers that only hold what is written
  Cpu12 cpu_{*this};
  std::uint64_t cycles_ = 0;
  std::uint16_t instructionAt_ = 0;
  std::optional<std::string> stopped_;
  bool halted_ = false;
  std::vector<PortChange> portA_;

  // COP watchdog.
  bool copctlWritten_ = false;  // its rate is written once after reset
  std::uint64_t copStart_ = 0;  // when the watchdog's count last started
  bool copArmed_ = false;       // $55 written to COPRST, $AA awaited
  int copResets_ = 0;

  // SCI0.
  std::uint16_t sbr_ = 0;
  std::uint8_t sr1_ = 0;
  std::uint8_t drl_ = 0;
  std::uint8_t sr1Seen_ = 0;  // flags set when SC0SR1 was last read: the first half of a clearing sequence
  std::optional<std::uint8_t> tdr_;
  std::uint64_t tdrWritten_ = 0;
  std::optional<std::uint8_t> shifting_;  // nothing: idle, or the preamble
  std::uint64_t shifterFree_ = 0;
  std::deque<HostByte> rxQueue_;
  std::vector<SentByte> sent_;

  // The EEPROM's programming latch: the address and byte written while EELAT is set.
  std::optional<std::pair<std::uint16_t, std::uint8_t>> eepromLatch_;
};

}  // namespace brenmoor::sim
