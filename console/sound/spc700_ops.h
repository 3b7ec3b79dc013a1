// The 256 sound-processor opcode handlers, written once over a memory policy
// M (static Read(uint16_t) and Write(uint16_t, uint8_t)) for data accesses.
// The sound unit instantiates it with its address decode; the per-opcode
// vectors instantiate it with flat memory. Opcode bytes, operand bytes other
// than immediates and PCALL, and the stack go straight to sound RAM.
#pragma once

#include <cstdint>

#include "console/sound/spc700.h"

namespace console::spc700ops {

enum AluKind { kOr, kAnd, kEor, kCmp, kAdc, kSbc };
enum ShiftKind { kAsl, kRol, kLsr, kRor };

template <class M>
struct Ops {
  static inline Spc700Registers& r = spc700;

  // ---- operand fetch and effective addresses
  static uint8_t Fetch() { return r.memory[r.pc++]; }
  static uint16_t Fetch16() {
    const uint16_t lo = Fetch();
    return uint16_t(lo | Fetch() << 8);
  }
  static uint8_t Imm() { return M::Read(r.pc++); }
  static uint16_t Dp() { return uint16_t(r.directPage + Fetch()); }
  static uint16_t DpX() { return uint16_t(r.directPage + uint8_t(Fetch() + r.x)); }
  static uint16_t DpY() { return uint16_t(r.directPage + uint8_t(Fetch() + r.y)); }
  static uint16_t Abs() { return Fetch16(); }
  static uint16_t AbsX() { return uint16_t(Fetch16() + r.x); }
  static uint16_t AbsY() { return uint16_t(Fetch16() + r.y); }
  static uint16_t AtX() { return uint16_t(r.directPage + r.x); }
  static uint16_t AtY() { return uint16_t(r.directPage + r.y); }
  // Pointers are read at p and p + 1 with no wrap inside the page.
  static uint16_t ReadWord(uint16_t p) {
    const uint8_t lo = M::Read(p);
    return uint16_t(lo | M::Read(uint16_t(p + 1)) << 8);
  }
  static uint16_t IndX() { return ReadWord(DpX()); }
  static uint16_t IndY() { return uint16_t(ReadWord(Dp()) + r.y); }

  static SoundClock Cost(uint8_t op) { return Spc700ScaledCycles[op]; }

  // ---- flags
  static bool C() { return r.psw & kSpcC; }
  static void SetC(bool c) { r.psw = uint8_t((r.psw & ~kSpcC) | (c ? kSpcC : 0)); }
  static void Nz16(uint16_t w) { r.nz = uint8_t((w != 0 ? 1 : 0) | (w >> 8)); }

  // ---- stack
  static void Push(uint8_t v) { r.memory[0x100 | r.sp] = v; --r.sp; }
  static uint8_t Pop() { ++r.sp; return r.memory[0x100 | r.sp]; }
  static void PushPc() { Push(uint8_t(r.pc >> 8)); Push(uint8_t(r.pc)); }

  // ---- arithmetic and logic
  template <int K>
  static uint8_t Alu(uint8_t d, uint8_t s) {
    if constexpr (K == kOr) {
      r.nz = uint8_t(d | s);
      return r.nz;
    } else if constexpr (K == kAnd) {
      r.nz = uint8_t(d & s);
      return r.nz;
    } else if constexpr (K == kEor) {
      r.nz = uint8_t(d ^ s);
      return r.nz;
    } else if constexpr (K == kCmp) {
      SetC(d >= s);
      r.nz = uint8_t(d - s);
      return d;
    } else if constexpr (K == kAdc) {
      const int v = d + s + (r.psw & kSpcC);
      uint8_t p = r.psw & uint8_t(~(kSpcC | kSpcV | kSpcH));
      if (v > 0xFF) p |= kSpcC;
      if ((d ^ v) & ~(d ^ s) & 0x80) p |= kSpcV;
      r.psw = p;
      r.nz = uint8_t(v);
      return r.nz;
    } else {
      const int v = d - s - (1 - (r.psw & kSpcC));
      uint8_t p = r.psw & uint8_t(~(kSpcC | kSpcV | kSpcH));
      if (v >= 0) p |= kSpcC;
      if ((d ^ s) & (d ^ v) & 0x80) p |= kSpcV;
      r.psw = p;
      r.nz = uint8_t(v);
      return r.nz;
    }
  }

  // Row pairs 0-1 OR, 2-3 AND, 4-5 EOR, 6-7 CMP, 8-9 ADC, A-B SBC.
  template <uint8_t Op>
  static SoundClock AluA(uint8_t v) {
    r.a = Alu<(Op >> 5)>(r.a, v);
    return Cost(Op);
  }
  // Memory destination; OR and EOR read the destination first, the others the source.
  template <uint8_t Op>
  static SoundClock AluMem(uint16_t dst, uint16_t src) {
    constexpr int K = Op >> 5;
    uint8_t d, s;
    if constexpr (K == kOr || K == kEor) {
      d = M::Read(dst);
      s = M::Read(src);
    } else {
      s = M::Read(src);
      d = M::Read(dst);
    }
    const uint8_t v = Alu<K>(d, s);
    if constexpr (K != kCmp) M::Write(dst, v);
    return Cost(Op);
  }
  template <uint8_t Op>
  static SoundClock AluDpDp() {
    const uint16_t src = Dp();
    return AluMem<Op>(Dp(), src);
  }
  template <uint8_t Op>
  static SoundClock AluDpImm() {
    constexpr int K = Op >> 5;
    const uint8_t s = Imm();
    const uint16_t dst = Dp();
    const uint8_t v = Alu<K>(M::Read(dst), s);
    if constexpr (K != kCmp) M::Write(dst, v);
    return Cost(Op);
  }
  template <uint8_t Op>
  static SoundClock AluXY() { return AluMem<Op>(AtX(), AtY()); }

  template <uint8_t Op>
  static SoundClock CompareReg(uint8_t reg, uint8_t v) {
    Alu<kCmp>(reg, v);
    return Cost(Op);
  }

  template <int K>
  static uint8_t Shift(uint8_t v) {
    uint8_t out;
    bool c;
    if constexpr (K == kAsl) { c = v & 0x80; out = uint8_t(v << 1); }
    else if constexpr (K == kRol) { c = v & 0x80; out = uint8_t(v << 1 | (r.psw & kSpcC)); }
    else if constexpr (K == kLsr) { c = v & 1; out = uint8_t(v >> 1); }
    else { c = v & 1; out = uint8_t(v >> 1 | (r.psw & kSpcC) << 7); }
    SetC(c);
    r.nz = out;
    return out;
  }
  // Rows 0 ASL, 2 ROL, 4 LSR, 6 ROR (odd rows the indexed forms).
  template <uint8_t Op>
  static SoundClock ShiftMem(uint16_t a) {
    M::Write(a, Shift<((Op >> 5) & 3)>(M::Read(a)));
    return Cost(Op);
  }
  template <uint8_t Op>
  static SoundClock ShiftA() {
    r.a = Shift<((Op >> 5) & 3)>(r.a);
    return Cost(Op);
  }
  template <uint8_t Op, int Delta>
  static SoundClock StepMem(uint16_t a) {
    r.nz = uint8_t(M::Read(a) + Delta);
    M::Write(a, r.nz);
    return Cost(Op);
  }
  template <uint8_t Op, int Delta>
  static SoundClock StepReg(uint8_t& reg) {
    reg = uint8_t(reg + Delta);
    r.nz = reg;
    return Cost(Op);
  }

  template <uint8_t Op>
  static SoundClock Load(uint8_t& reg, uint8_t v) {
    reg = v;
    r.nz = v;
    return Cost(Op);
  }
  template <uint8_t Op>
  static SoundClock Store(uint16_t a, uint8_t v) {
    M::Write(a, v);
    return Cost(Op);
  }

  // ---- branches
  template <uint8_t Op>
  static SoundClock Branch(bool take) {
    const int8_t offset = int8_t(Fetch());
    if (!take) return Cost(Op);
    r.pc = uint16_t(r.pc + offset);
    return Cost(Op) + Spc700BranchExtra;
  }
  // BBS on even rows, BBC on odd rows; bit = row / 2.
  template <uint8_t Op>
  static SoundClock BranchBit() {
    const bool set = (M::Read(Dp()) >> (Op >> 5)) & 1;
    return Branch<Op>((Op & 0x10) ? !set : set);
  }
  // SET1 on even rows, CLR1 on odd rows.
  template <uint8_t Op>
  static SoundClock SetClearBit() {
    const uint16_t a = Dp();
    const uint8_t v = M::Read(a);
    const uint8_t mask = uint8_t(1 << (Op >> 5));
    M::Write(a, (Op & 0x10) ? uint8_t(v & ~mask) : uint8_t(v | mask));
    return Cost(Op);
  }
  template <uint8_t Op>
  static SoundClock Tcall() {
    PushPc();
    r.pc = ReadWord(uint16_t(0xFFDE - 2 * (Op >> 4)));
    return Cost(Op);
  }

  // ---- 13-bit address / bit-number operands
  struct MemBit {
    uint16_t address;
    int bit;
    bool Get() const { return (M::Read(address) >> bit) & 1; }
  };
  static MemBit FetchMemBit() {
    const uint16_t w = Fetch16();
    return {uint16_t(w & 0x1FFF), w >> 13};
  }

  // ---- word operations: high byte read first, d + 1 not wrapped in the page
  static uint16_t ReadDpWord(uint16_t a) {
    const uint8_t hi = M::Read(uint16_t(a + 1));
    return uint16_t(M::Read(a) | hi << 8);
  }
  static uint16_t Ya() { return uint16_t(r.y << 8 | r.a); }
  static void SetYa(uint16_t w) { r.a = uint8_t(w); r.y = uint8_t(w >> 8); }
  template <uint8_t Op, int Delta>
  static SoundClock StepWord() {
    const uint16_t a = Dp();
    const uint16_t w = uint16_t(ReadDpWord(a) + Delta);
    M::Write(a, uint8_t(w));
    M::Write(uint16_t(a + 1), uint8_t(w >> 8));
    Nz16(w);
    return Cost(Op);
  }

  // ==== the handlers, in opcode order
  // 0x
  static SoundClock Op00() { return Cost(0x00); }  // NOP
  static SoundClock Op01() { return Tcall<0x01>(); }  // TCALL 0
  static SoundClock Op02() { return SetClearBit<0x02>(); }  // SET1 d.0
  static SoundClock Op03() { return BranchBit<0x03>(); }  // BBS d.0,r
  static SoundClock Op04() { return AluA<0x04>(M::Read(Dp())); }  // OR A,d
  static SoundClock Op05() { return AluA<0x05>(M::Read(Abs())); }  // OR A,!a
  static SoundClock Op06() { return AluA<0x06>(M::Read(AtX())); }  // OR A,(X)
  static SoundClock Op07() { return AluA<0x07>(M::Read(IndX())); }  // OR A,[d+X]
  static SoundClock Op08() { return AluA<0x08>(Imm()); }  // OR A,#i
  static SoundClock Op09() { return AluDpDp<0x09>(); }  // OR dd,ds
  static SoundClock Op0A() {  // OR1 C,m.b
    const MemBit m = FetchMemBit();
    SetC(C() | m.Get());
    return Cost(0x0A);
  }
  static SoundClock Op0B() { return ShiftMem<0x0B>(Dp()); }  // ASL d
  static SoundClock Op0C() { return ShiftMem<0x0C>(Abs()); }  // ASL !a
  static SoundClock Op0D() {  // PUSH PSW
    Push(Spc700PackPsw());
    return Cost(0x0D);
  }
  static SoundClock Op0E() {  // TSET1 !a
    const uint16_t a = Abs();
    const uint8_t m = M::Read(a);
    M::Write(a, uint8_t(m | r.a));
    r.nz = uint8_t(r.a & m);
    return Cost(0x0E);
  }
  static SoundClock Op0F() { return Cost(0x0F); }  // BRK: nothing but its cost

  // 1x
  static SoundClock Op10() { return Branch<0x10>(!(r.nz & 0x80)); }  // BPL
  static SoundClock Op11() { return Tcall<0x11>(); }  // TCALL 1
  static SoundClock Op12() { return SetClearBit<0x12>(); }  // CLR1 d.0
  static SoundClock Op13() { return BranchBit<0x13>(); }  // BBC d.0,r
  static SoundClock Op14() { return AluA<0x14>(M::Read(DpX())); }  // OR A,d+X
  static SoundClock Op15() { return AluA<0x15>(M::Read(AbsX())); }  // OR A,!a+X
  static SoundClock Op16() { return AluA<0x16>(M::Read(AbsY())); }  // OR A,!a+Y
  static SoundClock Op17() { return AluA<0x17>(M::Read(IndY())); }  // OR A,[d]+Y
  static SoundClock Op18() { return AluDpImm<0x18>(); }  // OR d,#i
  static SoundClock Op19() { return AluXY<0x19>(); }  // OR (X),(Y)
  static SoundClock Op1A() { return StepWord<0x1A, -1>(); }  // DECW d
  static SoundClock Op1B() { return ShiftMem<0x1B>(DpX()); }  // ASL d+X
  static SoundClock Op1C() { return ShiftA<0x1C>(); }  // ASL A
  static SoundClock Op1D() { return StepReg<0x1D, -1>(r.x); }  // DEC X
  static SoundClock Op1E() { return CompareReg<0x1E>(r.x, M::Read(Abs())); }  // CMP X,!a
  static SoundClock Op1F() {  // JMP [!a+X]
    r.pc = ReadWord(AbsX());
    return Cost(0x1F);
  }

  // 2x
  static SoundClock Op20() {  // CLRP
    r.psw &= uint8_t(~kSpcP);
    r.directPage = 0;
    return Cost(0x20);
  }
  static SoundClock Op21() { return Tcall<0x21>(); }  // TCALL 2
  static SoundClock Op22() { return SetClearBit<0x22>(); }  // SET1 d.1
  static SoundClock Op23() { return BranchBit<0x23>(); }  // BBS d.1,r
  static SoundClock Op24() { return AluA<0x24>(M::Read(Dp())); }  // AND A,d
  static SoundClock Op25() { return AluA<0x25>(M::Read(Abs())); }  // AND A,!a
  static SoundClock Op26() { return AluA<0x26>(M::Read(AtX())); }  // AND A,(X)
  static SoundClock Op27() { return AluA<0x27>(M::Read(IndX())); }  // AND A,[d+X]
  static SoundClock Op28() { return AluA<0x28>(Imm()); }  // AND A,#i
  static SoundClock Op29() { return AluDpDp<0x29>(); }  // AND dd,ds
  static SoundClock Op2A() {  // OR1 C,/m.b
    const MemBit m = FetchMemBit();
    SetC(C() | !m.Get());
    return Cost(0x2A);
  }
  static SoundClock Op2B() { return ShiftMem<0x2B>(Dp()); }  // ROL d
  static SoundClock Op2C() { return ShiftMem<0x2C>(Abs()); }  // ROL !a
  static SoundClock Op2D() { Push(r.a); return Cost(0x2D); }  // PUSH A
  static SoundClock Op2E() {  // CBNE d,r
    const uint8_t v = M::Read(Dp());
    return Branch<0x2E>(v != r.a);
  }
  static SoundClock Op2F() { return Branch<0x2F>(true); }  // BRA

  // 3x
  static SoundClock Op30() { return Branch<0x30>(r.nz & 0x80); }  // BMI
  static SoundClock Op31() { return Tcall<0x31>(); }  // TCALL 3
  static SoundClock Op32() { return SetClearBit<0x32>(); }  // CLR1 d.1
  static SoundClock Op33() { return BranchBit<0x33>(); }  // BBC d.1,r
  static SoundClock Op34() { return AluA<0x34>(M::Read(DpX())); }  // AND A,d+X
  static SoundClock Op35() { return AluA<0x35>(M::Read(AbsX())); }  // AND A,!a+X
  static SoundClock Op36() { return AluA<0x36>(M::Read(AbsY())); }  // AND A,!a+Y
  static SoundClock Op37() { return AluA<0x37>(M::Read(IndY())); }  // AND A,[d]+Y
  static SoundClock Op38() { return AluDpImm<0x38>(); }  // AND d,#i
  static SoundClock Op39() { return AluXY<0x39>(); }  // AND (X),(Y)
  static SoundClock Op3A() { return StepWord<0x3A, 1>(); }  // INCW d
  static SoundClock Op3B() { return ShiftMem<0x3B>(DpX()); }  // ROL d+X
  static SoundClock Op3C() { return ShiftA<0x3C>(); }  // ROL A
  static SoundClock Op3D() { return StepReg<0x3D, 1>(r.x); }  // INC X
  static SoundClock Op3E() { return CompareReg<0x3E>(r.x, M::Read(Dp())); }  // CMP X,d
  static SoundClock Op3F() {  // CALL !a
    const uint16_t target = Abs();
    PushPc();
    r.pc = target;
    return Cost(0x3F);
  }

  // 4x
  static SoundClock Op40() {  // SETP
    r.psw |= kSpcP;
    r.directPage = 0x100;
    return Cost(0x40);
  }
  static SoundClock Op41() { return Tcall<0x41>(); }  // TCALL 4
  static SoundClock Op42() { return SetClearBit<0x42>(); }  // SET1 d.2
  static SoundClock Op43() { return BranchBit<0x43>(); }  // BBS d.2,r
  static SoundClock Op44() { return AluA<0x44>(M::Read(Dp())); }  // EOR A,d
  static SoundClock Op45() { return AluA<0x45>(M::Read(Abs())); }  // EOR A,!a
  static SoundClock Op46() { return AluA<0x46>(M::Read(AtX())); }  // EOR A,(X)
  static SoundClock Op47() { return AluA<0x47>(M::Read(IndX())); }  // EOR A,[d+X]
  static SoundClock Op48() { return AluA<0x48>(Imm()); }  // EOR A,#i
  static SoundClock Op49() { return AluDpDp<0x49>(); }  // EOR dd,ds
  static SoundClock Op4A() {  // AND1 C,m.b
    const MemBit m = FetchMemBit();
    SetC(C() & m.Get());
    return Cost(0x4A);
  }
  static SoundClock Op4B() { return ShiftMem<0x4B>(Dp()); }  // LSR d
  static SoundClock Op4C() { return ShiftMem<0x4C>(Abs()); }  // LSR !a
  static SoundClock Op4D() { Push(r.x); return Cost(0x4D); }  // PUSH X
  static SoundClock Op4E() {  // TCLR1 !a
    const uint16_t a = Abs();
    const uint8_t m = M::Read(a);
    M::Write(a, uint8_t(m & ~r.a));
    r.nz = uint8_t(r.a & m);
    return Cost(0x4E);
  }
  static SoundClock Op4F() {  // PCALL u
    const uint8_t u = Imm();
    PushPc();
    r.pc = uint16_t(0xFF00 + u);
    return Cost(0x4F);
  }

  // 5x
  static SoundClock Op50() { return Branch<0x50>(!(r.psw & kSpcV)); }  // BVC
  static SoundClock Op51() { return Tcall<0x51>(); }  // TCALL 5
  static SoundClock Op52() { return SetClearBit<0x52>(); }  // CLR1 d.2
  static SoundClock Op53() { return BranchBit<0x53>(); }  // BBC d.2,r
  static SoundClock Op54() { return AluA<0x54>(M::Read(DpX())); }  // EOR A,d+X
  static SoundClock Op55() { return AluA<0x55>(M::Read(AbsX())); }  // EOR A,!a+X
  static SoundClock Op56() { return AluA<0x56>(M::Read(AbsY())); }  // EOR A,!a+Y
  static SoundClock Op57() { return AluA<0x57>(M::Read(IndY())); }  // EOR A,[d]+Y
  static SoundClock Op58() { return AluDpImm<0x58>(); }  // EOR d,#i
  static SoundClock Op59() { return AluXY<0x59>(); }  // EOR (X),(Y)
  static SoundClock Op5A() {  // CMPW YA,d
    const uint16_t w = ReadDpWord(Dp());
    SetC(Ya() >= w);
    Nz16(uint16_t(Ya() - w));
    return Cost(0x5A);
  }
  static SoundClock Op5B() { return ShiftMem<0x5B>(DpX()); }  // LSR d+X
  static SoundClock Op5C() { return ShiftA<0x5C>(); }  // LSR A
  static SoundClock Op5D() { return Load<0x5D>(r.x, r.a); }  // MOV X,A
  static SoundClock Op5E() { return CompareReg<0x5E>(r.y, M::Read(Abs())); }  // CMP Y,!a
  static SoundClock Op5F() { r.pc = Abs(); return Cost(0x5F); }  // JMP !a

  // 6x
  static SoundClock Op60() { SetC(false); return Cost(0x60); }  // CLRC
  static SoundClock Op61() { return Tcall<0x61>(); }  // TCALL 6
  static SoundClock Op62() { return SetClearBit<0x62>(); }  // SET1 d.3
  static SoundClock Op63() { return BranchBit<0x63>(); }  // BBS d.3,r
  static SoundClock Op64() { return AluA<0x64>(M::Read(Dp())); }  // CMP A,d
  static SoundClock Op65() { return AluA<0x65>(M::Read(Abs())); }  // CMP A,!a
  static SoundClock Op66() { return AluA<0x66>(M::Read(AtX())); }  // CMP A,(X)
  static SoundClock Op67() { return AluA<0x67>(M::Read(IndX())); }  // CMP A,[d+X]
  static SoundClock Op68() { return AluA<0x68>(Imm()); }  // CMP A,#i
  static SoundClock Op69() { return AluDpDp<0x69>(); }  // CMP dd,ds
  static SoundClock Op6A() {  // AND1 C,/m.b
    const MemBit m = FetchMemBit();
    SetC(C() & !m.Get());
    return Cost(0x6A);
  }
  static SoundClock Op6B() { return ShiftMem<0x6B>(Dp()); }  // ROR d
  static SoundClock Op6C() { return ShiftMem<0x6C>(Abs()); }  // ROR !a
  static SoundClock Op6D() { Push(r.y); return Cost(0x6D); }  // PUSH Y
  static SoundClock Op6E() {  // DBNZ d,r
    const uint16_t a = Dp();
    const uint8_t v = uint8_t(M::Read(a) - 1);
    M::Write(a, v);
    return Branch<0x6E>(v != 0);
  }
  static SoundClock Op6F() {  // RET
    const uint8_t lo = Pop();
    r.pc = uint16_t(lo | Pop() << 8);
    return Cost(0x6F);
  }

  // 7x
  static SoundClock Op70() { return Branch<0x70>(r.psw & kSpcV); }  // BVS
  static SoundClock Op71() { return Tcall<0x71>(); }  // TCALL 7
  static SoundClock Op72() { return SetClearBit<0x72>(); }  // CLR1 d.3
  static SoundClock Op73() { return BranchBit<0x73>(); }  // BBC d.3,r
  static SoundClock Op74() { return AluA<0x74>(M::Read(DpX())); }  // CMP A,d+X
  static SoundClock Op75() { return AluA<0x75>(M::Read(AbsX())); }  // CMP A,!a+X
  static SoundClock Op76() { return AluA<0x76>(M::Read(AbsY())); }  // CMP A,!a+Y
  static SoundClock Op77() { return AluA<0x77>(M::Read(IndY())); }  // CMP A,[d]+Y
  static SoundClock Op78() { return AluDpImm<0x78>(); }  // CMP d,#i
  static SoundClock Op79() { return AluXY<0x79>(); }  // CMP (X),(Y)
  static SoundClock Op7A() {  // ADDW YA,d
    const uint16_t w = ReadDpWord(Dp());
    const uint16_t ya = Ya();
    const uint32_t s = uint32_t(ya) + w;
    uint8_t p = r.psw & uint8_t(~(kSpcC | kSpcV | kSpcH));
    if (s > 0xFFFF) p |= kSpcC;
    if ((ya ^ s) & ~(ya ^ w) & 0x8000) p |= kSpcV;
    r.psw = p;
    SetYa(uint16_t(s));
    Nz16(uint16_t(s));
    return Cost(0x7A);
  }
  static SoundClock Op7B() { return ShiftMem<0x7B>(DpX()); }  // ROR d+X
  static SoundClock Op7C() { return ShiftA<0x7C>(); }  // ROR A
  static SoundClock Op7D() { return Load<0x7D>(r.a, r.x); }  // MOV A,X
  static SoundClock Op7E() { return CompareReg<0x7E>(r.y, M::Read(Dp())); }  // CMP Y,d
  static SoundClock Op7F() {  // RETI
    Spc700LoadPsw(Pop());
    const uint8_t lo = Pop();
    r.pc = uint16_t(lo | Pop() << 8);
    return Cost(0x7F);
  }

  // 8x
  static SoundClock Op80() { SetC(true); return Cost(0x80); }  // SETC
  static SoundClock Op81() { return Tcall<0x81>(); }  // TCALL 8
  static SoundClock Op82() { return SetClearBit<0x82>(); }  // SET1 d.4
  static SoundClock Op83() { return BranchBit<0x83>(); }  // BBS d.4,r
  static SoundClock Op84() { return AluA<0x84>(M::Read(Dp())); }  // ADC A,d
  static SoundClock Op85() { return AluA<0x85>(M::Read(Abs())); }  // ADC A,!a
  static SoundClock Op86() { return AluA<0x86>(M::Read(AtX())); }  // ADC A,(X)
  static SoundClock Op87() { return AluA<0x87>(M::Read(IndX())); }  // ADC A,[d+X]
  static SoundClock Op88() { return AluA<0x88>(Imm()); }  // ADC A,#i
  static SoundClock Op89() { return AluDpDp<0x89>(); }  // ADC dd,ds
  static SoundClock Op8A() {  // EOR1 C,m.b
    const MemBit m = FetchMemBit();
    SetC(C() ^ m.Get());
    return Cost(0x8A);
  }
  static SoundClock Op8B() { return StepMem<0x8B, -1>(Dp()); }  // DEC d
  static SoundClock Op8C() { return StepMem<0x8C, -1>(Abs()); }  // DEC !a
  static SoundClock Op8D() { return Load<0x8D>(r.y, Imm()); }  // MOV Y,#i
  static SoundClock Op8E() { Spc700LoadPsw(Pop()); return Cost(0x8E); }  // POP PSW
  static SoundClock Op8F() {  // MOV d,#i
    const uint8_t v = Imm();
    return Store<0x8F>(Dp(), v);
  }

  // 9x
  static SoundClock Op90() { return Branch<0x90>(!C()); }  // BCC
  static SoundClock Op91() { return Tcall<0x91>(); }  // TCALL 9
  static SoundClock Op92() { return SetClearBit<0x92>(); }  // CLR1 d.4
  static SoundClock Op93() { return BranchBit<0x93>(); }  // BBC d.4,r
  static SoundClock Op94() { return AluA<0x94>(M::Read(DpX())); }  // ADC A,d+X
  static SoundClock Op95() { return AluA<0x95>(M::Read(AbsX())); }  // ADC A,!a+X
  static SoundClock Op96() { return AluA<0x96>(M::Read(AbsY())); }  // ADC A,!a+Y
  static SoundClock Op97() { return AluA<0x97>(M::Read(IndY())); }  // ADC A,[d]+Y
  static SoundClock Op98() { return AluDpImm<0x98>(); }  // ADC d,#i
  static SoundClock Op99() { return AluXY<0x99>(); }  // ADC (X),(Y)
  static SoundClock Op9A() {  // SUBW YA,d
    const uint16_t w = ReadDpWord(Dp());
    const uint16_t ya = Ya();
    const uint32_t s = uint32_t(ya) - w;
    uint8_t p = r.psw & uint8_t(~(kSpcC | kSpcV | kSpcH));
    if (ya >= w) p |= kSpcC;
    if ((ya ^ s) & (ya ^ w) & 0x8000) p |= kSpcV;
    r.psw = p;
    SetYa(uint16_t(s));
    Nz16(uint16_t(s));
    return Cost(0x9A);
  }
  static SoundClock Op9B() { return StepMem<0x9B, -1>(DpX()); }  // DEC d+X
  static SoundClock Op9C() { return StepReg<0x9C, -1>(r.a); }  // DEC A
  static SoundClock Op9D() { return Load<0x9D>(r.x, r.sp); }  // MOV X,SP
  static SoundClock Op9E() {  // DIV YA,X
    r.psw &= uint8_t(~(kSpcN | kSpcV));
    if (r.x == 0) {
      r.a = r.y = 0xFF;
      r.psw |= kSpcV;
      r.nz = 0xFF;
    } else {
      const uint16_t ya = Ya();
      r.a = uint8_t(ya / r.x);
      r.y = uint8_t(ya % r.x);
      r.nz = r.a;
    }
    return Cost(0x9E);
  }
  static SoundClock Op9F() {  // XCN A
    r.a = uint8_t(r.a >> 4 | r.a << 4);
    r.nz = r.a;
    return Cost(0x9F);
  }

  // Ax
  static SoundClock OpA0() { r.psw |= kSpcI; return Cost(0xA0); }  // EI
  static SoundClock OpA1() { return Tcall<0xA1>(); }  // TCALL 10
  static SoundClock OpA2() { return SetClearBit<0xA2>(); }  // SET1 d.5
  static SoundClock OpA3() { return BranchBit<0xA3>(); }  // BBS d.5,r
  static SoundClock OpA4() { return AluA<0xA4>(M::Read(Dp())); }  // SBC A,d
  static SoundClock OpA5() { return AluA<0xA5>(M::Read(Abs())); }  // SBC A,!a
  static SoundClock OpA6() { return AluA<0xA6>(M::Read(AtX())); }  // SBC A,(X)
  static SoundClock OpA7() { return AluA<0xA7>(M::Read(IndX())); }  // SBC A,[d+X]
  static SoundClock OpA8() { return AluA<0xA8>(Imm()); }  // SBC A,#i
  static SoundClock OpA9() { return AluDpDp<0xA9>(); }  // SBC dd,ds
  static SoundClock OpAA() {  // MOV1 C,m.b
    SetC(FetchMemBit().Get());
    return Cost(0xAA);
  }
  static SoundClock OpAB() { return StepMem<0xAB, 1>(Dp()); }  // INC d
  static SoundClock OpAC() { return StepMem<0xAC, 1>(Abs()); }  // INC !a
  static SoundClock OpAD() { return CompareReg<0xAD>(r.y, Imm()); }  // CMP Y,#i
  static SoundClock OpAE() { r.a = Pop(); return Cost(0xAE); }  // POP A
  static SoundClock OpAF() {  // MOV (X)+,A
    M::Write(AtX(), r.a);
    ++r.x;
    return Cost(0xAF);
  }

  // Bx
  static SoundClock OpB0() { return Branch<0xB0>(C()); }  // BCS
  static SoundClock OpB1() { return Tcall<0xB1>(); }  // TCALL 11
  static SoundClock OpB2() { return SetClearBit<0xB2>(); }  // CLR1 d.5
  static SoundClock OpB3() { return BranchBit<0xB3>(); }  // BBC d.5,r
  static SoundClock OpB4() { return AluA<0xB4>(M::Read(DpX())); }  // SBC A,d+X
  static SoundClock OpB5() { return AluA<0xB5>(M::Read(AbsX())); }  // SBC A,!a+X
  static SoundClock OpB6() { return AluA<0xB6>(M::Read(AbsY())); }  // SBC A,!a+Y
  static SoundClock OpB7() { return AluA<0xB7>(M::Read(IndY())); }  // SBC A,[d]+Y
  static SoundClock OpB8() { return AluDpImm<0xB8>(); }  // SBC d,#i
  static SoundClock OpB9() { return AluXY<0xB9>(); }  // SBC (X),(Y)
  static SoundClock OpBA() {  // MOVW YA,d
    const uint16_t w = ReadDpWord(Dp());
    SetYa(w);
    Nz16(w);
    return Cost(0xBA);
  }
  static SoundClock OpBB() { return StepMem<0xBB, 1>(DpX()); }  // INC d+X
  static SoundClock OpBC() { return StepReg<0xBC, 1>(r.a); }  // INC A
  static SoundClock OpBD() { r.sp = r.x; return Cost(0xBD); }  // MOV SP,X
  static SoundClock OpBE() {  // DAS A
    // Arithmetic never produces H here, so only the nibble itself decides the
    // low adjust; C (no borrow) decides the high one, as after SBC.
    bool c = C();
    uint8_t a = r.a;
    if (!c || a > 0x99) {
      a = uint8_t(a - 0x60);
      c = false;
    }
    if ((a & 0x0F) > 9) a = uint8_t(a - 6);
    SetC(c);
    r.a = a;
    r.nz = a;
    return Cost(0xBE);
  }
  static SoundClock OpBF() {  // MOV A,(X)+
    r.a = M::Read(AtX());
    r.nz = r.a;
    ++r.x;
    return Cost(0xBF);
  }

  // Cx
  static SoundClock OpC0() { r.psw &= uint8_t(~kSpcI); return Cost(0xC0); }  // DI
  static SoundClock OpC1() { return Tcall<0xC1>(); }  // TCALL 12
  static SoundClock OpC2() { return SetClearBit<0xC2>(); }  // SET1 d.6
  static SoundClock OpC3() { return BranchBit<0xC3>(); }  // BBS d.6,r
  static SoundClock OpC4() { return Store<0xC4>(Dp(), r.a); }  // MOV d,A
  static SoundClock OpC5() { return Store<0xC5>(Abs(), r.a); }  // MOV !a,A
  static SoundClock OpC6() { return Store<0xC6>(AtX(), r.a); }  // MOV (X),A
  static SoundClock OpC7() { return Store<0xC7>(IndX(), r.a); }  // MOV [d+X],A
  static SoundClock OpC8() { return CompareReg<0xC8>(r.x, Imm()); }  // CMP X,#i
  static SoundClock OpC9() { return Store<0xC9>(Abs(), r.x); }  // MOV !a,X
  static SoundClock OpCA() {  // MOV1 m.b,C
    const MemBit m = FetchMemBit();
    const uint8_t v = M::Read(m.address);
    const uint8_t mask = uint8_t(1 << m.bit);
    M::Write(m.address, C() ? uint8_t(v | mask) : uint8_t(v & ~mask));
    return Cost(0xCA);
  }
  static SoundClock OpCB() { return Store<0xCB>(Dp(), r.y); }  // MOV d,Y
  static SoundClock OpCC() { return Store<0xCC>(Abs(), r.y); }  // MOV !a,Y
  static SoundClock OpCD() { return Load<0xCD>(r.x, Imm()); }  // MOV X,#i
  static SoundClock OpCE() { r.x = Pop(); return Cost(0xCE); }  // POP X
  static SoundClock OpCF() {  // MUL YA
    const uint16_t w = uint16_t(r.y * r.a);
    SetYa(w);
    Nz16(w);
    return Cost(0xCF);
  }

  // Dx
  static SoundClock OpD0() { return Branch<0xD0>(r.nz != 0); }  // BNE
  static SoundClock OpD1() { return Tcall<0xD1>(); }  // TCALL 13
  static SoundClock OpD2() { return SetClearBit<0xD2>(); }  // CLR1 d.6
  static SoundClock OpD3() { return BranchBit<0xD3>(); }  // BBC d.6,r
  static SoundClock OpD4() { return Store<0xD4>(DpX(), r.a); }  // MOV d+X,A
  static SoundClock OpD5() { return Store<0xD5>(AbsX(), r.a); }  // MOV !a+X,A
  static SoundClock OpD6() { return Store<0xD6>(AbsY(), r.a); }  // MOV !a+Y,A
  static SoundClock OpD7() { return Store<0xD7>(IndY(), r.a); }  // MOV [d]+Y,A
  static SoundClock OpD8() { return Store<0xD8>(Dp(), r.x); }  // MOV d,X
  static SoundClock OpD9() { return Store<0xD9>(DpY(), r.x); }  // MOV d+Y,X
  static SoundClock OpDA() {  // MOVW d,YA
    const uint16_t a = Dp();
    M::Write(a, r.a);
    M::Write(uint16_t(a + 1), r.y);
    return Cost(0xDA);
  }
  static SoundClock OpDB() { return Store<0xDB>(DpX(), r.y); }  // MOV d+X,Y
  static SoundClock OpDC() { return StepReg<0xDC, -1>(r.y); }  // DEC Y
  static SoundClock OpDD() { return Load<0xDD>(r.a, r.y); }  // MOV A,Y
  static SoundClock OpDE() {  // CBNE d+X,r
    const uint8_t v = M::Read(DpX());
    return Branch<0xDE>(v != r.a);
  }
  static SoundClock OpDF() {  // DAA A: decimal digits, ignoring C and H
    int lo = r.a & 0x0F, hi = r.a >> 4;
    bool c = false;
    if (lo > 9) { lo -= 10; ++hi; }
    if (hi > 9) { hi -= 10; c = true; }
    r.a = uint8_t((hi << 4) + lo);
    SetC(c);
    r.nz = r.a;
    return Cost(0xDF);
  }

  // Ex
  static SoundClock OpE0() { r.psw &= uint8_t(~(kSpcV | kSpcH)); return Cost(0xE0); }  // CLRV
  static SoundClock OpE1() { return Tcall<0xE1>(); }  // TCALL 14
  static SoundClock OpE2() { return SetClearBit<0xE2>(); }  // SET1 d.7
  static SoundClock OpE3() { return BranchBit<0xE3>(); }  // BBS d.7,r
  static SoundClock OpE4() { return Load<0xE4>(r.a, M::Read(Dp())); }  // MOV A,d
  static SoundClock OpE5() { return Load<0xE5>(r.a, M::Read(Abs())); }  // MOV A,!a
  static SoundClock OpE6() { return Load<0xE6>(r.a, M::Read(AtX())); }  // MOV A,(X)
  static SoundClock OpE7() { return Load<0xE7>(r.a, M::Read(IndX())); }  // MOV A,[d+X]
  static SoundClock OpE8() { return Load<0xE8>(r.a, Imm()); }  // MOV A,#i
  static SoundClock OpE9() { return Load<0xE9>(r.x, M::Read(Abs())); }  // MOV X,!a
  static SoundClock OpEA() {  // NOT1 m.b
    const MemBit m = FetchMemBit();
    M::Write(m.address, uint8_t(M::Read(m.address) ^ (1 << m.bit)));
    return Cost(0xEA);
  }
  static SoundClock OpEB() { return Load<0xEB>(r.y, M::Read(Dp())); }  // MOV Y,d
  static SoundClock OpEC() { return Load<0xEC>(r.y, M::Read(Abs())); }  // MOV Y,!a
  static SoundClock OpED() { r.psw ^= kSpcC; return Cost(0xED); }  // NOTC
  static SoundClock OpEE() { r.y = Pop(); return Cost(0xEE); }  // POP Y
  static SoundClock OpEF() { return Cost(0xEF); }  // SLEEP: runs on

  // Fx
  static SoundClock OpF0() { return Branch<0xF0>(r.nz == 0); }  // BEQ
  static SoundClock OpF1() { return Tcall<0xF1>(); }  // TCALL 15
  static SoundClock OpF2() { return SetClearBit<0xF2>(); }  // CLR1 d.7
  static SoundClock OpF3() { return BranchBit<0xF3>(); }  // BBC d.7,r
  static SoundClock OpF4() { return Load<0xF4>(r.a, M::Read(DpX())); }  // MOV A,d+X
  static SoundClock OpF5() { return Load<0xF5>(r.a, M::Read(AbsX())); }  // MOV A,!a+X
  static SoundClock OpF6() { return Load<0xF6>(r.a, M::Read(AbsY())); }  // MOV A,!a+Y
  static SoundClock OpF7() { return Load<0xF7>(r.a, M::Read(IndY())); }  // MOV A,[d]+Y
  static SoundClock OpF8() { return Load<0xF8>(r.x, M::Read(Dp())); }  // MOV X,d
  static SoundClock OpF9() { return Load<0xF9>(r.x, M::Read(DpY())); }  // MOV X,d+Y
  static SoundClock OpFA() {  // MOV dd,ds
    const uint8_t v = M::Read(Dp());
    return Store<0xFA>(Dp(), v);
  }
  static SoundClock OpFB() { return Load<0xFB>(r.y, M::Read(DpX())); }  // MOV Y,d+X
  static SoundClock OpFC() { return StepReg<0xFC, 1>(r.y); }  // INC Y
  static SoundClock OpFD() { return Load<0xFD>(r.y, r.a); }  // MOV Y,A
  static SoundClock OpFE() {  // DBNZ Y,r
    --r.y;
    return Branch<0xFE>(r.y != 0);
  }
  static SoundClock OpFF() { return Cost(0xFF); }  // STOP: runs on
};

#define SPC700_ROW(M, h)                                                                 \
  Ops<M>::Op##h##0, Ops<M>::Op##h##1, Ops<M>::Op##h##2, Ops<M>::Op##h##3, Ops<M>::Op##h##4, \
      Ops<M>::Op##h##5, Ops<M>::Op##h##6, Ops<M>::Op##h##7, Ops<M>::Op##h##8,               \
      Ops<M>::Op##h##9, Ops<M>::Op##h##A, Ops<M>::Op##h##B, Ops<M>::Op##h##C,               \
      Ops<M>::Op##h##D, Ops<M>::Op##h##E, Ops<M>::Op##h##F

template <class M>
inline constexpr Spc700Handler kTable[256] = {
    SPC700_ROW(M, 0), SPC700_ROW(M, 1), SPC700_ROW(M, 2), SPC700_ROW(M, 3),
    SPC700_ROW(M, 4), SPC700_ROW(M, 5), SPC700_ROW(M, 6), SPC700_ROW(M, 7),
    SPC700_ROW(M, 8), SPC700_ROW(M, 9), SPC700_ROW(M, A), SPC700_ROW(M, B),
    SPC700_ROW(M, C), SPC700_ROW(M, D), SPC700_ROW(M, E), SPC700_ROW(M, F),
};

#undef SPC700_ROW

}  // namespace console::spc700ops
