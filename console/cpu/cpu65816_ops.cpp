// The instruction set: one plain handler per opcode and register width, in
// four tables chosen by M and X. Each handler sets its base cost, moves PC
// past its operand and lets every access add its page's cost.
#include <type_traits>

#include "console/cpu/cpu65816_access.h"

namespace console {

// Gathers every handler as a static template with friend access to the processor. Entry<MX> maps
// each opcode to one instantiation, and BuildTable fills the four tables at compile time.
struct Cpu65816Ops {
  using Cpu = Cpu65816;

  // How an addressing mode is used; stores and read-modify-writes cost differently.
  enum Access { kRead, kStore, kRmw };
  enum Reg { kA, kX, kY };

  // ---- width helpers (W = 16-bit)

  template <bool W>
  static constexpr uint32_t Mask() { return W ? 0xFFFF : 0xFF; }
  template <bool W>
  static constexpr int TopBit() { return W ? 15 : 7; }

  // Z comes from the width-masked value and N from its top bit. For example, 8-bit r=0x180 gives
  // Z=0 (low byte 0x80) and N=1.
  template <bool W>
  static void SetNZ(Cpu& c, uint32_t r) {
    c.z_ = (r & Mask<W>()) == 0;
    c.n_ = uint8_t((r >> TopBit<W>()) & 1);
  }
  template <Reg R>
  static uint16_t& RegOf(Cpu& c) {
    if constexpr (R == kA) return c.a_;
    else if constexpr (R == kX) return c.x_;
    else return c.y_;
  }
  template <bool W>
  static uint32_t Low(uint16_t reg) { return reg & Mask<W>(); }
  // An 8-bit result replaces the low byte only.
  template <bool W>
  static void Put(uint16_t& reg, uint32_t v) {
    if constexpr (W) reg = uint16_t(v);
    else reg = uint16_t((reg & 0xFF00) | (v & 0xFF));
  }
  template <bool W>
  static uint32_t ReadW(Cpu& c, uint32_t a) {
    if constexpr (W) return c.Read16(a);
    else return c.Read8(a);
  }
  template <bool W>
  static void WriteW(Cpu& c, uint32_t a, uint32_t v) {
    if constexpr (W) c.Write16(a, uint16_t(v));
    else c.Write8(a, uint8_t(v));
  }
  template <bool W>
  static void PushW(Cpu& c, uint32_t v) {
    if constexpr (W) c.Push16(uint16_t(v));
    else c.Push8(uint8_t(v));
  }
  template <bool W>
  static uint32_t PullW(Cpu& c) {
    if constexpr (W) return c.Pull16();
    else return c.Pull8();
  }
  // The sum wraps within bank 0: D=0xFFF0 with operand 0x20 gives 0x0010.
  static uint32_t Dp(const Cpu& c, uint32_t op) { return uint16_t(c.d_ + (op & 0xFF)); }

  // ---- addressing modes: set the base cost, move PC, return the 24-bit address

  struct DirectPage {
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      // The base cost is two code bytes (c2_) plus dpx_. Read-modify-write adds 6 for its modify
      // step.
      c.cost_ = c.c2_ + c.dpx_ + (A == kRmw ? 6 : 0);
      c.pc_ = uint16_t(c.pc_ + 1);
      return Dp(c, op);
    }
  };
  template <Reg R>
  struct DirectPageIndexed {
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      // Indexing adds 6, and read-modify-write adds another 6, making 12.
      c.cost_ = c.c2_ + c.dpx_ + (A == kRmw ? 12 : 6);
      c.pc_ = uint16_t(c.pc_ + 1);
      // The full index is added and the result wraps within bank 0, whatever the index width.
      return uint16_t(c.d_ + (op & 0xFF) + RegOf<R>(c));
    }
  };
  struct Absolute {
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_ + (A == kRmw ? 6 : 0);
      c.pc_ = uint16_t(c.pc_ + 2);
      // The address is in the data bank. Only Absolute forms like this one keep the bank fixed.
      return c.db_ | (op & 0xFFFF);
    }
  };
  template <Reg R>
  struct AbsoluteIndexed {
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      const uint32_t base = op & 0xFFFF;
      const uint32_t index = RegOf<R>(c);
      int extra;
      // Stores always pay the index step.
      if constexpr (A == kStore) {
        extra = 6;
      } else {
        // Reads pay it only for a 16-bit index or a page cross. For example, base 0x12F0 with
        // 8-bit X=0x20 crosses (0xF0+0x20 > 0xFF), so it costs 6.
        extra = (X16 || (base & 0xFF) + index > 0xFF) ? 6 : 0;
        if constexpr (A == kRmw) extra += 6;
      }
      c.cost_ = c.c3_ + extra;
      c.pc_ = uint16_t(c.pc_ + 2);
      // The sum may run into the next bank: DB 0x7E0000 with base 0xFFFF and X=1 gives 0x7F0000.
      return (c.db_ + base + index) & 0xFFFFFF;
    }
  };
  struct Long {
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      // Four code bytes. Long modes have no page-cross step.
      c.cost_ = c.c4_;
      c.pc_ = uint16_t(c.pc_ + 3);
      return op & 0xFFFFFF;
    }
  };
  struct LongX {
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.cost_ = c.c4_;
      c.pc_ = uint16_t(c.pc_ + 3);
      // The long address plus X wraps at 24 bits.
      return (op + c.x_) & 0xFFFFFF;
    }
  };
  struct DpIndirect {  // (dp)
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.cost_ = c.c2_ + c.dpx_;
      c.pc_ = uint16_t(c.pc_ + 1);
      // The pointer read adds its own page cost through Read16. The result lies in the data bank.
      return c.db_ | c.Read16(Dp(c, op));
    }
  };
  struct DpIndirectLong {  // [dp]
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.cost_ = c.c2_ + c.dpx_;
      c.pc_ = uint16_t(c.pc_ + 1);
      // The 3-byte pointer supplies its own bank.
      return c.Read24(Dp(c, op));
    }
  };
  struct DpXIndirect {  // (dp,X)
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.cost_ = c.c2_ + c.dpx_ + 6;
      c.pc_ = uint16_t(c.pc_ + 1);
      // X is added before the pointer is read, and the pointer address wraps within bank 0.
      return c.db_ | c.Read16(uint16_t(c.d_ + (op & 0xFF) + c.x_));
    }
  };
  struct DpIndirectY {  // (dp),Y
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.pc_ = uint16_t(c.pc_ + 1);
      uint32_t pointer;
      if constexpr (A == kStore) {
        // Stores pay the direct page's own access cost on top of the pointer read.
        c.cost_ = c.c2_ + 6 + c.dpCost2_;
        pointer = c.Read16(Dp(c, op));
      } else {
        c.cost_ = c.c2_ + c.dpx_;
        pointer = c.Read16(Dp(c, op));
        // An 8-bit index costs the extra step only when it crosses a page.
        if (X16 || (pointer & 0xFF) + c.y_ > 0xFF) c.cost_ += 6;
      }
      // As with absolute indexing, pointer plus Y can carry into the next bank.
      return (c.db_ + pointer + c.y_) & 0xFFFFFF;
    }
  };
  struct DpIndirectLongY {  // [dp],Y
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.cost_ = c.c2_ + c.dpx_;
      c.pc_ = uint16_t(c.pc_ + 1);
      // Y is added to the full 24-bit pointer, so the sum may cross banks.
      return (c.Read24(Dp(c, op)) + c.y_) & 0xFFFFFF;
    }
  };
  struct StackRelative {  // sr,S
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.cost_ = c.c2_ + 6;
      c.pc_ = uint16_t(c.pc_ + 1);
      // The stack offset wraps within bank 0.
      return uint16_t(c.s_ + (op & 0xFF));
    }
  };
  struct StackRelativeIndirectY {  // (sr,S),Y: wraps within the data bank
    template <Access A, bool X16>
    static uint32_t Addr(Cpu& c, uint32_t op) {
      c.cost_ = c.c2_ + 12;
      c.pc_ = uint16_t(c.pc_ + 1);
      // The pointer is read through stack memory only, charged at S's page.
      const uint16_t pointer = c.StackRead16(uint16_t(c.s_ + (op & 0xFF)));
      // Example: pointer 0xFFF0 with Y=0x20 gives DB|0x0010.
      return c.db_ | uint16_t(pointer + c.y_);
    }
  };

  // ---- operation cores

  struct Ora {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      Put<W>(c.a_, c.a_ | m);
      SetNZ<W>(c, c.a_);
    }
  };
  struct And {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      Put<W>(c.a_, c.a_ & m);
      SetNZ<W>(c, c.a_);
    }
  };
  struct Eor {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      Put<W>(c.a_, c.a_ ^ m);
      SetNZ<W>(c, c.a_);
    }
  };
  template <Reg R>
  struct Load {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      Put<W>(RegOf<R>(c), m);
      SetNZ<W>(c, m);
    }
  };
  template <Reg R>
  struct Compare {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      const uint32_t r = Low<W>(RegOf<R>(c));
      // C is set when register >= operand (unsigned). N and Z come from the masked difference:
      // 8-bit 0x10 against 0x20 gives 0xF0, so N=1, Z=0 and C=0.
      c.c_ = r >= m;
      SetNZ<W>(c, r - m);
    }
  };
  using Lda = Load<kA>;
  using Cmp = Compare<kA>;
  // LDX LDY CPX CPY
  template <Reg R, bool IsCompare>
  struct IndexLoadCompare {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      // The load-or-compare choice is made at compile time, so LDX and CPX share the same mode
      // entries.
      if constexpr (IsCompare) Compare<R>::template Do<W>(c, m);
      else Load<R>::template Do<W>(c, m);
    }
  };
  struct Bit {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      // N and V come from the operand's top two bits (7 and 6, or 15 and 14), not from the AND
      // result.
      c.z_ = (Low<W>(c.a_) & m) == 0;
      c.n_ = uint8_t((m >> TopBit<W>()) & 1);
      c.v_ = uint8_t((m >> (TopBit<W>() - 1)) & 1);
    }
  };
  struct BitImmediate {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) { c.z_ = (Low<W>(c.a_) & m) == 0; }
  };

  // Decimal steps, one byte each. Results follow the adjustment of the binary
  // sum; V is taken as the chip leaves it, after the low digit's adjustment.
  static uint32_t DecimalAdd(uint32_t a, uint32_t m, uint32_t& carry, uint8_t& v) {
    // Example: 0x19+0x28 with carry 0 gives binary 0x41. The low digits overflow (9+8 > 15), so 6
    // is added, giving 0x47 with carry 0. Another: 0x99+0x01 gives 0x9A, then 0xA0, then 0x00 with
    // carry 1.
    const uint32_t sum = a + m + carry;
    const bool h = (a & 0xF) + (m & 0xF) + carry > 0xF;
    const bool c = sum > 0xFF;
    const uint32_t unadjusted = sum & 0xFF;
    uint32_t s = unadjusted;
    if ((s & 0xF) > 9 || h) s = (s + 6) & 0xFF;
    v = uint8_t(((~(a ^ m) & (a ^ s)) >> 7) & 1);
    if (unadjusted > 0x99 || c) {
      s = (s + 0x60) & 0xFF;
      carry = 1;
    } else {
      carry = 0;
    }
    return s;
  }
  static uint32_t DecimalSubtract(uint32_t a, uint32_t m, uint32_t& borrow, uint8_t& v) {
    // Example: 0x40-0x01 with borrow 0 gives 0x3F. The low digit borrows, so 6 is taken away,
    // giving 0x39 with borrow 0.
    const int diff = int(a) - int(m) - int(borrow);
    const bool h = int(a & 0xF) - int(m & 0xF) - int(borrow) < 0;
    const bool b = diff < 0;
    const uint32_t unadjusted = uint32_t(diff) & 0xFF;
    uint32_t d = unadjusted;
    if ((d & 0xF) > 9 || h) d = (d - 6) & 0xFF;
    v = uint8_t((((a ^ m) & (a ^ d)) >> 7) & 1);
    if (unadjusted > 0x99 || b) {
      d = (d - 0x60) & 0xFF;
      borrow = 1;
    } else {
      borrow = 0;
    }
    return d;
  }

  struct Adc {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      const uint32_t a = Low<W>(c.a_);
      uint32_t r;
      if (!c.dFlag_) [[likely]] {
        const uint32_t sum = a + m + c.c_;
        // V is set when both operands share a sign and the result's sign differs.
        c.v_ = uint8_t(((~(a ^ m) & (a ^ sum)) >> TopBit<W>()) & 1);
        c.c_ = sum > Mask<W>();
        r = sum & Mask<W>();
      } else {
        uint32_t carry = c.c_;
        uint8_t v = 0;
        r = DecimalAdd(a & 0xFF, m & 0xFF, carry, v);
        // In 16-bit mode the low byte's carry feeds the high byte, and V ends as the high byte's
        // value.
        if constexpr (W) r |= DecimalAdd(a >> 8, m >> 8, carry, v) << 8;
        c.v_ = v;
        c.c_ = uint8_t(carry);
      }
      Put<W>(c.a_, r);
      SetNZ<W>(c, r);
    }
  };
  struct Sbc {
    template <bool W>
    static void Do(Cpu& c, uint32_t m) {
      const uint32_t a = Low<W>(c.a_);
      uint32_t r;
      if (!c.dFlag_) [[likely]] {
        // Binary subtraction adds the one's complement plus C. Example: 0x10-0x01 with C=1 gives
        // 0x10+0xFE+1 = 0x10F, so C=1 (no borrow) and the result is 0x0F.
        const uint32_t sum = a + (~m & Mask<W>()) + c.c_;
        c.v_ = uint8_t((((a ^ m) & (a ^ sum)) >> TopBit<W>()) & 1);
        c.c_ = sum > Mask<W>();
        r = sum & Mask<W>();
      } else {
        // C set means no borrow, so the decimal borrow starts as its inverse.
        uint32_t borrow = 1 - c.c_;
        uint8_t v = 0;
        r = DecimalSubtract(a & 0xFF, m & 0xFF, borrow, v);
        if constexpr (W) r |= DecimalSubtract(a >> 8, m >> 8, borrow, v) << 8;
        c.v_ = v;
        c.c_ = uint8_t(1 - borrow);
      }
      Put<W>(c.a_, r);
      SetNZ<W>(c, r);
    }
  };

  // Modify cores: value in, result out.
  struct Asl {
    template <bool W>
    static uint32_t Do(Cpu& c, uint32_t v) {
      c.c_ = uint8_t((v >> TopBit<W>()) & 1);
      const uint32_t r = (v << 1) & Mask<W>();
      SetNZ<W>(c, r);
      return r;
    }
  };
  struct Lsr {
    template <bool W>
    static uint32_t Do(Cpu& c, uint32_t v) {
      c.c_ = uint8_t(v & 1);
      // Callers pass width-masked values, so the shifted result never has its top bit set and N
      // always ends 0.
      const uint32_t r = v >> 1;
      SetNZ<W>(c, r);
      return r;
    }
  };
  struct Rol {
    template <bool W>
    static uint32_t Do(Cpu& c, uint32_t v) {
      // The old C enters bit 0, and the bit shifted out becomes the new C.
      const uint32_t r = ((v << 1) | c.c_) & Mask<W>();
      c.c_ = uint8_t((v >> TopBit<W>()) & 1);
      SetNZ<W>(c, r);
      return r;
    }
  };
  struct Ror {
    template <bool W>
    static uint32_t Do(Cpu& c, uint32_t v) {
      // Example: 8-bit v=0x01 with C=1 gives 0x80 and C=1.
      const uint32_t r = (v >> 1) | uint32_t(c.c_) << TopBit<W>();
      c.c_ = uint8_t(v & 1);
      SetNZ<W>(c, r);
      return r;
    }
  };
  struct Inc {
    template <bool W>
    static uint32_t Do(Cpu& c, uint32_t v) {
      const uint32_t r = (v + 1) & Mask<W>();
      SetNZ<W>(c, r);
      return r;
    }
  };
  struct Dec {
    template <bool W>
    static uint32_t Do(Cpu& c, uint32_t v) {
      const uint32_t r = (v - 1) & Mask<W>();
      SetNZ<W>(c, r);
      return r;
    }
  };
  struct Tsb {
    template <bool W>
    static uint32_t Do(Cpu& c, uint32_t v) {
      const uint32_t a = Low<W>(c.a_);
      // Z tests the bits A and memory share before the change. N and V are untouched.
      c.z_ = (v & a) == 0;
      return v | a;
    }
  };
  struct Trb {
    template <bool W>
    static uint32_t Do(Cpu& c, uint32_t v) {
      const uint32_t a = Low<W>(c.a_);
      c.z_ = (v & a) == 0;
      // The mask keeps an 8-bit result from picking up ~a's high bits.
      return v & ~a & Mask<W>();
    }
  };

  // ---- mode entries: form the address, read or write, enter the core

  template <class Mode, class Op, bool W, bool X16>
  static void ReadEntry(Cpu& c, uint32_t op) {
    // The address is formed first, which can itself read a pointer and add cost, then the operand
    // is read at the op's width.
    const uint32_t a = Mode::template Addr<kRead, X16>(c, op);
    Op::template Do<W>(c, ReadW<W>(c, a));
  }
  template <class Op, bool W>
  static void ImmediateEntry(Cpu& c, uint32_t op) {
    // The width decides the operand length: 16-bit takes two bytes and costs c3_, 8-bit takes one
    // and costs c2_.
    if constexpr (W) {
      c.cost_ = c.c3_;
      c.pc_ = uint16_t(c.pc_ + 2);
    } else {
      c.cost_ = c.c2_;
      c.pc_ = uint16_t(c.pc_ + 1);
    }
    // op carries three bytes, so it is masked to the operand width.
    Op::template Do<W>(c, op & Mask<W>());
  }
  // Zero selects STZ. From<R> names the register a store writes out.
  struct Zero {};
  template <Reg R>
  struct From { static constexpr Reg kReg = R; };
  template <class Mode, class Source, bool W, bool X16>
  static void Store(Cpu& c, uint32_t op) {
    const uint32_t a = Mode::template Addr<kStore, X16>(c, op);
    if constexpr (std::is_same_v<Source, Zero>) WriteW<W>(c, a, 0);
    else WriteW<W>(c, a, RegOf<Source::kReg>(c));
  }
  template <class Mode, class Op, bool W, bool X16>
  static void ReadModifyWrite(Cpu& c, uint32_t op) {
    // A single read and a single write at the same address and width, with the core's result
    // stored back.
    const uint32_t a = Mode::template Addr<kRmw, X16>(c, op);
    const uint32_t v = ReadW<W>(c, a);
    WriteW<W>(c, a, Op::template Do<W>(c, v));
  }
  // ASL A, INX and their kin: one byte, C + 6.
  template <Reg R, class Op, bool W>
  static void RegisterArith(Cpu& c, uint32_t) {
    c.cost_ = c.c1p6_;
    uint16_t& reg = RegOf<R>(c);
    // Only the width-masked part of the register is modified. An 8-bit result keeps the high byte.
    Put<W>(reg, Op::template Do<W>(c, Low<W>(reg)));
  }

  // ---- branches and jumps

  struct BranchJump {
    // Flag numbers: 0 is N, 1 is V, 2 is C and 3 is Z.
    template <int Flag, bool Set>
    static bool Condition(const Cpu& c) {
      uint8_t f;
      if constexpr (Flag == 0) f = c.n_;
      else if constexpr (Flag == 1) f = c.v_;
      else if constexpr (Flag == 2) f = c.c_;
      else f = c.z_;
      return (f != 0) == Set;
    }
    // Relative branches keep the cached code page.
    template <int Flag, bool Set>
    static void Branch(Cpu& c, uint32_t op) {
      // PC moves past the offset byte first, so the offset counts from the next instruction. A BEQ
      // at 0x8000 with offset 0x10 lands on 0x8012.
      c.pc_ = uint16_t(c.pc_ + 1);
      if (Condition<Flag, Set>(c)) {
        c.cost_ = c.c2_ + 6;
        c.pc_ = uint16_t(c.pc_ + int8_t(op & 0xFF));
      } else {
        c.cost_ = c.c2_;
      }
    }
    static void Bra(Cpu& c, uint32_t op) {
      c.cost_ = c.c2_ + 6;
      // The offset is signed, so 0xFE branches back onto the BRA itself.
      c.pc_ = uint16_t(c.pc_ + 1 + int8_t(op & 0xFF));
    }
    static void Brl(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_ + 6;
      // The 16-bit offset wraps within the bank, so 0xFFFD lands on the BRL's own opcode.
      c.pc_ = uint16_t(c.pc_ + 2 + (op & 0xFFFF));
      // Long branches and jumps can leave the cached 8 KB page, so the cache is refreshed.
      c.RefreshCodePage();
    }
    static void JmpAbsolute(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_;
      // PB is unchanged; only PC is replaced.
      c.pc_ = uint16_t(op);
      c.RefreshCodePage();
    }
    static void JmlLong(Cpu& c, uint32_t op) {
      c.cost_ = c.c4_;
      // JML sets both PB and PC from the 24-bit operand.
      c.pb_ = op & 0xFF0000;
      c.pc_ = uint16_t(op);
      c.RefreshCodePage();
    }
    static void JmpIndirect(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_;
      // The pointer is read from bank 0 at the operand address, not from the data bank.
      c.pc_ = c.Read16(op & 0xFFFF);
      c.RefreshCodePage();
    }
    static void JmpIndexedIndirect(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_ + 6;
      // The pointer lies in the program bank, and operand plus X wraps within 16 bits.
      c.pc_ = c.Read16(c.pb_ | uint16_t(op + c.x_));
      c.RefreshCodePage();
    }
    static void JmlIndirect(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_;
      // A 3-byte pointer in bank 0 supplies the new PB:PC.
      const uint32_t target = c.Read24(op & 0xFFFF);
      c.pb_ = target & 0xFF0000;
      c.pc_ = uint16_t(target);
      c.RefreshCodePage();
    }
    // JSR and JSL push the address of their own last byte.
    static void JsrAbsolute(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_ + 6;
      // After the opcode fetch PC points at the first operand byte, so +1 is the last one. For a
      // JSR at 0x8000 it pushes 0x8002, and RTS returns to 0x8003.
      c.Push16(uint16_t(c.pc_ + 1));
      c.pc_ = uint16_t(op);
      c.RefreshCodePage();
    }
    static void JsrIndexedIndirect(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_ + 6;
      c.Push16(uint16_t(c.pc_ + 1));
      c.pc_ = c.Read16(c.pb_ | uint16_t(op + c.x_));
      c.RefreshCodePage();
    }
    static void Jsl(Cpu& c, uint32_t op) {
      c.cost_ = c.c4_ + 6;
      c.Push8(uint8_t(c.pb_ >> 16));
      // JSL pushes PB, then the address of its own fourth byte.
      c.Push16(uint16_t(c.pc_ + 2));
      c.pb_ = op & 0xFF0000;
      c.pc_ = uint16_t(op);
      c.RefreshCodePage();
    }
  };

  // ---- returns

  struct Return {
    static void Rts(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 18;
      // The pulled address plus one is the instruction after the call.
      c.pc_ = uint16_t(c.Pull16() + 1);
      c.RefreshCodePage();
    }
    static void Rtl(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      c.pc_ = uint16_t(c.Pull16() + 1);
      // PC then PB, the reverse of JSL's push order.
      c.pb_ = uint32_t(c.Pull8()) << 16;
      c.RefreshCodePage();
    }
    static void Rti(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      // P, PC, then PB in native mode: the reverse of interrupt entry.
      const uint8_t p = c.Pull8();
      c.pc_ = c.Pull16();
      if (!c.e_) c.pb_ = uint32_t(c.Pull8()) << 16;
      c.RefreshCodePage();
      c.ApplyPulledP(p);
      c.TakePendingIrq();
    }
  };

  // ---- flags

  struct FlagOps {
    template <int Flag, uint8_t Value>
    static void SetFlag(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      if constexpr (Flag == 0) c.c_ = Value;
      else if constexpr (Flag == 1) c.i_ = Value;
      else if constexpr (Flag == 2) c.v_ = Value;
      else c.dFlag_ = Value;
    }
    static void Cli(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      c.i_ = 0;
      c.TakePendingIrq();
    }
    // REP and SEP switch the table even in emulation mode.
    static void Rep(Cpu& c, uint32_t op) {
      c.cost_ = c.c1_ + 12;
      c.pc_ = uint16_t(c.pc_ + 1);
      const uint8_t m = uint8_t(op);
      if (m & 0x80) c.n_ = 0;
      if (m & 0x40) c.v_ = 0;
      if (m & 0x08) c.dFlag_ = 0;
      if (m & 0x02) c.z_ = 0;
      if (m & 0x01) c.c_ = 0;
      // Each REP bit clears the matching width bit. For example, 0x30 takes mx_ to 0 and selects
      // the all-16-bit table.
      c.mx_ = uint8_t(c.mx_ & ~((m >> 4) & 3));
      c.SelectTable();
      if (m & 0x04) {
        c.i_ = 0;
        c.TakePendingIrq();
      }
    }
    static void Sep(Cpu& c, uint32_t op) {
      c.cost_ = c.c1_ + 12;
      c.pc_ = uint16_t(c.pc_ + 1);
      const uint8_t m = uint8_t(op);
      if (m & 0x80) c.n_ = 1;
      if (m & 0x40) c.v_ = 1;
      if (m & 0x08) c.dFlag_ = 1;
      if (m & 0x04) c.i_ = 1;
      if (m & 0x02) c.z_ = 1;
      if (m & 0x01) c.c_ = 1;
      c.mx_ = uint8_t(c.mx_ | ((m >> 4) & 3));
      c.SelectTable();
      // Setting X truncates both index registers at once.
      if (m & 0x10) {
        c.x_ &= 0xFF;
        c.y_ &= 0xFF;
      }
    }
  };

  // ---- stack

  struct Stack {
    template <Reg R, bool W>
    static void PushRegister(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      PushW<W>(c, Low<W>(RegOf<R>(c)));
    }
    template <Reg R, bool W>
    static void PullRegister(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      // An 8-bit pull replaces only the register's low byte. N and Z follow the pulled value.
      const uint32_t v = PullW<W>(c);
      Put<W>(RegOf<R>(c), v);
      SetNZ<W>(c, v);
    }
    static void Php(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      // In emulation mode mx_ is always 3, so bits 5-4 of the pushed byte are set.
      c.Push8(c.PackP());
    }
    static void Phb(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      c.Push8(uint8_t(c.db_ >> 16));
    }
    static void Phk(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      c.Push8(uint8_t(c.pb_ >> 16));
    }
    static void Phd(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      c.Push16(c.d_);
    }
    static void Pea(Cpu& c, uint32_t op) {
      c.cost_ = c.c3_;
      c.pc_ = uint16_t(c.pc_ + 2);
      // PEA pushes its operand word itself, without reading memory.
      c.Push16(uint16_t(op));
    }
    static void Pei(Cpu& c, uint32_t op) {
      c.cost_ = c.c2_ + c.dpx_;
      c.pc_ = uint16_t(c.pc_ + 1);
      // Pushes the word stored at the direct-page address.
      c.Push16(c.Read16(Dp(c, op)));
    }
    static void Per(Cpu& c, uint32_t op) {
      c.cost_ = c.c1p6_;
      c.pc_ = uint16_t(c.pc_ + 2);
      // The offset counts from the next instruction. A PER at 0x8000 with operand 0x0010 pushes
      // 0x8013.
      c.Push16(uint16_t(c.pc_ + op));
    }
    static void Plp(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      // Same order as RTI: the table and index bytes follow the pulled P, then a pending IRQ is
      // checked.
      c.ApplyPulledP(c.Pull8());
      c.TakePendingIrq();
    }
    static void Plb(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      const uint8_t v = c.Pull8();
      // N and Z follow the 8-bit bank value.
      c.db_ = uint32_t(v) << 16;
      SetNZ<false>(c, v);
    }
    static void Pld(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      c.d_ = c.Pull16();
      SetNZ<true>(c, c.d_);
      // A new D changes the direct-page costs, so the cache must follow.
      c.RefreshDirectPage();
    }
  };

  // ---- transfers (C + 6)

  struct Transfer {
    template <Reg Src, Reg Dst, bool W>
    static void Copy(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      // N and Z come from the source masked to the destination's width. An 8-bit copy sets only
      // the destination's low byte.
      const uint32_t v = RegOf<Src>(c);
      Put<W>(RegOf<Dst>(c), v);
      SetNZ<W>(c, v);
    }
    template <bool W>
    static void Tsx(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      Put<W>(c.x_, c.s_);
      SetNZ<W>(c, c.s_);
    }
    static void Tcd(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      // D takes the whole 16-bit A whatever M is, and the direct-page cache is refreshed.
      c.d_ = c.a_;
      SetNZ<true>(c, c.d_);
      c.RefreshDirectPage();
    }
    static void Tdc(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      c.a_ = c.d_;
      SetNZ<true>(c, c.a_);
    }
    static void Tsc(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      c.a_ = c.s_;
      SetNZ<true>(c, c.a_);
    }
    template <Reg R>
    static void ToStack(Cpu& c, uint32_t) {  // TXS, TCS
      c.cost_ = c.c1p6_;
      const uint16_t v = RegOf<R>(c);
      // Emulation keeps S in page 1: X=0x1234 gives S=0x0134.
      c.s_ = c.e_ ? uint16_t(0x100 | (v & 0xFF)) : v;
    }
  };

  // ---- block moves: one byte per execution, PC stays on the opcode until A wraps

  template <int Delta, bool X16>
  static void BlockMove(Cpu& c, uint32_t op) {
    c.cost_ = c.c3_ + 12;
    // The operand's first byte is the destination bank and its second is the source bank. DB is
    // left at the destination bank.
    const uint32_t destination = (op & 0xFF) << 16;
    const uint32_t source = (op & 0xFF00) << 8;
    c.db_ = destination;
    c.Write8(destination | c.y_, c.Read8(source | c.x_));
    c.a_ = uint16_t(c.a_ - 1);
    // With an 8-bit index, X and Y wrap within 0x00-0xFF.
    c.x_ = uint16_t((c.x_ + Delta) & Mask<X16>());
    c.y_ = uint16_t((c.y_ + Delta) & Mask<X16>());
    // PC steps back onto the opcode so the next Step repeats the move. When A wraps to 0xFFFF it
    // skips the two operand bytes instead, so A=2 moves 3 bytes.
    c.pc_ = c.a_ == 0xFFFF ? uint16_t(c.pc_ + 2) : uint16_t(c.pc_ - 1);
  }

  // ---- special

  struct Special {
    // BRK and COP push the address after the signature byte.
    template <bool Cop>
    static void Software(Cpu& c, uint32_t) {
      c.cost_ = c.c2_;
      // Skips the signature byte, so the pushed PC is the address after it.
      c.pc_ = uint16_t(c.pc_ + 1);
      if (!c.e_) {
        c.Push8(uint8_t(c.pb_ >> 16));
        c.Push16(c.pc_);
        c.Push8(c.PackP());
        c.pb_ = 0;
        // The vector is read through Read16 at a bank 0 address, so its page cost is charged.
        c.pc_ = c.Read16(Cop ? 0xFFE4 : 0xFFE6);
      } else {
        c.Push16(c.pc_);
        // The emulation-mode break flag sits where X does.
        c.Push8(uint8_t(c.PackP() | (Cop ? 0 : 0x10)));
        c.pc_ = c.Read16(Cop ? 0xFFF4 : 0xFFFE);
      }
      c.i_ = 1;
      c.dFlag_ = 0;
      c.RefreshCodePage();
    }
    static void Nop(Cpu& c, uint32_t) { c.cost_ = c.c1p6_; }
    static void Wai(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      // With the IRQ line already high, WAI completes at once and does not park.
      if (c.bus_.latches[latch::kLines] & Cpu::kLineBitIrq) return;
      // Step already moved PC past the opcode, so -1 parks it back on WAI. SetLine undoes this on
      // wake.
      c.pc_ = uint16_t(c.pc_ - 1);
      c.waiting_ = 1;
    }
    static void Stp(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      // STP parks the same way. SetLine tests only waiting_, so an NMI or IRQ also moves it on.
      c.pc_ = uint16_t(c.pc_ - 1);
      c.waiting_ = 1;
    }
    static void Xba(Cpu& c, uint32_t) {
      c.cost_ = c.c1_ + 12;
      c.a_ = uint16_t(c.a_ >> 8 | c.a_ << 8);
      // The bytes are swapped, and N and Z follow the new low byte.
      SetNZ<false>(c, c.a_);
    }
    static void Xce(Cpu& c, uint32_t) {
      c.cost_ = c.c1p6_;
      const uint8_t carry = c.c_;
      // XCE swaps C and E. Entering emulation forces 8-bit widths, puts S in page 1 and clears the
      // index high bytes. Leaving emulation keeps mx_ and the table.
      c.c_ = c.e_;
      c.e_ = carry;
      if (c.e_) {
        c.mx_ = 3;
        c.s_ = uint16_t(0x100 | (c.s_ & 0xFF));
        c.x_ &= 0xFF;
        c.y_ &= 0xFF;
        c.SelectTable();
      }
    }
  };

  // ---- the tables

  // ORA AND EOR ADC STA LDA CMP SBC share the fifteen mode offsets.
  template <class Op, bool M, bool X>
  static constexpr Cpu65816Handler AluEntry(int offset) {
    // The low five opcode bits pick the mode. Columns no family uses return null so that Entry
    // falls through to its specific cases.
    switch (offset) {
      case 0x01: return &ReadEntry<DpXIndirect, Op, M, X>;
      case 0x03: return &ReadEntry<StackRelative, Op, M, X>;
      case 0x05: return &ReadEntry<DirectPage, Op, M, X>;
      case 0x07: return &ReadEntry<DpIndirectLong, Op, M, X>;
      case 0x09: return &ImmediateEntry<Op, M>;
      case 0x0D: return &ReadEntry<Absolute, Op, M, X>;
      case 0x0F: return &ReadEntry<Long, Op, M, X>;
      case 0x11: return &ReadEntry<DpIndirectY, Op, M, X>;
      case 0x12: return &ReadEntry<DpIndirect, Op, M, X>;
      case 0x13: return &ReadEntry<StackRelativeIndirectY, Op, M, X>;
      case 0x15: return &ReadEntry<DirectPageIndexed<kX>, Op, M, X>;
      case 0x17: return &ReadEntry<DpIndirectLongY, Op, M, X>;
      case 0x19: return &ReadEntry<AbsoluteIndexed<kY>, Op, M, X>;
      case 0x1D: return &ReadEntry<AbsoluteIndexed<kX>, Op, M, X>;
      case 0x1F: return &ReadEntry<LongX, Op, M, X>;
      default: return nullptr;
    }
  }
  template <bool M, bool X>
  static constexpr Cpu65816Handler StaEntry(int offset) {
    using S = From<kA>;
    switch (offset) {
      case 0x01: return &Store<DpXIndirect, S, M, X>;
      case 0x03: return &Store<StackRelative, S, M, X>;
      case 0x05: return &Store<DirectPage, S, M, X>;
      case 0x07: return &Store<DpIndirectLong, S, M, X>;
      case 0x0D: return &Store<Absolute, S, M, X>;
      case 0x0F: return &Store<Long, S, M, X>;
      case 0x11: return &Store<DpIndirectY, S, M, X>;
      case 0x12: return &Store<DpIndirect, S, M, X>;
      case 0x13: return &Store<StackRelativeIndirectY, S, M, X>;
      case 0x15: return &Store<DirectPageIndexed<kX>, S, M, X>;
      case 0x17: return &Store<DpIndirectLongY, S, M, X>;
      case 0x19: return &Store<AbsoluteIndexed<kY>, S, M, X>;
      case 0x1D: return &Store<AbsoluteIndexed<kX>, S, M, X>;
      case 0x1F: return &Store<LongX, S, M, X>;
      default: return nullptr;
    }
  }
  // ASL ROL LSR ROR at $x6 $xE $x6+$10 $xE+$10; DEC and INC likewise.
  template <class Op, bool M, bool X>
  static constexpr Cpu65816Handler ModifyEntry(int offset) {
    switch (offset) {
      case 0x06: return &ReadModifyWrite<DirectPage, Op, M, X>;
      case 0x0E: return &ReadModifyWrite<Absolute, Op, M, X>;
      case 0x16: return &ReadModifyWrite<DirectPageIndexed<kX>, Op, M, X>;
      case 0x1E: return &ReadModifyWrite<AbsoluteIndexed<kX>, Op, M, X>;
      default: return nullptr;
    }
  }

  template <int MX>
  static constexpr Cpu65816Handler Entry(int opcode) {
    // A set width bit means 8-bit, so MX=0 builds the all-16-bit table.
    constexpr bool M = !(MX & 2);  // true: 16-bit accumulator
    constexpr bool X = !(MX & 1);  // true: 16-bit index
    const int column = opcode & 0x1F;
    const int row = opcode & 0xE0;
    // The accumulator families by their mode columns.
    Cpu65816Handler alu = nullptr;
    switch (row) {
      case 0x00: alu = AluEntry<Ora, M, X>(column); break;
      case 0x20: alu = AluEntry<And, M, X>(column); break;
      case 0x40: alu = AluEntry<Eor, M, X>(column); break;
      case 0x60: alu = AluEntry<Adc, M, X>(column); break;
      case 0x80:
        // In row 0x80, column 0x09 holds BIT immediate rather than STA.
        alu = column == 0x09 ? &ImmediateEntry<BitImmediate, M> : StaEntry<M, X>(column);
        break;
      case 0xA0: alu = AluEntry<Lda, M, X>(column); break;
      case 0xC0: alu = AluEntry<Cmp, M, X>(column); break;
      case 0xE0: alu = AluEntry<Sbc, M, X>(column); break;
    }
    // Family columns are matched first; opcodes such as 0xA0 miss every family column and reach
    // the switch below.
    if (alu) return alu;
    switch (opcode) {
      // read-modify-write on memory
      case 0x06: case 0x0E: case 0x16: case 0x1E: return ModifyEntry<Asl, M, X>(column);
      case 0x26: case 0x2E: case 0x36: case 0x3E: return ModifyEntry<Rol, M, X>(column);
      case 0x46: case 0x4E: case 0x56: case 0x5E: return ModifyEntry<Lsr, M, X>(column);
      case 0x66: case 0x6E: case 0x76: case 0x7E: return ModifyEntry<Ror, M, X>(column);
      case 0xC6: case 0xCE: case 0xD6: case 0xDE: return ModifyEntry<Dec, M, X>(column);
      case 0xE6: case 0xEE: case 0xF6: case 0xFE: return ModifyEntry<Inc, M, X>(column);
      case 0x04: return &ReadModifyWrite<DirectPage, Tsb, M, X>;
      case 0x0C: return &ReadModifyWrite<Absolute, Tsb, M, X>;
      case 0x14: return &ReadModifyWrite<DirectPage, Trb, M, X>;
      case 0x1C: return &ReadModifyWrite<Absolute, Trb, M, X>;
      // on registers
      case 0x0A: return &RegisterArith<kA, Asl, M>;
      case 0x2A: return &RegisterArith<kA, Rol, M>;
      case 0x4A: return &RegisterArith<kA, Lsr, M>;
      case 0x6A: return &RegisterArith<kA, Ror, M>;
      case 0x1A: return &RegisterArith<kA, Inc, M>;
      case 0x3A: return &RegisterArith<kA, Dec, M>;
      case 0xE8: return &RegisterArith<kX, Inc, X>;
      case 0xC8: return &RegisterArith<kY, Inc, X>;
      case 0xCA: return &RegisterArith<kX, Dec, X>;
      case 0x88: return &RegisterArith<kY, Dec, X>;
      // index loads and compares
      case 0xA0: return &ImmediateEntry<IndexLoadCompare<kY, false>, X>;
      // Index operations use X both as their operand width and as the index width passed to the
      // mode.
      case 0xA4: return &ReadEntry<DirectPage, IndexLoadCompare<kY, false>, X, X>;
      case 0xAC: return &ReadEntry<Absolute, IndexLoadCompare<kY, false>, X, X>;
      case 0xB4: return &ReadEntry<DirectPageIndexed<kX>, IndexLoadCompare<kY, false>, X, X>;
      case 0xBC: return &ReadEntry<AbsoluteIndexed<kX>, IndexLoadCompare<kY, false>, X, X>;
      case 0xA2: return &ImmediateEntry<IndexLoadCompare<kX, false>, X>;
      case 0xA6: return &ReadEntry<DirectPage, IndexLoadCompare<kX, false>, X, X>;
      case 0xAE: return &ReadEntry<Absolute, IndexLoadCompare<kX, false>, X, X>;
      case 0xB6: return &ReadEntry<DirectPageIndexed<kY>, IndexLoadCompare<kX, false>, X, X>;
      case 0xBE: return &ReadEntry<AbsoluteIndexed<kY>, IndexLoadCompare<kX, false>, X, X>;
      case 0xC0: return &ImmediateEntry<IndexLoadCompare<kY, true>, X>;
      case 0xC4: return &ReadEntry<DirectPage, IndexLoadCompare<kY, true>, X, X>;
      case 0xCC: return &ReadEntry<Absolute, IndexLoadCompare<kY, true>, X, X>;
      case 0xE0: return &ImmediateEntry<IndexLoadCompare<kX, true>, X>;
      case 0xE4: return &ReadEntry<DirectPage, IndexLoadCompare<kX, true>, X, X>;
      case 0xEC: return &ReadEntry<Absolute, IndexLoadCompare<kX, true>, X, X>;
      // BIT (the immediate form sits in the STA column above)
      case 0x24: return &ReadEntry<DirectPage, Bit, M, X>;
      case 0x2C: return &ReadEntry<Absolute, Bit, M, X>;
      case 0x34: return &ReadEntry<DirectPageIndexed<kX>, Bit, M, X>;
      case 0x3C: return &ReadEntry<AbsoluteIndexed<kX>, Bit, M, X>;
      // stores
      case 0x84: return &Store<DirectPage, From<kY>, X, X>;
      case 0x8C: return &Store<Absolute, From<kY>, X, X>;
      case 0x94: return &Store<DirectPageIndexed<kX>, From<kY>, X, X>;
      case 0x86: return &Store<DirectPage, From<kX>, X, X>;
      case 0x8E: return &Store<Absolute, From<kX>, X, X>;
      case 0x96: return &Store<DirectPageIndexed<kY>, From<kX>, X, X>;
      case 0x64: return &Store<DirectPage, Zero, M, X>;
      case 0x74: return &Store<DirectPageIndexed<kX>, Zero, M, X>;
      case 0x9C: return &Store<Absolute, Zero, M, X>;
      case 0x9E: return &Store<AbsoluteIndexed<kX>, Zero, M, X>;
      // branches and jumps
      case 0x10: return &BranchJump::Branch<0, false>;
      case 0x30: return &BranchJump::Branch<0, true>;
      case 0x50: return &BranchJump::Branch<1, false>;
      case 0x70: return &BranchJump::Branch<1, true>;
      case 0x90: return &BranchJump::Branch<2, false>;
      case 0xB0: return &BranchJump::Branch<2, true>;
      case 0xD0: return &BranchJump::Branch<3, false>;
      case 0xF0: return &BranchJump::Branch<3, true>;
      case 0x80: return &BranchJump::Bra;
      case 0x82: return &BranchJump::Brl;
      case 0x4C: return &BranchJump::JmpAbsolute;
      case 0x6C: return &BranchJump::JmpIndirect;
      case 0x7C: return &BranchJump::JmpIndexedIndirect;
      case 0x5C: return &BranchJump::JmlLong;
      case 0xDC: return &BranchJump::JmlIndirect;
      case 0x20: return &BranchJump::JsrAbsolute;
      case 0xFC: return &BranchJump::JsrIndexedIndirect;
      case 0x22: return &BranchJump::Jsl;
      // flags
      case 0x18: return &FlagOps::SetFlag<0, 0>;
      case 0x38: return &FlagOps::SetFlag<0, 1>;
      case 0x58: return &FlagOps::Cli;
      case 0x78: return &FlagOps::SetFlag<1, 1>;
      case 0xB8: return &FlagOps::SetFlag<2, 0>;
      case 0xD8: return &FlagOps::SetFlag<3, 0>;
      case 0xF8: return &FlagOps::SetFlag<3, 1>;
      case 0xC2: return &FlagOps::Rep;
      case 0xE2: return &FlagOps::Sep;
      // stack
      case 0x08: return &Stack::Php;
      case 0x0B: return &Stack::Phd;
      case 0x48: return &Stack::PushRegister<kA, M>;
      case 0x4B: return &Stack::Phk;
      case 0x5A: return &Stack::PushRegister<kY, X>;
      case 0x8B: return &Stack::Phb;
      case 0xDA: return &Stack::PushRegister<kX, X>;
      case 0x28: return &Stack::Plp;
      case 0x2B: return &Stack::Pld;
      case 0x68: return &Stack::PullRegister<kA, M>;
      case 0x7A: return &Stack::PullRegister<kY, X>;
      case 0xAB: return &Stack::Plb;
      case 0xFA: return &Stack::PullRegister<kX, X>;
      case 0x62: return &Stack::Per;
      case 0xD4: return &Stack::Pei;
      case 0xF4: return &Stack::Pea;
      // returns
      case 0x40: return &Return::Rti;
      case 0x60: return &Return::Rts;
      case 0x6B: return &Return::Rtl;
      // block moves
      case 0x44: return &BlockMove<-1, X>;
      case 0x54: return &BlockMove<1, X>;
      // transfers
      case 0x1B: return &Transfer::ToStack<kA>;
      case 0x3B: return &Transfer::Tsc;
      case 0x5B: return &Transfer::Tcd;
      case 0x7B: return &Transfer::Tdc;
      case 0x8A: return &Transfer::Copy<kX, kA, M>;
      case 0x98: return &Transfer::Copy<kY, kA, M>;
      case 0x9A: return &Transfer::ToStack<kX>;
      case 0x9B: return &Transfer::Copy<kX, kY, X>;
      case 0xA8: return &Transfer::Copy<kA, kY, X>;
      case 0xAA: return &Transfer::Copy<kA, kX, X>;
      case 0xBA: return &Transfer::Tsx<X>;
      case 0xBB: return &Transfer::Copy<kY, kX, X>;
      // special
      case 0x00: return &Special::Software<false>;
      case 0x02: return &Special::Software<true>;
      case 0x42: return &Special::Nop;  // WDM: one byte here
      case 0xCB: return &Special::Wai;
      case 0xDB: return &Special::Stp;
      case 0xEA: return &Special::Nop;
      case 0xEB: return &Special::Xba;
      case 0xFB: return &Special::Xce;
      // An opcode matched nowhere keeps a null entry.
      default: return nullptr;
    }
  }

  template <int MX>
  static constexpr Cpu65816OpTable BuildTable() {
    Cpu65816OpTable table{};
    for (int op = 0; op < 256; ++op) table[op] = Entry<MX>(op);
    return table;
  }
};

// Indexed by mx_: 0 is 16-bit A and index, 3 is 8-bit for both.
const std::array<Cpu65816OpTable, 4> Cpu65816OpTables = {
    Cpu65816Ops::BuildTable<0>(), Cpu65816Ops::BuildTable<1>(), Cpu65816Ops::BuildTable<2>(),
    Cpu65816Ops::BuildTable<3>()};

// Step always reads four bytes from codeBase_ + PC, so codeBase_ must be current for PB:PC before
// each Step. PC then moves past the opcode, and the handler sets cost_ to its base cost while each
// memory access adds its page's cost; the total is returned.
int Cpu65816::Step() {
  // One 32-bit fetch: the opcode and up to three operand bytes.
  const uint8_t* p = cpu_detail::At(codeBase_, pc_);
  const uint32_t word =
      uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  pc_ = uint16_t(pc_ + 1);
  table_[word & 0xFF](*this, word >> 8);
  return cost_;
}

}  // namespace console
