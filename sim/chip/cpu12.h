#pragma once

#include <cstdint>
#include <stdexcept>

namespace brenmoor::sim {

// What the CPU reads and writes through: the chip's memory map.
class Bus {
 public:
  Bus() = default;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  Bus(Bus&&) = delete;
  Bus& operator=(Bus&&) = delete;
  virtual ~Bus() = default;
  virtual std::uint8_t Read(std::uint16_t address) = 0;
  virtual void Write(std::uint16_t address, std::uint8_t value) = 0;
};

// The model met something it does not model (an opcode, an addressing
// mode, a register, an access): the run ends there rather than on a guess.
class ModelStop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The CPU12 core of the MC68HC812A4 (the HC12's timing), one instruction at
// a time, with the E-clock cycles each takes. It knows the instructions of
// its table (loads, stores, arithmetic and compares, branches, bit tests,
// moves, loop primitives, transfers, the stack); any other opcode throws
// ModelStop naming the opcode and its address. No interrupts.
class Cpu12 {
 public:
  struct Registers {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t sp = 0;
    std::uint16_t pc = 0;
    std::uint8_t ccr = 0xD0;  // S X H I N Z V C
  };
  // Condition code bits.
  static constexpr std::uint8_t kC = 0x01, kV = 0x02, kZ = 0x04, kN = 0x08, kI = 0x10, kH = 0x20, kX = 0x40, kS = 0x80;

  explicit Cpu12(Bus& bus) : bus_(bus) {}

  // The reset sequence: CCR with S, X and I set, PC from the vector at
  // `vector` ($FFFE for a power-on reset, $FFFA after the COP's).
  void Reset(std::uint16_t vector);

  // Executes the instruction at PC and returns its E-clock cycles.
  // Throws ModelStop for an opcode or an addressing mode outside the model.
  int Step();

  Registers& Regs() { return regs_; }
  const Registers& Regs() const { return regs_; }

  // Memory through the bus, 16-bit values high byte first.
  std::uint8_t Read8(std::uint16_t address) { return bus_.Read(address); }
  std::uint16_t Read16(std::uint16_t address);
  void Write8(std::uint16_t address, std::uint8_t value) { bus_.Write(address, value); }
  void Write16(std::uint16_t address, std::uint16_t value);
  std::uint8_t Fetch8() { return Read8(regs_.pc++); }
  std::uint16_t Fetch16();
  void Push16(std::uint16_t value);
  std::uint16_t Pull16();
  void Push8(std::uint8_t value);
  std::uint8_t Pull8();

 private:
  Bus& bus_;
  Registers regs_;
};

}  // namespace brenmoor::sim
