/*
 * Interprets CPU12 machine code one instruction at a time against a register set and a memory bus.
 * Step fetches an opcode, finds its row in a table built on first use, has Decode turn the
 * following bytes into an Operand, then calls the row's handler. Decode consumes the whole
 * instruction before the handler runs, so handlers see PC at the next instruction: calls push it
 * as it stands, and Step adds a taken branch's offset to it afterwards. Flags are computed by a
 * few shared helpers that the handlers call with their operands or results. An encoding outside
 * the model throws ModelStop, with PC already past the bytes fetched so far.
 */
#include "sim/chip/cpu12.h"

#include <array>
#include <string>
#include <vector>

#include "sim/chip/hex.h"

namespace brenmoor::sim {
namespace {

using Regs = Cpu12::Registers;
constexpr std::uint8_t kC = Cpu12::kC, kV = Cpu12::kV, kZ = Cpu12::kZ, kN = Cpu12::kN, kH = Cpu12::kH, kX = Cpu12::kX;

// Masking before the cast makes arithmetic wrap as the registers do: U8(0x1FF) is $FF, and a
// negative int passed in wraps modulo the register's width.
constexpr std::uint8_t U8(unsigned value) { return static_cast<std::uint8_t>(value & 0xFFU); }
constexpr std::uint16_t U16(unsigned value) { return static_cast<std::uint16_t>(value & 0xFFFFU); }

// How an instruction's operands follow its opcode.
enum class Mode : std::uint8_t {
  Inh,
  Imm8,
  Imm16,
  Dir,
  Ext,
  Idx,
  Rel8,     // 8-bit branch offset
  Loop,     // loop primitive: postbyte, then the low byte of a 9-bit offset
  Post,     // transfer and exchange postbyte
  DirMask,  // address and mask: BSET, BCLR
  ExtMask,
  IdxMask,
  DirMaskRel,  // address, mask and 8-bit offset: BRSET, BRCLR
  ExtMaskRel,
  IdxMaskRel,
  Imm8Ext,  // MOVB and MOVW: source, then an extended destination
  // Source and destination are both extended addresses. Decode treats this and ExtExt16 alike; the
  // width comes from the handler, MoveByte or MoveWord.
  ExtExt8,
  Imm16Ext,
  ExtExt16,
};

// Step uses this to choose the timing column. A new indexed mode must be listed here, or it would
// be charged the first column whatever its postbyte.
bool Indexed(Mode mode) { return mode == Mode::Idx || mode == Mode::IdxMask || mode == Mode::IdxMaskRel; }
// Modes whose handler result Step acts on. A mode that carries an offset but is left out here
// would decode correctly and then not branch.
bool Branches(Mode mode) {
  return mode == Mode::Rel8 || mode == Mode::Loop || mode == Mode::DirMaskRel || mode == Mode::ExtMaskRel ||
         mode == Mode::IdxMaskRel;
}

struct Operand {
  // Tells Get8 and Get16 to use `value` instead of reading memory at `address`. It stays false for
  // postbytes, whose handlers read `value` directly.
  bool immediate = false;
  std::uint16_t value = 0;    // immediate value, or the postbyte
  std::uint16_t address = 0;  // effective address; a move's source
  std::uint16_t target = 0;   // a move's destination
  std::uint8_t mask = 0;
  // Ranges from -128 to 127 for 8-bit branches and from -256 to 255 for loop primitives.
  int offset = 0;  // of a branch, from the next instruction
  // Index into Op::cycles. It stays 0 for modes that are not indexed.
  int column = 0;  // indexed: IDX, IDX1, IDX2, [D,IDX], [IDX2]
};

// Carries out an instruction on decoded operands. Returns whether a branch
// is taken (ignored by instructions that do not branch).
using Exec = bool (*)(Cpu12&, const Operand&);

struct Op {
  // Selects which of the two 256-entry arrays the row lands in, so the same code may appear once
  // on each page.
  std::uint8_t page;  // 0, or $18 for the second page
  std::uint8_t code;
  const char* name;
  // Drives three things: which bytes Decode fetches, which cycle figure Step returns and whether
  // the handler's result can move PC.
  Mode mode;
  // E cycles: one figure, or for indexed modes IDX, IDX1, IDX2, [D,IDX] and
  // [IDX2], or for short branches taken and not taken. 0: not encodable.
  std::array<std::uint8_t, 5> cycles;
  Exec exec;
};

// ---- condition codes ----

void SetFlags(Regs& r, std::uint8_t affected, std::uint8_t values) { r.ccr = U8((r.ccr & ~affected) | values); }
// V is not part of the result, so a caller that lists kV as affected and passes only this value
// clears V. SetFlags does not mask its values, so they must stay within the affected bits.
std::uint8_t NZ8(unsigned v) { return U8(((v & 0x80U) ? kN : 0U) | ((v & 0xFFU) == 0 ? kZ : 0U)); }
std::uint8_t NZ16(unsigned v) { return U8(((v & 0x8000U) ? kN : 0U) | ((v & 0xFFFFU) == 0 ? kZ : 0U)); }
bool Flag(const Regs& r, std::uint8_t bit) { return (r.ccr & bit) != 0; }

// The sum is truncated first and the carry out of each bit is then recovered from operands and
// result, so bit 7 gives C and bit 3 gives H. $7F + $01 gives $80: bit 3 carries and bit 7 does
// not, while two positive operands made a negative sum, so H, N and V are set and C and Z are
// clear.
std::uint8_t Add8(Regs& r, unsigned a, unsigned b, bool carry) {
  const unsigned sum = U8(a + b + (carry ? 1U : 0U));
  const unsigned carries = (a & b) | (b & ~sum) | (~sum & a);
  const unsigned overflow = (a & b & ~sum) | (~a & ~b & sum);
  SetFlags(
      r, kH | kN | kZ | kV | kC,
      U8(NZ8(sum) | ((overflow & 0x80U) ? kV : 0U) | ((carries & 0x80U) ? kC : 0U) | ((carries & 0x08U) ? kH : 0U)));
  return U8(sum);
}

// Mirrors Add8 with borrows in place of carries, and leaves H alone. $80 - $01 gives $7F: no
// borrow out of bit 7, but the sign flipped, so V is set and N, Z and C are clear. $00 - $01 gives
// $FF with N and C set.
std::uint8_t Sub8(Regs& r, unsigned a, unsigned b, bool borrow) {
  const unsigned diff = U8(a - b - (borrow ? 1U : 0U));
  const unsigned borrows = (~a & b) | (b & diff) | (diff & ~a);
  const unsigned overflow = (a & ~b & ~diff) | (~a & b & diff);
  SetFlags(r, kN | kZ | kV | kC, U8(NZ8(diff) | ((overflow & 0x80U) ? kV : 0U) | ((borrows & 0x80U) ? kC : 0U)));
  return U8(diff);
}

// Same bit logic as Add8, judged at bit 15. H is left as it was.
std::uint16_t Add16(Regs& r, unsigned a, unsigned b) {
  const unsigned sum = U16(a + b);
  const unsigned carries = (a & b) | (b & ~sum) | (~sum & a);
  const unsigned overflow = (a & b & ~sum) | (~a & ~b & sum);
  SetFlags(r, kN | kZ | kV | kC, U8(NZ16(sum) | ((overflow & 0x8000U) ? kV : 0U) | ((carries & 0x8000U) ? kC : 0U)));
  return U16(sum);
}

// Same bit logic as Sub8, judged at bit 15. The 16-bit compares call it for the flags and drop the
// result.
std::uint16_t Sub16(Regs& r, unsigned a, unsigned b) {
  const unsigned diff = U16(a - b);
  const unsigned borrows = (~a & b) | (b & diff) | (diff & ~a);
  const unsigned overflow = (a & ~b & ~diff) | (~a & b & diff);
  SetFlags(r, kN | kZ | kV | kC, U8(NZ16(diff) | ((overflow & 0x8000U) ? kV : 0U) | ((borrows & 0x8000U) ? kC : 0U)));
  return U16(diff);
}

// ---- registers by their codes in transfer and loop postbytes ----

constexpr int kCodeA = 0, kCodeB = 1, kCodeCcr = 2, kCodeD = 4, kCodeX = 5, kCodeY = 6, kCodeSp = 7;

// Codes from 4 up name 16-bit registers, those below 8-bit ones. Code 3 names no register here and
// must be refused before the answer is used.
bool WideCode(int code) { return code >= kCodeD; }

// D is not stored: it is A as the high byte and B as the low, so A=$12 and B=$34 read as $1234.
// Having no field, it cannot be given to the templates that take a member pointer, which is why
// loads, stores, compares and stack operations have separate D versions.
std::uint16_t D(const Regs& r) { return U16((unsigned{r.a} << 8) | r.b); }
void SetD(Regs& r, unsigned d) {
  r.a = U8(d >> 8);
  r.b = U8(d);
}

// Byte registers come back zero-extended, so a loop counter of $FF reads as 255 and not as -1.
std::uint16_t RegisterByCode(const Regs& r, int code) {
  switch (code) {
    case kCodeA:
      return r.a;
    case kCodeB:
      return r.b;
    case kCodeCcr:
      return r.ccr;
    case kCodeD:
      return D(r);
    case kCodeX:
      return r.x;
    case kCodeY:
      return r.y;
    case kCodeSp:
      return r.sp;
    default:
      throw std::logic_error("no register has code " + std::to_string(code));  // callers refuse code 3
  }
}

// Values wider than the register are truncated. Writes to CCR that must respect the X rule go
// through here, which is why PullCcr uses it instead of the plain Pull8 template.
void SetRegisterByCode(Regs& r, int code, unsigned value) {
  switch (code) {
    case kCodeA:
      r.a = U8(value);
      break;
    case kCodeB:
      r.b = U8(value);
      break;
    case kCodeCcr:
      r.ccr = U8((value & ~unsigned{kX}) | (value & r.ccr & kX));  // X can be cleared, not set
      break;
    case kCodeD:
      SetD(r, value);
      break;
    case kCodeX:
      r.x = U16(value);
      break;
    case kCodeY:
      r.y = U16(value);
      break;
    case kCodeSp:
      r.sp = U16(value);
      break;
    default:
      throw std::logic_error("no register has code " + std::to_string(code));  // callers refuse code 3
  }
}

// ---- operations ----

std::uint8_t Get8(Cpu12& c, const Operand& o) { return o.immediate ? U8(o.value) : c.Read8(o.address); }
// As in Get8, an immediate was already fetched by Decode and causes no further bus access;
// otherwise this is where the operand read happens. Calling it twice in a handler would repeat
// that read.
std::uint16_t Get16(Cpu12& c, const Operand& o) { return o.immediate ? o.value : c.Read16(o.address); }

using Reg8 = std::uint8_t Regs::*;
using Reg16 = std::uint16_t Regs::*;

// Loads and stores set N and Z from the value, clear V and keep C, so a multi-byte add or subtract
// can load its next byte without losing the carry.
template <Reg8 R>
bool Load8(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  r.*R = Get8(c, o);
  SetFlags(r, kN | kZ | kV, NZ8(r.*R));
  return false;
}
template <Reg8 R>
bool Store8(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  c.Write8(o.address, r.*R);
  SetFlags(r, kN | kZ | kV, NZ8(r.*R));
  return false;
}
template <Reg16 R>
bool Load16(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  r.*R = Get16(c, o);
  SetFlags(r, kN | kZ | kV, NZ16(r.*R));
  return false;
}
template <Reg16 R>
bool Store16(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  c.Write16(o.address, r.*R);
  SetFlags(r, kN | kZ | kV, NZ16(r.*R));
  return false;
}
// Goes through SetD because the result is split over A and B; flags follow the full 16 bits, so Z
// needs both halves to be zero.
bool LoadD(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  SetD(r, Get16(c, o));
  SetFlags(r, kN | kZ | kV, NZ16(D(r)));
  return false;
}
bool StoreD(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  c.Write16(o.address, D(r));
  SetFlags(r, kN | kZ | kV, NZ16(D(r)));
  return false;
}

enum class Alu { Add, Adc, Sub, Sbc, Cmp, And, Bit, Or, Eor };

// One body for the accumulator instructions with a memory or immediate operand. Kind is a template
// argument, so each table row gets its own plain function pointer. The arithmetic kinds set their
// flags inside Add8 or Sub8; the logical ones set them after the switch.
template <Reg8 R, Alu Kind>
bool Arith8(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  const std::uint8_t m = Get8(c, o);
  const std::uint8_t a = r.*R;
  switch (Kind) {
    case Alu::Add:
      r.*R = Add8(r, a, m, false);
      break;
    case Alu::Adc:
      // The old C is read as an argument, before Add8 overwrites it.
      r.*R = Add8(r, a, m, Flag(r, kC));
      break;
    case Alu::Sub:
      r.*R = Sub8(r, a, m, false);
      break;
    case Alu::Sbc:
      r.*R = Sub8(r, a, m, Flag(r, kC));
      break;
    case Alu::Cmp:
      // The difference is dropped: a compare changes only the flags.
      Sub8(r, a, m, false);
      break;
    case Alu::And:
      r.*R = U8(a & m);
      break;
    case Alu::Bit:
      break;
    case Alu::Or:
      r.*R = U8(a | m);
      break;
    case Alu::Eor:
      r.*R = U8(a ^ m);
      break;
  }
  // The logical operations clear V and leave C and H as they were.
  if (Kind == Alu::And || Kind == Alu::Or || Kind == Alu::Eor) SetFlags(r, kN | kZ | kV, NZ8(r.*R));
  if (Kind == Alu::Bit) SetFlags(r, kN | kZ | kV, NZ8(a & m));
  return false;
}

template <Reg16 R>
bool Compare16(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  Sub16(r, r.*R, Get16(c, o));
  return false;
}
bool CompareD(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  Sub16(r, D(r), Get16(c, o));
  return false;
}
bool AddD(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  SetD(r, Add16(r, D(r), Get16(c, o)));
  return false;
}
bool SubD(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  SetD(r, Sub16(r, D(r), Get16(c, o)));
  return false;
}

enum class Unary { Clr, Inc, Dec, Tst, Com, Neg };

// Sets the flags for the kind and returns the new value; storing it is left to the caller, so
// register and memory forms share this code.
std::uint8_t ApplyUnary(Regs& r, Unary kind, std::uint8_t v) {
  switch (kind) {
    case Unary::Clr:
      SetFlags(r, kN | kZ | kV | kC, kZ);
      return 0;
    case Unary::Inc:
      v = U8(v + 1U);
      // V marks the step from $7F to $80, the one increment that crosses the signed range. C is
      // not touched, so a counter can be stepped inside a multi-byte carry chain.
      SetFlags(r, kN | kZ | kV, U8(NZ8(v) | (v == 0x80 ? kV : 0U)));
      return v;
    case Unary::Dec:
      v = U8(v - 1U);
      // The mirror case: only $80 stepping down to $7F overflows. C is kept here too.
      SetFlags(r, kN | kZ | kV, U8(NZ8(v) | (v == 0x7F ? kV : 0U)));
      return v;
    case Unary::Tst:
      SetFlags(r, kN | kZ | kV | kC, NZ8(v));
      return v;
    case Unary::Com:
      v = U8(~unsigned{v});
      // C is set whatever the operand was.
      SetFlags(r, kN | kZ | kV | kC, U8(NZ8(v) | kC));
      return v;
    case Unary::Neg:
      v = U8(0U - v);
      // These tests look at the result. $80 negates to itself, which is the one overflow; C is
      // clear only for zero, since 0 - v borrows for any other v.
      SetFlags(r, kN | kZ | kV | kC, U8(NZ8(v) | (v == 0x80 ? kV : 0U) | (v != 0 ? kC : 0U)));
      return v;
  }
  return v;
}

template <Reg8 R, Unary Kind>
bool UnaryReg(Cpu12& c, const Operand&) {
  Regs& r = c.Regs();
  r.*R = ApplyUnary(r, Kind, r.*R);
  return false;
}
// CLR skips the read and TST skips the write. This matters if a bus address reacts to being
// accessed, since CLR then causes a single write and TST a single read.
template <Unary Kind>
bool UnaryMemory(Cpu12& c, const Operand& o) {
  const std::uint8_t v = Kind == Unary::Clr ? 0 : c.Read8(o.address);
  const std::uint8_t result = ApplyUnary(c.Regs(), Kind, v);
  if (Kind != Unary::Tst) c.Write8(o.address, result);
  return false;
}

// Only Z changes, so INX at $FFFF wraps to 0 and sets Z while N, V and C keep the result of an
// earlier operation.
template <Reg16 R, int Delta>
bool Step16(Cpu12& c, const Operand&) {
  Regs& r = c.Regs();
  r.*R = U16(static_cast<unsigned>(r.*R + Delta));
  SetFlags(r, kZ, r.*R == 0 ? kZ : 0);
  return false;
}
// Takes the address that Decode computed, without reading memory there or changing flags. The
// table gives these rows no indirect forms.
template <Reg16 R>
bool LoadEffective(Cpu12& c, const Operand& o) {
  c.Regs().*R = o.address;
  return false;
}

bool TransferAB(Cpu12& c, const Operand&) {
  Regs& r = c.Regs();
  r.b = r.a;
  SetFlags(r, kN | kZ | kV, NZ8(r.b));
  return false;
}
bool TransferBA(Cpu12& c, const Operand&) {
  Regs& r = c.Regs();
  r.a = r.b;
  SetFlags(r, kN | kZ | kV, NZ8(r.a));
  return false;
}
bool AddBA(Cpu12& c, const Operand&) {
  Regs& r = c.Regs();
  r.a = Add8(r, r.a, r.b, false);
  return false;
}
bool SubBA(Cpu12& c, const Operand&) {
  Regs& r = c.Regs();
  r.a = Sub8(r, r.a, r.b, false);
  return false;
}
bool CompareBA(Cpu12& c, const Operand&) {
  Regs& r = c.Regs();
  Sub8(r, r.a, r.b, false);
  return false;
}
// An AND can clear bits but not raise them, so X needs no special care here, unlike in OrCcr.
bool AndCcr(Cpu12& c, const Operand& o) {
  c.Regs().ccr = U8(c.Regs().ccr & o.value);
  return false;
}
bool OrCcr(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  r.ccr = U8(r.ccr | (o.value & ~unsigned{kX}));  // X cannot be set
  return false;
}
bool Nop(Cpu12&, const Operand&) { return false; }

// TFR and EXG: postbyte bit 7 exchanges; source in bits 6-4, destination in 2-0.
bool TransferOrExchange(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  const int source = (o.value >> 4) & 7;
  const int dest = o.value & 7;
  const bool exchange = (o.value & 0x80) != 0;
  // Both codes are checked before any register is touched, so a refused postbyte changes no
  // register operand.
  if (source == 3 || dest == 3 || WideCode(source) != WideCode(dest))
    throw ModelStop((exchange ? "EXG" : "TFR") + std::string(" with postbyte ") + DollarHex(o.value, 2) +
                    " (mixed sizes or TMP) is not modelled, at " + DollarHex(r.pc, 4));
  // The source is saved first because an exchange overwrites it before the destination is written.
  // Postbyte $C5 has bit 7 set, source 4 and destination 5, so it swaps D and X.
  const std::uint16_t from = RegisterByCode(r, source);
  if (exchange) SetRegisterByCode(r, source, RegisterByCode(r, dest));
  SetRegisterByCode(r, dest, from);
  return false;
}

// DBEQ, DBNE, TBEQ, TBNE, IBEQ, IBNE: bits 7-6 decrement, test or increment;
// bit 5 branches on not zero; bits 2-0 the counter.
bool LoopPrimitive(Cpu12& c, const Operand& o) {
  Regs& r = c.Regs();
  const int kind = (o.value >> 6) & 3;
  const int code = o.value & 7;
  if (kind == 3 || code == kCodeCcr || code == 3)
    throw ModelStop("loop primitive with postbyte " + DollarHex(o.value, 2) + " is not a CPU12 instruction, at " +
                    DollarHex(r.pc, 4));
  // Keeps the count within the register's width: a byte counter at 0 decrements to $FF, which is
  // not zero, so DBNE branches.
  const unsigned mask = WideCode(code) ? 0xFFFFU : 0xFFU;
  unsigned count = RegisterByCode(r, code);
  if (kind == 0) count = (count - 1U) & mask;
  if (kind == 2) count = (count + 1U) & mask;
  // The test kinds leave the register alone, and none of the kinds touches the condition codes.
  if (kind != 1) SetRegisterByCode(r, code, count);
  const bool onNotZero = (o.value & 0x20) != 0;
  // Taken when "count is zero" differs from "branch on not zero". For DBNE a count of 1 drops to
  // 0, both sides are true and the loop falls through.
  return (count == 0) != onNotZero;
}

// Condition is the low four bits of the opcode. Apart from the order of the cases, the conditions
// pair up: an odd code tests the opposite of the even code before it.
template <int Condition>
bool Branch(Cpu12& c, const Operand&) {
  const Regs& r = c.Regs();
  const bool n = Flag(r, kN), z = Flag(r, kZ), v = Flag(r, kV), carry = Flag(r, kC);
  switch (Condition) {
    case 0x0:
      return true;
    case 0x1:
      return false;
    case 0x2:
      // Codes 2 to 5 compare unsigned values, where C means the subtraction borrowed.
      return !(carry || z);
    case 0x3:
      return carry || z;
    case 0x4:
      return !carry;
    case 0x5:
      return carry;
    case 0x6:
      return !z;
    case 0x7:
      return z;
    case 0x8:
      return !v;
    case 0x9:
      return v;
    case 0xA:
      return !n;
    case 0xB:
      return n;
    case 0xC:
      // Signed order needs N and V together. Comparing $80 (-128) with $01 leaves N clear and V
      // set; they differ, so BLT is taken although the result looks positive.
      return n == v;
    case 0xD:
      return n != v;
    case 0xE:
      return !z && n == v;
    default:
      return z || n != v;
  }
}

// PC already points past the offset byte, so it is the return address. Step adds the offset only
// after this push.
bool BranchToSubroutine(Cpu12& c, const Operand&) {
  c.Push16(c.Regs().pc);
  return true;
}
// Writes PC itself and returns false; its modes are not in Branches, so Step adds nothing.
bool Jump(Cpu12& c, const Operand& o) {
  c.Regs().pc = o.address;
  return false;
}
// The push must come before PC is replaced, or the return address is lost. The target was computed
// in Decode, so an SP-based address uses SP from before the push.
bool JumpToSubroutine(Cpu12& c, const Operand& o) {
  c.Push16(c.Regs().pc);
  c.Regs().pc = o.address;
  return false;
}
bool Return(Cpu12& c, const Operand&) {
  c.Regs().pc = c.Pull16();
  return false;
}

template <Reg8 R>
bool Push8(Cpu12& c, const Operand&) {
  c.Push8(c.Regs().*R);
  return false;
}
template <Reg8 R>
bool Pull8(Cpu12& c, const Operand&) {
  c.Regs().*R = c.Pull8();
  return false;
}
template <Reg16 R>
bool Push16(Cpu12& c, const Operand&) {
  c.Push16(c.Regs().*R);
  return false;
}
template <Reg16 R>
bool Pull16(Cpu12& c, const Operand&) {
  c.Regs().*R = c.Pull16();
  return false;
}
bool PushD(Cpu12& c, const Operand&) {
  c.Push16(D(c.Regs()));
  return false;
}
bool PullD(Cpu12& c, const Operand&) {
  SetD(c.Regs(), c.Pull16());
  return false;
}
// Not the plain Pull8 template, because a pulled byte with X set must not raise X once it has been
// cleared.
bool PullCcr(Cpu12& c, const Operand&) {
  SetRegisterByCode(c.Regs(), kCodeCcr, c.Pull8());
  return false;
}

// One read followed by one write of the whole byte, even if the bits were already set. Flags
// describe the new byte; C is kept.
bool SetBits(Cpu12& c, const Operand& o) {
  const std::uint8_t v = U8(c.Read8(o.address) | o.mask);
  c.Write8(o.address, v);
  SetFlags(c.Regs(), kN | kZ | kV, NZ8(v));
  return false;
}
bool ClearBits(Cpu12& c, const Operand& o) {
  const std::uint8_t v = U8(c.Read8(o.address) & ~unsigned{o.mask});
  c.Write8(o.address, v);
  SetFlags(c.Regs(), kN | kZ | kV, NZ8(v));
  return false;
}
// Taken when no masked bit is 0. A mask of 0 selects nothing, so both this and BranchIfClear are
// then taken. Flags are not changed.
bool BranchIfSet(Cpu12& c, const Operand& o) { return (~unsigned{c.Read8(o.address)} & o.mask) == 0; }
bool BranchIfClear(Cpu12& c, const Operand& o) { return (c.Read8(o.address) & o.mask) == 0; }

// Memory-to-memory or immediate-to-memory, with no register or flag involved.
bool MoveByte(Cpu12& c, const Operand& o) {
  c.Write8(o.target, Get8(c, o));
  return false;
}
bool MoveWord(Cpu12& c, const Operand& o) {
  c.Write16(o.target, Get16(c, o));
  return false;
}

// ---- the table ----

struct Timing {
  // A zero `imm` means that there is no immediate form, and `family` then adds no row for it.
  std::uint8_t imm, dir, ext;
  std::array<std::uint8_t, 5> idx;
};
constexpr Timing kRead{1, 3, 3, {3, 3, 4, 6, 6}};    // 8-bit loads, arithmetic, compares
constexpr Timing kRead16{2, 3, 3, {3, 3, 4, 6, 6}};  // 16-bit loads, compares, ADDD, SUBD
constexpr Timing kWrite{0, 2, 3, {2, 2, 3, 5, 5}};   // stores

// Lists one row per opcode and addressing mode. Map files rows by page and code, so two rows with
// the same pair would not be reported: the later one would replace the earlier.
std::vector<Op> BuildTable() {
  std::vector<Op> ops;
  auto add = [&ops](std::uint8_t page, unsigned code, const char* name, Mode mode, std::array<std::uint8_t, 5> cycles,
                    Exec exec) {
    ops.push_back({page, U8(code), name, mode, cycles, exec});
  };
  // Fills only the first column, which is the one Step reads for modes that are neither indexed
  // nor short branches.
  auto one = [](unsigned cycles) { return std::array<std::uint8_t, 5>{U8(cycles), 0, 0, 0, 0}; };
  // The usual columns of the opcode map: immediate at `base`, direct at
  // +$10, indexed at +$20, extended at +$30.
  auto family = [&](unsigned base, const char* name, bool wide, const Timing& t, Exec exec) {
    // For LDAA the base $86 yields $86 immediate, $96 direct, $A6 indexed and $B6 extended.
    if (t.imm != 0) add(0, base, name, wide ? Mode::Imm16 : Mode::Imm8, one(t.imm), exec);
    add(0, base + 0x10, name, Mode::Dir, one(t.dir), exec);
    add(0, base + 0x20, name, Mode::Idx, t.idx, exec);
    add(0, base + 0x30, name, Mode::Ext, one(t.ext), exec);
  };
  using R = Regs;
  family(0x80, "SUBA", false, kRead, Arith8<&R::a, Alu::Sub>);
  family(0x81, "CMPA", false, kRead, Arith8<&R::a, Alu::Cmp>);
  family(0x82, "SBCA", false, kRead, Arith8<&R::a, Alu::Sbc>);
  family(0x84, "ANDA", false, kRead, Arith8<&R::a, Alu::And>);
  family(0x85, "BITA", false, kRead, Arith8<&R::a, Alu::Bit>);
  family(0x86, "LDAA", false, kRead, Load8<&R::a>);
  family(0x88, "EORA", false, kRead, Arith8<&R::a, Alu::Eor>);
  family(0x89, "ADCA", false, kRead, Arith8<&R::a, Alu::Adc>);
  family(0x8A, "ORAA", false, kRead, Arith8<&R::a, Alu::Or>);
  family(0x8B, "ADDA", false, kRead, Arith8<&R::a, Alu::Add>);
  family(0xC0, "SUBB", false, kRead, Arith8<&R::b, Alu::Sub>);
  family(0xC1, "CMPB", false, kRead, Arith8<&R::b, Alu::Cmp>);
  family(0xC2, "SBCB", false, kRead, Arith8<&R::b, Alu::Sbc>);
  family(0xC4, "ANDB", false, kRead, Arith8<&R::b, Alu::And>);
  family(0xC5, "BITB", false, kRead, Arith8<&R::b, Alu::Bit>);
  family(0xC6, "LDAB", false, kRead, Load8<&R::b>);
  family(0xC8, "EORB", false, kRead, Arith8<&R::b, Alu::Eor>);
  family(0xC9, "ADCB", false, kRead, Arith8<&R::b, Alu::Adc>);
  family(0xCA, "ORAB", false, kRead, Arith8<&R::b, Alu::Or>);
  family(0xCB, "ADDB", false, kRead, Arith8<&R::b, Alu::Add>);
  family(0x83, "SUBD", true, kRead16, SubD);
  family(0xC3, "ADDD", true, kRead16, AddD);
  family(0x8C, "CPD", true, kRead16, CompareD);
  family(0x8D, "CPY", true, kRead16, Compare16<&R::y>);
  family(0x8E, "CPX", true, kRead16, Compare16<&R::x>);
  family(0x8F, "CPS", true, kRead16, Compare16<&R::sp>);
  family(0xCC, "LDD", true, kRead16, LoadD);
  family(0xCD, "LDY", true, kRead16, Load16<&R::y>);
  family(0xCE, "LDX", true, kRead16, Load16<&R::x>);
  family(0xCF, "LDS", true, kRead16, Load16<&R::sp>);
  // Stores have no immediate form, so their base code gets no row. STD with base $4C occupies $5C,
  // $6C and $7C, which leaves $4C free for BSET with a direct address.
  family(0x4A, "STAA", false, kWrite, Store8<&R::a>);
  family(0x4B, "STAB", false, kWrite, Store8<&R::b>);
  family(0x4C, "STD", true, kWrite, StoreD);
  family(0x4D, "STY", true, kWrite, Store16<&R::y>);
  family(0x4E, "STX", true, kWrite, Store16<&R::x>);
  family(0x4F, "STS", true, kWrite, Store16<&R::sp>);

  struct Inherent {
    unsigned code;
    const char* name;
    unsigned cycles;
    Exec exec;
  };
  const Inherent inherent[] = {
      {0x87, "CLRA", 1, UnaryReg<&R::a, Unary::Clr>},
      {0xC7, "CLRB", 1, UnaryReg<&R::b, Unary::Clr>},
      {0x97, "TSTA", 1, UnaryReg<&R::a, Unary::Tst>},
      {0xD7, "TSTB", 1, UnaryReg<&R::b, Unary::Tst>},
      {0x42, "INCA", 1, UnaryReg<&R::a, Unary::Inc>},
      {0x52, "INCB", 1, UnaryReg<&R::b, Unary::Inc>},
      {0x43, "DECA", 1, UnaryReg<&R::a, Unary::Dec>},
      {0x53, "DECB", 1, UnaryReg<&R::b, Unary::Dec>},
      {0x41, "COMA", 1, UnaryReg<&R::a, Unary::Com>},
      {0x51, "COMB", 1, UnaryReg<&R::b, Unary::Com>},
      {0x40, "NEGA", 1, UnaryReg<&R::a, Unary::Neg>},
      {0x50, "NEGB", 1, UnaryReg<&R::b, Unary::Neg>},
      {0x08, "INX", 1, Step16<&R::x, 1>},
      {0x09, "DEX", 1, Step16<&R::x, -1>},
      {0x02, "INY", 1, Step16<&R::y, 1>},
      {0x03, "DEY", 1, Step16<&R::y, -1>},
      {0xA7, "NOP", 1, Nop},
      {0x3D, "RTS", 5, Return},
      {0x36, "PSHA", 2, Push8<&R::a>},
      {0x37, "PSHB", 2, Push8<&R::b>},
      {0x39, "PSHC", 2, Push8<&R::ccr>},
      {0x3B, "PSHD", 2, PushD},
      {0x34, "PSHX", 2, Push16<&R::x>},
      {0x35, "PSHY", 2, Push16<&R::y>},
      {0x32, "PULA", 3, Pull8<&R::a>},
      {0x33, "PULB", 3, Pull8<&R::b>},
      {0x38, "PULC", 3, PullCcr},
      {0x3A, "PULD", 3, PullD},
      {0x30, "PULX", 3, Pull16<&R::x>},
      {0x31, "PULY", 3, Pull16<&R::y>},
  };
  for (const Inherent& i : inherent) add(0, i.code, i.name, Mode::Inh, one(i.cycles), i.exec);

  // The order matters: the index is added to $20 to form the opcode and must match the condition
  // number given to Branch.
  const std::pair<const char*, Exec> branches[16] = {
      {"BRA", Branch<0x0>}, {"BRN", Branch<0x1>}, {"BHI", Branch<0x2>}, {"BLS", Branch<0x3>},
      {"BCC", Branch<0x4>}, {"BCS", Branch<0x5>}, {"BNE", Branch<0x6>}, {"BEQ", Branch<0x7>},
      {"BVC", Branch<0x8>}, {"BVS", Branch<0x9>}, {"BPL", Branch<0xA>}, {"BMI", Branch<0xB>},
      {"BGE", Branch<0xC>}, {"BLT", Branch<0xD>}, {"BGT", Branch<0xE>}, {"BLE", Branch<0xF>},
  };
  for (unsigned i = 0; i < 16; ++i)
    add(0, 0x20 + i, branches[i].first, Mode::Rel8, {3, 1, 0, 0, 0}, branches[i].second);
  // Both figures are given because Step picks one by the handler's result for this mode.
  add(0, 0x07, "BSR", Mode::Rel8, {4, 4, 0, 0, 0}, BranchToSubroutine);
  add(0, 0x06, "JMP", Mode::Ext, one(3), Jump);
  add(0, 0x05, "JMP", Mode::Idx, {3, 3, 4, 6, 6}, Jump);
  add(0, 0x16, "JSR", Mode::Ext, one(4), JumpToSubroutine);
  add(0, 0x17, "JSR", Mode::Dir, one(4), JumpToSubroutine);
  add(0, 0x15, "JSR", Mode::Idx, {4, 4, 5, 7, 7}, JumpToSubroutine);
  // One row serves the whole group, as the postbyte selects the operation; the figure applies
  // whether or not the branch is taken.
  add(0, 0x04, "DBNE", Mode::Loop, one(3), LoopPrimitive);      // and the other loop primitives
  add(0, 0xB7, "TFR", Mode::Post, one(1), TransferOrExchange);  // and EXG
  add(0, 0x10, "ANDCC", Mode::Imm8, one(1), AndCcr);
  add(0, 0x14, "ORCC", Mode::Imm8, one(1), OrCcr);
  add(0, 0x79, "CLR", Mode::Ext, one(3), UnaryMemory<Unary::Clr>);
  add(0, 0x69, "CLR", Mode::Idx, {2, 2, 3, 5, 5}, UnaryMemory<Unary::Clr>);
  add(0, 0x72, "INC", Mode::Ext, one(4), UnaryMemory<Unary::Inc>);
  add(0, 0x62, "INC", Mode::Idx, {3, 4, 5, 6, 6}, UnaryMemory<Unary::Inc>);
  add(0, 0x73, "DEC", Mode::Ext, one(4), UnaryMemory<Unary::Dec>);
  add(0, 0x63, "DEC", Mode::Idx, {3, 4, 5, 6, 6}, UnaryMemory<Unary::Dec>);
  add(0, 0xF7, "TST", Mode::Ext, one(3), UnaryMemory<Unary::Tst>);
  add(0, 0xE7, "TST", Mode::Idx, {3, 3, 4, 6, 6}, UnaryMemory<Unary::Tst>);
  // The two zeros mark the indirect forms as not encodable, and Decode throws ModelStop on meeting
  // one.
  add(0, 0x1A, "LEAX", Mode::Idx, {2, 2, 2, 0, 0}, LoadEffective<&R::x>);
  add(0, 0x19, "LEAY", Mode::Idx, {2, 2, 2, 0, 0}, LoadEffective<&R::y>);
  add(0, 0x1B, "LEAS", Mode::Idx, {2, 2, 2, 0, 0}, LoadEffective<&R::sp>);
  add(0, 0x4C, "BSET", Mode::DirMask, one(4), SetBits);
  add(0, 0x1C, "BSET", Mode::ExtMask, one(4), SetBits);
  add(0, 0x0C, "BSET", Mode::IdxMask, {4, 4, 5, 0, 0}, SetBits);
  add(0, 0x4D, "BCLR", Mode::DirMask, one(4), ClearBits);
  add(0, 0x1D, "BCLR", Mode::ExtMask, one(4), ClearBits);
  add(0, 0x0D, "BCLR", Mode::IdxMask, {4, 4, 5, 0, 0}, ClearBits);
  add(0, 0x4E, "BRSET", Mode::DirMaskRel, one(4), BranchIfSet);
  add(0, 0x1E, "BRSET", Mode::ExtMaskRel, one(5), BranchIfSet);
  add(0, 0x0E, "BRSET", Mode::IdxMaskRel, {4, 5, 6, 0, 0}, BranchIfSet);
  add(0, 0x4F, "BRCLR", Mode::DirMaskRel, one(4), BranchIfClear);
  add(0, 0x1F, "BRCLR", Mode::ExtMaskRel, one(5), BranchIfClear);
  add(0, 0x0F, "BRCLR", Mode::IdxMaskRel, {4, 5, 6, 0, 0}, BranchIfClear);

  // From here on the rows are second-page opcodes, reached through a leading $18 byte. The same
  // codes mean other things on the first page: $06 alone is JMP.
  add(0x18, 0x06, "ABA", Mode::Inh, one(2), AddBA);
  add(0x18, 0x16, "SBA", Mode::Inh, one(2), SubBA);
  add(0x18, 0x17, "CBA", Mode::Inh, one(2), CompareBA);
  add(0x18, 0x0E, "TAB", Mode::Inh, one(2), TransferAB);
  add(0x18, 0x0F, "TBA", Mode::Inh, one(2), TransferBA);
  add(0x18, 0x0B, "MOVB", Mode::Imm8Ext, one(4), MoveByte);
  add(0x18, 0x0C, "MOVB", Mode::ExtExt8, one(6), MoveByte);
  add(0x18, 0x03, "MOVW", Mode::Imm16Ext, one(5), MoveWord);
  add(0x18, 0x04, "MOVW", Mode::ExtExt16, one(6), MoveWord);
  return ops;
}

// A null entry means the opcode is not modelled, and Step stops on it.
struct OpcodeMap {
  std::array<const Op*, 256> page1{};
  std::array<const Op*, 256> page2{};
};

// Both statics are built on the first call and kept. `table` must be declared first and stay
// unchanged afterwards, because the map holds pointers into its storage.
const OpcodeMap& Map() {
  static const std::vector<Op> table = BuildTable();
  static const OpcodeMap map = [] {
    OpcodeMap m;
    for (const Op& op : table) (op.page == 0 ? m.page1 : m.page2)[op.code] = &op;
    return m;
  }();
  return map;
}

// The effective address of an indexed operand (postbyte already fetched),
// and which of the five indexed timings applies.
std::uint16_t IndexedAddress(Cpu12& c, std::uint8_t xb, int& column, std::uint16_t at) {
  Regs& r = c.Regs();
  // Postbytes starting with 111 keep the base register in bits 4-3, the others in bits 7-6. $F0
  // therefore gives 2, which is SP.
  const int rr = (xb & 0xE0) == 0xE0 ? (xb >> 3) & 3 : (xb >> 6) & 3;
  if (rr == 3)
    throw ModelStop("PC-relative indexed addressing (postbyte " + DollarHex(xb, 2) + ") is not modelled, at " +
                    DollarHex(at, 4));
  // Ordered by register code. Pointers are used because the auto-increment forms write the base
  // register back.
  std::uint16_t* const bases[3] = {&r.x, &r.y, &r.sp};
  std::uint16_t& base = *bases[rr];
  if ((xb & 0x20) == 0) {  // 5-bit constant offset
    column = 0;
    // Bit 4 is the sign: $0F adds 15, while $1F gives 31 - 32 = -1.
    const int n = (xb & 0x10) ? (xb & 0x1F) - 32 : (xb & 0x1F);
    return U16(static_cast<unsigned>(base + n));
  }
  if ((xb & 0xE0) != 0xE0) {  // auto pre/post increment or decrement by 1 to 8
    column = 0;
    const int n = xb & 0x0F;
    // The low four bits encode 1 to 8 as 0 to 7 and -8 to -1 as 8 to 15, so there is no step of
    // zero.
    const int delta = (n & 8) ? n - 16 : n + 1;
    const bool post = (xb & 0x10) != 0;
    const std::uint16_t before = base;
    base = U16(static_cast<unsigned>(base + delta));
    // The register is updated either way; only the address differs. With X=$1000, postbyte $30
    // yields $1000 and leaves X=$1001, while $2F yields $0FFF and leaves X=$0FFF.
    return post ? before : base;
  }
  switch (xb & 0x07) {
    case 0:  // 9-bit offset, positive
    case 1:  // 9-bit offset, negative
      column = 1;
      // Bit 0 of the postbyte is the ninth, sign bit of the offset. Postbyte $E1 followed by $F0
      // gives 240 - 256 = -16.
      return U16(base + c.Fetch8() - ((xb & 1) ? 256U : 0U));
    case 2:
      column = 2;
      return U16(base + c.Fetch16());
    case 3:
      column = 4;
      // The offset bytes are fetched first, then the operand's address is read from the word at
      // base plus offset.
      return c.Read16(U16(base + c.Fetch16()));
    case 4:
      column = 0;
      // Accumulator offsets are unsigned: A=$FF adds 255 and does not subtract 1.
      return U16(base + r.a);
    case 5:
      column = 0;
      return U16(base + r.b);
    case 6:
      column = 0;
      return U16(base + D(r));
    default:
      column = 3;
      return c.Read16(U16(base + D(r)));
  }
}

// Fetches operand bytes strictly in their encoded order, each fetch moving PC on, so on return PC
// is at the next instruction. `at` is the address of the opcode's first byte and serves only the
// error messages.
Operand Decode(Cpu12& c, const Op& op, std::uint16_t at) {
  Operand o;
  auto indexed = [&] {
    o.address = IndexedAddress(c, c.Fetch8(), o.column, at);
    // IndexedAddress decodes any postbyte, so forms this instruction lacks are caught here, by a
    // timing of 0.
    if (op.cycles[static_cast<std::size_t>(o.column)] == 0)
      throw ModelStop(std::string(op.name) + " has no indirect indexed form, at " + DollarHex(at, 4));
  };
  auto relative8 = [&] {
    const int rel = c.Fetch8();
    // Sign-extends the byte: $FE becomes -2, which takes a two-byte branch back to itself.
    o.offset = rel >= 0x80 ? rel - 0x100 : rel;
  };
  switch (op.mode) {
    case Mode::Inh:
      break;
    case Mode::Imm8:
      o.immediate = true;
      o.value = c.Fetch8();
      break;
    case Mode::Imm16:
      o.immediate = true;
      o.value = c.Fetch16();
      break;
    case Mode::Dir:
      // Direct addresses are a single byte, so they reach only $0000 to $00FF.
      o.address = c.Fetch8();
      break;
    case Mode::Ext:
      o.address = c.Fetch16();
      break;
    case Mode::Idx:
      indexed();
      break;
    case Mode::Rel8:
      relative8();
      break;
    case Mode::Loop:
      o.value = c.Fetch8();
      // Bit 4 of the postbyte is the offset's sign. Postbyte $35 with $FD is DBNE on X with offset
      // -3, which branches back to the start of this three-byte instruction.
      o.offset = c.Fetch8() - ((o.value & 0x10) ? 256 : 0);
      break;
    case Mode::Post:
      o.value = c.Fetch8();
      break;
    case Mode::DirMask:
      o.address = c.Fetch8();
      o.mask = c.Fetch8();
      break;
    case Mode::ExtMask:
      o.address = c.Fetch16();
      o.mask = c.Fetch8();
      break;
    case Mode::IdxMask:
      indexed();
      // The mask follows whatever offset bytes the postbyte called for, so it can be fetched only
      // once the address has been worked out.
      o.mask = c.Fetch8();
      break;
    case Mode::DirMaskRel:
      o.address = c.Fetch8();
      o.mask = c.Fetch8();
      relative8();
      break;
    case Mode::ExtMaskRel:
      o.address = c.Fetch16();
      o.mask = c.Fetch8();
      relative8();
      break;
    case Mode::IdxMaskRel:
      indexed();
      o.mask = c.Fetch8();
      relative8();
      break;
    case Mode::Imm8Ext:
      o.immediate = true;
      o.value = c.Fetch8();
      o.target = c.Fetch16();
      break;
    case Mode::ExtExt8:
    case Mode::ExtExt16:
      o.address = c.Fetch16();
      o.target = c.Fetch16();
      break;
    case Mode::Imm16Ext:
      o.immediate = true;
      o.value = c.Fetch16();
      o.target = c.Fetch16();
      break;
  }
  return o;
}

}  // namespace

// Clears the registers before reading the vector, so SP starts at 0 and the program has to load it
// before using the stack.
void Cpu12::Reset(std::uint16_t vector) {
  regs_ = {};
  regs_.ccr = kS | kX | kI;
  regs_.pc = Read16(vector);
}

// The cycle count is returned, not accumulated; keeping time is up to the caller.
int Cpu12::Step() {
  const std::uint16_t at = regs_.pc;
  const std::uint8_t first = Fetch8();
  const bool page2 = first == 0x18;
  const std::uint8_t code = page2 ? Fetch8() : first;
  const Op* op = (page2 ? Map().page2 : Map().page1)[code];
  if (op == nullptr)
    throw ModelStop("unknown opcode " + (page2 ? std::string("$18 ") : std::string()) + DollarHex(code, 2) + " at " +
                    DollarHex(at, 4));
  const Operand o = Decode(*this, *op, at);
  const bool taken = op->exec(*this, o);
  // Applied after the handler has run, so the offset counts from the next instruction. The sum
  // wraps within 16 bits.
  if (Branches(op->mode) && taken) regs_.pc = U16(static_cast<unsigned>(regs_.pc + o.offset));
  // Only short branches have separate taken and not-taken figures. Bit-test branches and loop
  // primitives cost the same either way.
  if (op->mode == Mode::Rel8) return op->cycles[taken ? 0 : 1];
  return op->cycles[Indexed(op->mode) ? static_cast<std::size_t>(o.column) : 0];
}

std::uint16_t Cpu12::Read16(std::uint16_t address) {
  // Reading the high byte in its own statement fixes the order of the two bus accesses, which a
  // single expression would leave to the compiler.
  const unsigned high = Read8(address);
  // The second address wraps, so a word at $FFFF takes its low byte from $0000.
  return U16((high << 8) | Read8(U16(address + 1U)));
}

void Cpu12::Write16(std::uint16_t address, std::uint16_t value) {
  Write8(address, U8(value >> 8));
  Write8(U16(address + 1U), U8(value));
}

// PC moves only after both bytes are read, and wraps past $FFFF.
std::uint16_t Cpu12::Fetch16() {
  const std::uint16_t value = Read16(regs_.pc);
  regs_.pc = U16(regs_.pc + 2U);
  return value;
}

// SP points at the last byte pushed, so it moves down before the write. With SP=$0C00, pushing
// $1234 leaves SP=$0BFE, with $12 at $0BFE and $34 at $0BFF.
void Cpu12::Push16(std::uint16_t value) {
  regs_.sp = U16(regs_.sp - 2U);
  Write16(regs_.sp, value);
}

// The reverse of Push16: read first, then move SP up. Stack limits are not checked; SP simply
// wraps.
std::uint16_t Cpu12::Pull16() {
  const std::uint16_t value = Read16(regs_.sp);
  regs_.sp = U16(regs_.sp + 2U);
  return value;
}

// Moves SP by one, so two byte pushes, low byte first, lay out memory as one Push16 does.
void Cpu12::Push8(std::uint8_t value) {
  regs_.sp = U16(regs_.sp - 1U);
  Write8(regs_.sp, value);
}

std::uint8_t Cpu12::Pull8() {
  const std::uint8_t value = Read8(regs_.sp);
  regs_.sp = U16(regs_.sp + 1U);
  return value;
}

}  // namespace brenmoor::sim
