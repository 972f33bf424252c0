#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chip/cpu12.h"
#include "sim/chip/memory_map.h"

namespace brenmoor::sim {

// The MC68HC812A4 in single-chip mode, running from its EEPROM on an 8 MHz E
// clock: the CPU12, 1 KiB of RAM at $0800, the 4 KiB EEPROM at $F000, and of
// the register block at $0000 what our firmware touches: port A and DDRA,
// port T with DDRT and its pull-ups (TMSK2 PUPT), COPCTL and COPRST with a
// COP reset when the watchdog runs out, and SCI0 with its baud timing, its
// status flags and their clearing sequences. Anything else (another register,
// an interrupt enable, a write to the EEPROM, an unknown opcode) stops the
// model with a message, rather than let it guess.
//
// Time is counted in E cycles from power-on; peripherals are brought up to
// date before each instruction. A line nothing drives reads 0.
class Chip : private Bus {
 public:
  static constexpr double kEClockHz = 8e6;
  static constexpr std::uint16_t kRamBase = 0x0800;
  static constexpr std::size_t kRamSize = 1024;

  // A byte the board sent on TxD0: its value and the E cycle its stop bit ended.
  struct SentByte {
    std::uint8_t value;
    std::uint64_t endCycle;
    bool operator==(const SentByte&) const = default;
  };
  // Port A after a change: the lines driven (DDRA) and their levels there.
  struct PortChange {
    std::uint64_t cycle;
    std::uint8_t driven;
    std::uint8_t levels;
    bool operator==(const PortChange&) const = default;
  };

  // Powers the chip up on `eeprom` and runs its reset sequence. RAM starts
  // as zeros (the opcode BGND, which stops the model if it is ever run).
  explicit Chip(const EepromImage& eeprom);
  // The same from an image of at most kEepromSize bytes (the rest erased, $FF).
  explicit Chip(const std::vector<std::uint8_t>& eeprom);

  // Runs until E cycle `cycle`, or until the model stops.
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
  // The button on port T line 0: pressed pulls the line low.
  void PressButton(bool pressed) { buttonPressed_ = pressed; }
  int CopResets() const { return copResets_; }
  // A byte of RAM, for inspection.
  std::uint8_t Ram(std::uint16_t address) const;
  const Cpu12::Registers& Registers() const { return cpu_.Regs(); }

 private:
  struct HostByte {
    std::uint8_t value;
    int baud;
    std::uint64_t endCycle;
  };

  std::uint8_t Read(std::uint16_t address) override;
  void Write(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t ReadRegister(std::uint16_t address);
  void WriteRegister(std::uint16_t address, std::uint8_t value);
  [[noreturn]] void Unmodelled(const std::string& what) const;

  void Reset(std::uint16_t vector);
  void ResetRegisters();
  void UpdatePeripherals();
  void UpdateCop();
  void CopReset();
  void UpdateTransmitter();
  void UpdateReceiver();
  std::uint64_t BitCycles() const;
  void WriteCopctl(std::uint8_t value);
  void WriteSciControl2(std::uint8_t value);
  void WriteSciData(std::uint8_t value);
  std::uint8_t ReadSciData();
  void NotePortA();
  std::uint8_t PortTLevels() const;

  EepromImage eeprom_;
  std::array<std::uint8_t, kRamSize> ram_{};
  Cpu12 cpu_{*this};
  std::uint64_t cycles_ = 0;
  std::uint16_t instructionAt_ = 0;
  std::optional<std::string> stopped_;

  // Ports.
  std::uint8_t portALatch_ = 0;
  std::uint8_t ddra_ = 0;
  std::vector<PortChange> portA_;
  std::uint8_t portTLatch_ = 0;
  std::uint8_t ddrt_ = 0;
  std::uint8_t tmsk2_ = 0;
  bool buttonPressed_ = false;

  // COP watchdog.
  std::uint8_t copctl_ = 0;
  bool copctlWritten_ = false;  // its rate is written once after reset
  std::uint64_t copStart_ = 0;  // when the watchdog's count last started
  bool copArmed_ = false;       // $55 written to COPRST, $AA awaited
  int copResets_ = 0;

  // SCI0.
  std::uint16_t sbr_ = 0;
  std::uint8_t bdh_ = 0;
  std::uint8_t cr1_ = 0;
  std::uint8_t cr2_ = 0;
  std::uint8_t sr1_ = 0;
  std::uint8_t drl_ = 0;
  std::uint8_t sr1Seen_ = 0;  // flags set when SC0SR1 was last read: the first half of a clearing sequence
  std::optional<std::uint8_t> tdr_;
  std::uint64_t tdrWritten_ = 0;
  std::optional<std::uint8_t> shifting_;  // nothing: idle, or the preamble
  std::uint64_t shifterFree_ = 0;
  std::deque<HostByte> rxQueue_;
  std::vector<SentByte> sent_;
};

}  // namespace brenmoor::sim
