// The Z80 instruction set: one plain-function handler per opcode, generated
// from the opcode's bit fields and reached through constant tables. Each
// handler performs the whole instruction and adds its clocks (opcode fetches
// included, memory waits added by the access routines) to the run's counter.
#include <array>
#include <utility>

#include "machine/z80/z80_tables.h"

namespace machine {

namespace {

// Short local names for the flag masks, so the flag expressions below stay on one line.
constexpr uint8_t S = Z80Core::kS, Z = Z80Core::kZ, H = Z80Core::kH, PV = Z80Core::kPV,
                  N = Z80Core::kN, C = Z80Core::kC;

// Per-result flag bytes, looked up by the ALU handlers in one index instead of recomputing sign,
// zero and parity per instruction.
struct FlagTables {
  uint8_t sz[256];   // S and Z of a byte
  uint8_t szp[256];  // S, Z and even parity
};

// Bit 7 of each value goes straight into the flag byte, and Z is added for 0. PV is added when the
// count of one bits is even: 0x03 has two bits and gets PV, while 0x80 has one bit and gets only
// bit 7.
constexpr FlagTables MakeFlagTables() {
  FlagTables t{};
  for (int v = 0; v < 256; ++v) {
    uint8_t f = uint8_t((v & 0x80) | (v == 0 ? Z : 0));
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits += (v >> b) & 1;
    t.sz[v] = f;
    t.szp[v] = uint8_t(f | ((bits & 1) ? 0 : PV));
  }
  return t;
}
// Built at compile time, so the tables need no start-up initialisation.
constexpr FlagTables kF = MakeFlagTables();

// Instructions that the DD and FD prefixes turn to IX and IY: those naming
// HL, H, L or (HL), except EX DE,HL and EXX.
constexpr bool UsesHL(int op) {
  // The opcode splits into x (bits 7-6), y (bits 5-3), z (bits 2-0) and p (the top two bits of y).
  // For example, 0x21 gives x=0, z=1, which is LD HL,nn, and 0x34 gives x=0, y=6, z=4, which is
  // INC (HL).
  int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1;
  switch (x) {
    case 0:
      if (z == 1) return true;                      // LD rr,nn (HL) and ADD HL,rr
      if ((z == 2 || z == 3) && p == 2) return true;  // LD (nn),HL, LD HL,(nn), INC/DEC HL
      if (z >= 4 && z <= 6) return y >= 4 && y <= 6;
      return false;
    case 1:
      // 0x76 would decode as LD (HL),(HL) but is HALT, so it is left unprefixed. For 0x44, y=0 and
      // z=4, so it reads H and is redirected.
      return op != 0x76 && ((y >= 4 && y <= 6) || (z >= 4 && z <= 6));
    case 2:
      return z >= 4 && z <= 6;
    default:
      return op == 0xE1 || op == 0xE3 || op == 0xE5 || op == 0xE9 || op == 0xF9 || op == 0xCB;
  }
  return false;
}

}  // namespace

// Every handler is a static function, mostly templated on opcode fields, so that each table entry
// is a plain function pointer taking only the core.
struct Z80Isa {
  using Cpu = Z80Core;
  using Pair = Z80Core::Pair;

  // The run loops continue while remain_ is negative, so each added clock moves the counter toward
  // the end of the run.
  static void Clk(Cpu& c, int n) { c.remain_ += n; }

  // X: 0 = HL, 1 = IX, 2 = IY.
  template <int X>
  static Pair& Idx(Cpu& c) {
    // Chosen at compile time, so a handler instantiated for IX holds no runtime test of the
    // prefix.
    if constexpr (X == 0) return c.hl_;
    else if constexpr (X == 1) return c.ix_;
    else return c.iy_;
  }

  // r: B, C, D, E, H, L, -, A; H and L become the index halves under X.
  template <int R, int X>
  static uint8_t& Reg(Cpu& c) {
    // 6 is the memory operand, reached through Addr and Read8 instead.
    static_assert(R != 6);
    if constexpr (R == 0) return c.bc_.b.hi;
    else if constexpr (R == 1) return c.bc_.b.lo;
    else if constexpr (R == 2) return c.de_.b.hi;
    else if constexpr (R == 3) return c.de_.b.lo;
    else if constexpr (R == 4) return Idx<X>(c).b.hi;
    else if constexpr (R == 5) return Idx<X>(c).b.lo;
    else return c.a_;
  }

  // rr: BC, DE, HL (or IX, IY), SP.
  template <int P, int X>
  static Pair& Rp(Cpu& c) {
    if constexpr (P == 0) return c.bc_;
    else if constexpr (P == 1) return c.de_;
    else if constexpr (P == 2) return Idx<X>(c);
    else return c.sp_;
  }

  // Address of (HL) or (IX+d).
  template <int X>
  static uint32_t Addr(Cpu& c) {
    // The unprefixed form fetches no displacement byte. The indexed form fetches a signed one and
    // wraps the sum to 16 bits: IX=0xFFFE with d=+3 gives 0x0001.
    if constexpr (X == 0) {
      return c.hl_.w;
    } else {
      int8_t d = c.FetchDisp();
      return uint16_t(Idx<X>(c).w + d);
    }
  }

  template <int Y>
  static bool Cond(const Cpu& c) {
    // Y>>1 picks the flag in the order Z, C, PV, S. An odd Y requires the flag set and an even Y
    // requires it clear. Y=0 (NZ) is true when Z is clear, and Y=3 (C) is true when carry is set.
    constexpr uint8_t masks[4] = {Z, C, PV, S};
    bool set = (c.f_ & masks[Y >> 1]) != 0;
    return (Y & 1) ? set : !set;
  }

  // 8-bit arithmetic.
  static void Add8(Cpu& c, uint8_t v, uint32_t carry) {
    // The sum is taken in 32 bits, so bit 8 holds the carry. a^v^res isolates the carry into each
    // bit. Overflow is when both operands share a sign that the result lacks, moved from bit 7
    // down by 5. Example: 0x7F+0x01=0x80 gives a^v^res=0xFE (bit 4 set) and a sign overflow.
    uint32_t a = c.a_, res = a + v + carry;
    uint8_t r = uint8_t(res);
    c.f_ = uint8_t(kF.sz[r] | ((a ^ v ^ res) & H) | (((a ^ res) & (v ^ res) & 0x80) >> 5) |
                   ((res >> 8) & C));
    c.a_ = c.latch_ = r;
  }
  // Returns the result without storing it, so CP can share the flag logic. A borrow wraps res to a
  // huge unsigned value whose bit 8 is set: 0x00-0x01 sets C. 0x80-0x01=0x7F sets overflow,
  // because the operands differ in sign and the result's sign differs from A.
  static uint8_t Sub8(Cpu& c, uint8_t v, uint32_t carry) {
    uint32_t a = c.a_, res = a - v - carry;
    uint8_t r = uint8_t(res);
    c.f_ = uint8_t(kF.sz[r] | ((a ^ v ^ res) & H) | (((a ^ v) & (a ^ res) & 0x80) >> 5) | N |
                   ((res >> 8) & C));
    return r;
  }
  // Y is the y field: ADD, ADC, SUB, SBC, AND, XOR, OR, CP. AND alone sets H among the logical
  // forms.
  template <int Y>
  static void Alu(Cpu& c, uint8_t v) {
    if constexpr (Y == 0) {
      Add8(c, v, 0);
    } else if constexpr (Y == 1) {
      Add8(c, v, c.f_ & C);
    } else if constexpr (Y == 2) {
      c.a_ = c.latch_ = Sub8(c, v, 0);
    } else if constexpr (Y == 3) {
      c.a_ = c.latch_ = Sub8(c, v, c.f_ & C);
    } else if constexpr (Y == 4) {
      c.a_ = c.latch_ = uint8_t(c.a_ & v);
      c.f_ = uint8_t(kF.szp[c.a_] | H);
    } else if constexpr (Y == 5) {
      c.a_ = c.latch_ = uint8_t(c.a_ ^ v);
      c.f_ = kF.szp[c.a_];
    } else if constexpr (Y == 6) {
      c.a_ = c.latch_ = uint8_t(c.a_ | v);
      c.f_ = kF.szp[c.a_];
    } else {
      Sub8(c, v, 0);  // CP: the latch takes the operand
      c.latch_ = v;
    }
  }
  static uint8_t Inc8(Cpu& c, uint8_t v) {
    uint8_t r = uint8_t(v + 1);
    // Carry is preserved. H is set when the low nibble wraps to 0, and PV when 0x7F becomes 0x80.
    c.f_ = uint8_t((c.f_ & C) | kF.sz[r] | ((r & 0x0F) == 0 ? H : 0) | (r == 0x80 ? PV : 0));
    c.latch_ = r;
    return r;
  }
  static uint8_t Dec8(Cpu& c, uint8_t v) {
    uint8_t r = uint8_t(v - 1);
    // H marks a borrow out of a zero low nibble, and PV marks 0x80 turning into 0x7F.
    c.f_ = uint8_t((c.f_ & C) | kF.sz[r] | N | ((v & 0x0F) == 0 ? H : 0) | (v == 0x80 ? PV : 0));
    c.latch_ = r;
    return r;
  }

  // 16-bit arithmetic.
  static void Add16(Cpu& c, Pair& d, uint16_t v) {
    // S, Z and PV are kept and N is cleared. Bit 12 of d^v^res (the carry out of bit 11) is
    // shifted down by 8 into the H position, and bit 16 becomes the carry. For example, 0x0FFF+1
    // sets H.
    uint32_t res = uint32_t(d.w) + v;
    c.f_ = uint8_t((c.f_ & (S | Z | PV)) | (((d.w ^ v ^ res) >> 8) & H) | (res >> 16));
    d.w = uint16_t(res);
  }
  static void Adc16(Cpu& c, uint16_t v) {
    // Always works on HL. S comes from the high byte of the sum and Z from all 16 bits. Overflow
    // uses bit 15, shifted down by 13 to the PV position.
    uint32_t hl = c.hl_.w, res = hl + v + (c.f_ & C);
    c.f_ = uint8_t(((res >> 8) & S) | ((res & 0xFFFF) ? 0 : Z) | (((hl ^ v ^ res) >> 8) & H) |
                   (((hl ^ res) & (v ^ res) & 0x8000) >> 13) | ((res >> 16) & C));
    c.hl_.w = uint16_t(res);
    c.latch_ = c.hl_.b.hi;
  }
  static void Sbc16(Cpu& c, uint16_t v) {
    uint32_t hl = c.hl_.w, res = hl - v - (c.f_ & C);
    c.f_ = uint8_t(((res >> 8) & S) | ((res & 0xFFFF) ? 0 : Z) | (((hl ^ v ^ res) >> 8) & H) |
                   (((hl ^ v) & (hl ^ res) & 0x8000) >> 13) | N | ((res >> 16) & C));
    c.hl_.w = uint16_t(res);
    c.latch_ = c.hl_.b.hi;
  }

  // Accumulator rotates and the one-byte flag instructions.
  template <int Y>
  static void AccOp(Cpu& c) {
    // S, Z and PV survive every form here. H and N are cleared by the rotates, SCF and CCF, since
    // only keep and C (or H for CCF) are merged back.
    uint8_t a = c.a_, f = c.f_;
    constexpr uint8_t keep = S | Z | PV;
    if constexpr (Y == 0) {  // RLCA
      a = uint8_t(a << 1 | a >> 7);
      f = uint8_t((f & keep) | (a & C));
    } else if constexpr (Y == 1) {  // RRCA
      f = uint8_t((f & keep) | (a & C));
      a = uint8_t(a >> 1 | a << 7);
    } else if constexpr (Y == 2) {  // RLA
      uint8_t out = a >> 7;
      a = uint8_t(a << 1 | (f & C));
      f = uint8_t((f & keep) | out);
    } else if constexpr (Y == 3) {  // RRA
      uint8_t out = a & 1;
      a = uint8_t(a >> 1 | (f & C) << 7);
      f = uint8_t((f & keep) | out);
    } else if constexpr (Y == 4) {  // DAA: H is set whenever the low digit is adjusted
      // Both tests use the value A had on entry, so the low-digit adjustment cannot change the
      // 0x99 test. Example: 0x15+0x27 leaves 0x3C with N clear. The low digit 0xC is over 9,
      // giving 0x42, and 0x3C is not above 0x99, so carry stays clear.
      uint8_t old = a, h = 0, cy = 0;
      bool sub = f & N;
      if ((old & 0x0F) > 9 || (f & H)) {
        a = uint8_t(sub ? a - 6 : a + 6);
        h = H;
      }
      if (old > 0x99 || (f & C)) {
        a = uint8_t(sub ? a - 0x60 : a + 0x60);
        cy = C;
      }
      f = uint8_t(kF.szp[a] | h | (f & N) | cy);
    } else if constexpr (Y == 5) {  // CPL
      a = uint8_t(~a);
      f = uint8_t((f & (keep | C)) | H | N);
    } else if constexpr (Y == 6) {  // SCF
      f = uint8_t((f & keep) | C);
    } else {  // CCF
      // H takes the old carry, and XOR with C inverts the carry bit.
      f = uint8_t((f & keep) | ((f & C) ? H : 0) | ((f & C) ^ C));
    }
    c.a_ = c.latch_ = a;
    c.f_ = f;
    Clk(c, 4);
  }

  // An operand of the ALU group: a register or (HL) / (IX+d).
  template <int Zr, int X>
  static uint8_t Operand(Cpu& c) {
    // Register operands go through Reg<Zr,X>, so ADD A,IXH and similar forms work under a prefix.
    // The memory form costs 7 clocks, or 15 with the displacement.
    if constexpr (Zr == 6) {
      uint32_t a = Addr<X>(c);
      Clk(c, X ? 15 : 7);
      return c.Read8(a);
    } else {
      Clk(c, 4);
      return Reg<Zr, X>(c);
    }
  }

  static void Halt(Cpu& c) {
    // With no interrupt request, setting the counter to 0 fails RunLoop's remain_ < 0 test, so the
    // run ends here. With a request, only 48 clocks are charged and the loop fetches HALT again.
    c.halted_ = 1;
    c.pc_ = (c.pc_ - 1) & 0xFFFF;  // PC stays on the HALT
    if (c.irq_)
      Clk(c, 48);
    else if (c.remain_ < 0)
      c.remain_ = 0;  // spend the rest of the run halted
  }

  // Runs the instruction after EI before the interrupt flags are set, so no interrupt is taken
  // between them. The nesting depth bounds the recursion, since that instruction can itself be EI,
  // HALT or an OUT. At the limit the flags are set without the extra step.
  static void Ei(Cpu& c) {
    Clk(c, 4);
    if (c.nested_ >= Cpu::kMaxNestedSteps) {
      c.iff1_ = c.iff2_ = 1;
      return;
    }
    uint8_t op = c.FetchImm();
    // Matches 0xF3 and 0xFB. The byte is left for the loop to execute, and the flags stay as they
    // were.
    if ((op & 0xF7) == 0xF3) {  // DI or EI: put back, this EI does nothing
      c.pc_ = (c.pc_ - 1) & 0xFFFF;
      return;
    }
    ++c.r_;
    ++c.nested_;
    // R is counted for this opcode, as RunLoop does for its own fetches. AcceptInterrupt comes
    // only after the flags are set.
    MainOpTable[op](c);
    --c.nested_;
    c.iff1_ = c.iff2_ = 1;
    c.AcceptInterrupt();
  }

  template <int X>
  static void Prefix(Cpu& c) {
    // Charges the prefix byte and counts the following opcode fetch in R, then dispatches through
    // the index table selected by X.
    Clk(c, 4);
    ++c.r_;
    uint8_t op = c.FetchImm();
    if constexpr (X == 1)
      IndexIxOpTable[op](c);
    else
      IndexIyOpTable[op](c);
  }

  // DD or FD before ED or FD: the first prefix is dropped and the byte is
  // decoded afresh as the start of the next instruction.
  static void DropPrefix(Cpu& c) {
    // The loop will fetch this byte again and count it in R once more, so the count made by Prefix
    // is taken back. PC moves back one byte.
    --c.r_;
    Clk(c, 4);
    c.pc_ = (c.pc_ - 1) & 0xFFFF;
  }

  static void PrefixCb(Cpu& c) {
    // No clocks are charged here; CbReg charges them. The low 3 bits select the register and the
    // upper 5 select the operation. For CB 46, op&7=6 gives (HL), and 0x46>>3=8 gives BIT 0.
    ++c.r_;
    uint8_t op = c.FetchImm();
    CbRegOpTable[op & 7](c, op >> 3);
  }

  template <int X>
  static void PrefixIndexCb(Cpu& c) {
    // The displacement precedes the final opcode byte in this form, so the address is fixed before
    // that byte is read. The final byte is not counted in R here.
    int8_t d = c.FetchDisp();
    uint32_t address = uint16_t(Idx<X>(c).w + d);
    uint8_t op = c.FetchImm();
    Clk(c, 4);
    IndexCbOpTable[op & 7](c, op >> 3, address);
  }

  static void PrefixEd(Cpu& c) {
    ++c.r_;
    uint8_t op = c.FetchImm();
    // An op below 0x40 wraps to a large unsigned value, so only ED 40-BF reach the table: 0x3F
    // does nothing for 8 clocks, while 0xB0 reaches index 0x70 (LDIR).
    if (unsigned(op - 0x40) < 0x80)
      EdOpTable[op - 0x40](c);
    else
      Clk(c, 8);
  }

  // ---- unprefixed and index-register instructions ----
  template <int X, int Op>
  static void Exec(Cpu& c) {
    // Every field is a constant, so each instantiation compiles only its own branch.
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 1) {
      if constexpr (Op == 0x76) {
        Halt(c);
      } else if constexpr (y == 6) {  // LD (HL),r keeps the real H and L
        uint32_t a = Addr<X>(c);
        Clk(c, X ? 15 : 7);
        c.Write8(a, Reg<z, 0>(c));
      } else if constexpr (z == 6) {
        // The register side uses Reg<y,0>, so LD H,(IX+d) loads the real H, as the store above
        // does.
        uint32_t a = Addr<X>(c);
        Clk(c, X ? 15 : 7);
        Reg<y, 0>(c) = c.Read8(a);
      } else {
        Clk(c, 4);
        // Both sides use X, so DD 44 copies IXH into B.
        Reg<y, X>(c) = Reg<z, X>(c);
      }
    } else if constexpr (x == 2) {
      Alu<y>(c, Operand<z, X>(c));
    } else if constexpr (x == 0) {
      if constexpr (z == 0) {
        if constexpr (y == 0) {  // NOP
          Clk(c, 4);
        } else if constexpr (y == 1) {  // EX AF,AF'
          uint16_t incoming = c.af2_.w;
          // A and F are packed as they are for PUSH AF, with F taken from FullF() rather than f_.
          // The incoming F is also copied to latch_.
          c.af2_.w = uint16_t(c.a_ << 8 | c.FullF());
          c.a_ = uint8_t(incoming >> 8);
          c.f_ = c.latch_ = uint8_t(incoming);
          Clk(c, 4);
        } else if constexpr (y == 2) {  // DJNZ
          // B is decremented first, and the jump is taken only if B is still nonzero: B=1 becomes
          // 0 and falls through in 8 clocks. The untaken path skips the displacement byte without
          // reading it.
          if (--c.bc_.b.hi) {
            int8_t d = c.FetchDisp();
            // PC already points past the displacement, so the offset is relative to the next
            // instruction. For JR at 0x1000 with d=-2, PC 0x1002 jumps back to 0x1000.
            c.JumpTo(c.pc_ + d);
            Clk(c, 13);
          } else {
            ++c.pc_;
            Clk(c, 8);
          }
        } else if constexpr (y == 3) {  // JR
          int8_t d = c.FetchDisp();
          c.JumpTo(c.pc_ + d);
          Clk(c, 12);
        } else {  // JR cc
          // Subtracting 4 maps y values 4-7 onto NZ, Z, NC and C.
          if (Cond<y - 4>(c)) {
            int8_t d = c.FetchDisp();
            c.JumpTo(c.pc_ + d);
            Clk(c, 12);
          } else {
            ++c.pc_;
            Clk(c, 7);
          }
        }
      } else if constexpr (z == 1) {
        if constexpr (q == 0) {
          Rp<p, X>(c).w = c.FetchWord();
          Clk(c, 10);
        } else {
          // Both the destination and the p=2 source follow X, so DD 29 adds IX to itself.
          Add16(c, Idx<X>(c), Rp<p, X>(c).w);
          Clk(c, 11);
        }
      } else if constexpr (z == 2) {
        if constexpr (p == 0 || p == 1) {
          // LD (BC),A, LD (DE),A and their loads. These have no index form.
          uint16_t a = p == 0 ? c.bc_.w : c.de_.w;
          if constexpr (q == 0)
            c.Write8(a, c.a_);
          else
            c.a_ = c.Read8(a);
          Clk(c, 7);
        } else if constexpr (p == 2) {
          uint16_t a = c.FetchWord();
          // Uses Idx<X>, so under a prefix this is LD (nn),IX and LD IX,(nn).
          if constexpr (q == 0)
            c.WriteWord(a, Idx<X>(c).w);
          else
            Idx<X>(c).w = c.ReadWord(a);
          Clk(c, 16);
        } else {
          uint16_t a = c.FetchWord();
          if constexpr (q == 0)
            c.Write8(a, c.a_);
          else
            c.a_ = c.Read8(a);
          Clk(c, 13);
        }
      } else if constexpr (z == 3) {
        Pair& r = Rp<p, X>(c);
        // Changes no flags.
        r.w = uint16_t(q == 0 ? r.w + 1 : r.w - 1);
        Clk(c, 6);
      } else if constexpr (z == 4 || z == 5) {
        if constexpr (y == 6) {
          // The read and the write use the same address, computed once, so the displacement is
          // fetched only once.
          uint32_t a = Addr<X>(c);
          Clk(c, X ? 19 : 11);
          uint8_t v = c.Read8(a);
          c.Write8(a, z == 4 ? Inc8(c, v) : Dec8(c, v));
        } else {
          // The reference is updated in place. Reg<y,X> lets INC IXH work under a prefix.
          uint8_t& r = Reg<y, X>(c);
          r = z == 4 ? Inc8(c, r) : Dec8(c, r);
          Clk(c, 4);
        }
      } else if constexpr (z == 6) {
        if constexpr (y == 6) {
          // Addr fetches the displacement before the immediate is fetched, following the byte
          // order DD 36 d n.
          uint32_t a = Addr<X>(c);
          uint8_t n = c.FetchImm();
          Clk(c, X ? 15 : 10);
          c.Write8(a, n);
        } else {
          Reg<y, X>(c) = c.FetchImm();
          Clk(c, 7);
        }
      } else {
        AccOp<y>(c);
      }
    } else {  // x == 3
      if constexpr (z == 0) {  // RET cc
        // A taken return costs 11 clocks and an untaken one 5.
        if (Cond<y>(c)) {
          c.JumpTo(c.Pop());
          Clk(c, 11);
        } else {
          Clk(c, 5);
        }
      } else if constexpr (z == 1) {
        if constexpr (q == 0) {  // POP
          uint16_t v = c.Pop();
          // Here p=3 is AF, not SP, and F is also copied to latch_.
          if constexpr (p == 3) {
            c.a_ = uint8_t(v >> 8);
            c.f_ = c.latch_ = uint8_t(v);
          } else {
            Rp<p, X>(c).w = v;
          }
          Clk(c, 10);
        } else if constexpr (p == 0) {  // RET
          c.JumpTo(c.Pop());
          Clk(c, 10);
        } else if constexpr (p == 1) {  // EXX
          // AF is left alone. EXX is not in UsesHL, so it never swaps IX or IY.
          std::swap(c.bc_, c.bc2_);
          std::swap(c.de_, c.de2_);
          std::swap(c.hl_, c.hl2_);
          Clk(c, 4);
        } else if constexpr (p == 2) {  // JP (HL)
          // Jumps to the register's value; memory is not read.
          c.JumpTo(Idx<X>(c).w);
          Clk(c, 4);
        } else {  // LD SP,HL
          c.sp_.w = Idx<X>(c).w;
          Clk(c, 6);
        }
      } else if constexpr (z == 2) {  // JP cc,nn
        if (Cond<y>(c))
          c.JumpTo(c.FetchWord());
        else
          c.pc_ += 2;  // the operand is skipped unread
        // Taken or not, the charge is 10 clocks.
        Clk(c, 10);
      } else if constexpr (z == 3) {
        if constexpr (y == 0) {  // JP nn
          c.JumpTo(c.FetchWord());
          Clk(c, 10);
        } else if constexpr (y == 1) {
          // UsesHL lists 0xCB, so the index tables send CB to the displacement form.
          if constexpr (X == 0)
            PrefixCb(c);
          else
            PrefixIndexCb<X>(c);
        } else if constexpr (y == 2) {  // OUT (n),A
          uint8_t n = c.FetchImm();
          // When CheckSyncPort refuses, the handler returns before any clocks are added or the
          // port is touched. StepAfterOut runs only after a completed write.
          if (!c.CheckSyncPort(n)) return;
          Clk(c, 11);
          c.OutPort(n, c.a_);
          c.StepAfterOut();
        } else if constexpr (y == 3) {  // IN A,(n)
          uint8_t n = c.FetchImm();
          if (!c.CheckSyncPort(n)) return;
          Clk(c, 11);
          c.a_ = c.InPort(n);
        } else if constexpr (y == 4) {  // EX (SP),HL
          // The old stack word is read before the register is written over it, so each side
          // receives the other's earlier value.
          uint16_t v = c.ReadWord(c.sp_.w);
          c.WriteWord(c.sp_.w, Idx<X>(c).w);
          Idx<X>(c).w = v;
          Clk(c, 19);
        } else if constexpr (y == 5) {  // EX DE,HL
          std::swap(c.de_, c.hl_);
          Clk(c, 4);
        } else if constexpr (y == 6) {  // DI
          c.iff1_ = c.iff2_ = 0;
          Clk(c, 4);
        } else {
          Ei(c);
        }
      } else if constexpr (z == 4) {  // CALL cc,nn
        if (Cond<y>(c)) {
          // The operand is fetched first, so the pushed return address is the byte after it.
          uint16_t a = c.FetchWord();
          c.Push(uint16_t(c.pc_));
          c.JumpTo(a);
          Clk(c, 17);
        } else {
          c.pc_ += 2;
          Clk(c, 10);
        }
      } else if constexpr (z == 5) {
        if constexpr (q == 0) {  // PUSH
          // AF is packed with FullF(), matching EX AF,AF'.
          if constexpr (p == 3)
            c.Push(uint16_t(c.a_ << 8 | c.FullF()));
          else
            c.Push(Rp<p, X>(c).w);
          Clk(c, 11);
        } else if constexpr (p == 0) {  // CALL nn
          uint16_t a = c.FetchWord();
          c.Push(uint16_t(c.pc_));
          c.JumpTo(a);
          Clk(c, 17);
        } else if constexpr (p == 1) {
          // p=1, 2 and 3 here are the DD, ED and FD prefixes.
          Prefix<1>(c);
        } else if constexpr (p == 2) {
          PrefixEd(c);
        } else {
          Prefix<2>(c);
        }
      } else if constexpr (z == 6) {
        Alu<y>(c, c.FetchImm());
        Clk(c, 7);
      } else {  // RST
        c.Push(uint16_t(c.pc_));
        // y*8 gives the restart addresses 0x00 to 0x38.
        c.JumpTo(y * 8);
        Clk(c, 11);
      }
    }
  }

  // ---- ED 40 - ED BF ----
  static void DecB(Cpu& c) {
    // Flags for the block I/O forms: sign, zero and parity come from the new B, H marks a borrow
    // from a zero low nibble of the old B, and carry is kept.
    uint8_t old = c.bc_.b.hi;
    uint8_t b = --c.bc_.b.hi;
    c.f_ = uint8_t((c.f_ & C) | kF.szp[b] | N | ((old & 0x0F) == 0 ? H : 0));
  }

  // Y is y-4: bit 0 picks decrement and bit 1 repeat, so ED B0 gives step +1 with repeat and ED B8
  // gives step -1 with repeat. A repeat moves PC back over both bytes, so each pass returns
  // through the run loop and its counter test.
  template <int Y, int Zb>
  static void Block(Cpu& c) {
    constexpr int step = (Y & 1) ? -1 : 1;
    constexpr bool repeat = Y & 2;
    if constexpr (Zb == 0) {  // LDI, LDD, LDIR, LDDR
      uint8_t v = c.Read8(c.hl_.w);
      c.Write8(c.de_.w, v);
      c.hl_.w = uint16_t(c.hl_.w + step);
      c.de_.w = uint16_t(c.de_.w + step);
      --c.bc_.w;
      // PV reports whether BC is nonzero after the decrement. For LDIR with BC=1, BC reaches 0, PV
      // clears, and the copy ends in 16 clocks.
      c.f_ = uint8_t((c.f_ & (S | Z | C)) | (c.bc_.w ? PV : 0));
      if (repeat && c.bc_.w) {
        Clk(c, 20);
        c.pc_ = (c.pc_ - 2) & 0xFFFF;
      } else {
        Clk(c, 16);
      }
    } else if constexpr (Zb == 1) {  // CPI, CPD, CPIR, CPDR
      uint16_t at = c.hl_.w;
      // HL advances before the read, and carry is kept. A repeat stops on a match (Z set) or when
      // BC reaches 0.
      c.hl_.w = uint16_t(at + step);
      uint8_t v = c.Read8(at);
      uint32_t a = c.a_, res = a - v;
      --c.bc_.w;
      c.f_ = uint8_t((c.f_ & C) | kF.sz[uint8_t(res)] | ((a ^ v ^ res) & H) |
                     (c.bc_.w ? PV : 0) | N);
      if (repeat && c.bc_.w && !(c.f_ & Z)) {
        Clk(c, 20);
        c.pc_ = (c.pc_ - 2) & 0xFFFF;
      } else {
        Clk(c, 16);
      }
    } else if constexpr (Zb == 2) {  // INI, IND, INIR, INDR
      // The port check comes before any state changes, so a refused access leaves HL, B and memory
      // untouched.
      if (!c.CheckSyncPort(c.bc_.b.lo)) return;
      Clk(c, 16);
      uint8_t v = c.InPort(c.bc_.b.lo);
      c.Write8(c.hl_.w, v);
      DecB(c);
      c.hl_.w = uint16_t(c.hl_.w + step);
      // Repeats while B is nonzero, adding 4 clocks for a total of 20.
      if (repeat && c.bc_.b.hi) {
        Clk(c, 4);
        c.pc_ = (c.pc_ - 2) & 0xFFFF;
      }
    } else {  // OUTI, OUTD, OTIR, OTDR
      if (!c.CheckSyncPort(c.bc_.b.lo)) return;
      Clk(c, 16);
      uint8_t v = c.Read8(c.hl_.w);
      c.OutPort(c.bc_.b.lo, v);
      DecB(c);
      c.hl_.w = uint16_t(c.hl_.w + step);
      if (repeat && c.bc_.b.hi) {
        Clk(c, 4);
        c.pc_ = (c.pc_ - 2) & 0xFFFF;
      }
      // Runs after every pass of the repeating forms too, so a pending interrupt can follow each
      // byte written.
      c.StepAfterOut();
    }
  }

  template <int Op>
  static void Ed(Cpu& c) {
    // Op runs from 0x40 to 0xBF, so x is 1 or 2. In x=2, only z<=3 with y>=4 are block
    // instructions; the rest charge only 4 clocks here.
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 2) {
      if constexpr (z <= 3 && y >= 4)
        Block<y - 4, z>(c);
      else
        Clk(c, 4);
    } else if constexpr (z == 0) {  // IN r,(C); IN F,(C)
      if (!c.CheckSyncPort(c.bc_.b.lo)) return;
      Clk(c, 12);
      uint8_t v = c.InPort(c.bc_.b.lo);
      c.f_ = uint8_t((c.f_ & C) | kF.szp[v]);
      c.latch_ = v;
      if constexpr (y != 6) Reg<y, 0>(c) = v;
    } else if constexpr (z == 1) {  // OUT (C),r; OUT (C),0
      if (!c.CheckSyncPort(c.bc_.b.lo)) return;
      Clk(c, 12);
      uint8_t v;
      if constexpr (y == 6)
        v = 0;
      else
        v = Reg<y, 0>(c);
      c.OutPort(c.bc_.b.lo, v);
      c.StepAfterOut();
    } else if constexpr (z == 2) {
      // q=0 is SBC HL and q=1 is ADC HL. Rp<p,0> includes SP and never an index register.
      if constexpr (q == 0)
        Sbc16(c, Rp<p, 0>(c).w);
      else
        Adc16(c, Rp<p, 0>(c).w);
      Clk(c, 15);
    } else if constexpr (z == 3) {
      uint16_t a = c.FetchWord();
      // These ED forms include a second encoding for HL and are charged 20 clocks.
      if constexpr (q == 0)
        c.WriteWord(a, Rp<p, 0>(c).w);
      else
        Rp<p, 0>(c).w = c.ReadWord(a);
      Clk(c, 20);
    } else if constexpr (z == 4) {  // NEG
      uint8_t v = c.a_;
      // Clearing A makes Sub8 compute 0-v: A=0x01 becomes 0xFF with carry set, and A=0x80 stays
      // 0x80 with overflow. Every z=4 opcode in this range runs this code.
      c.a_ = 0;
      c.a_ = c.latch_ = Sub8(c, v, 0);
      Clk(c, 8);
    } else if constexpr (z == 5) {  // RETN, RETI
      // RETN and RETI both copy iff2 back to iff1.
      c.iff1_ = c.iff2_;
      c.JumpTo(c.Pop());
      Clk(c, 14);
    } else if constexpr (z == 6) {  // IM
      // Indexed by y&3: ED 46 and ED 66 select 0, ED 56 selects 1, and ED 5E selects 2.
      constexpr uint8_t modes[4] = {0, 0, 1, 2};
      c.im_ = modes[y & 3];
      Clk(c, 8);
    } else {
      if constexpr (y == 0) {  // LD I,A
        c.i_ = c.a_;
        Clk(c, 9);
      } else if constexpr (y == 1) {  // LD R,A
        // r_ is bumped with plain increments that can carry into bit 7, so bit 7 is kept
        // separately in r7_. LD A,R joins bit 7 of r7_ to the low seven bits of r_.
        c.r_ = c.r7_ = c.a_;
        Clk(c, 9);
      } else if constexpr (y == 2 || y == 3) {  // LD A,I; LD A,R
        if constexpr (y == 2)
          c.a_ = c.i_;
        else
          c.a_ = uint8_t((c.r7_ & 0x80) | (c.r_ & 0x7F));
        // PV copies iff1.
        c.f_ = uint8_t((c.f_ & C) | kF.sz[c.a_] | (c.iff1_ ? PV : 0));
        c.latch_ = c.a_;
        Clk(c, 9);
      } else if constexpr (y == 4 || y == 5) {  // RRD; RLD
        // RRD with A=0x12 and (HL)=0x34 writes 0x23 and leaves A=0x14. RLD with the same values
        // writes 0x42 and leaves A=0x13.
        uint8_t v = c.Read8(c.hl_.w), a = c.a_;
        if constexpr (y == 4) {
          c.Write8(c.hl_.w, uint8_t(a << 4 | v >> 4));
          c.a_ = uint8_t((a & 0xF0) | (v & 0x0F));
        } else {
          c.Write8(c.hl_.w, uint8_t(v << 4 | (a & 0x0F)));
          c.a_ = uint8_t((a & 0xF0) | v >> 4);
        }
        c.f_ = uint8_t((c.f_ & C) | kF.szp[c.a_]);
        c.latch_ = c.a_;
        Clk(c, 18);
      } else {
        // ED 77 and ED 7F do nothing for 4 clocks.
        Clk(c, 4);
      }
    }
  }

  // ---- CB group ----
  template <int K>
  static int CbOp(Cpu& c, uint8_t v) {
    // K is the CB byte's top five bits: 0-7 shift, 8-15 BIT, 16-23 RES, 24-31 SET. The return type
    // is int so BIT can return -1, which tells the callers to skip the write-back.
    if constexpr (K < 8) {
      uint8_t r, out;
      if constexpr (K == 0) { out = v >> 7; r = uint8_t(v << 1 | out); }                 // RLC
      else if constexpr (K == 1) { out = v & 1; r = uint8_t(v >> 1 | out << 7); }        // RRC
      else if constexpr (K == 2) { out = v >> 7; r = uint8_t(v << 1 | (c.f_ & C)); }     // RL
      else if constexpr (K == 3) { out = v & 1; r = uint8_t(v >> 1 | (c.f_ & C) << 7); } // RR
      else if constexpr (K == 4) { out = v >> 7; r = uint8_t(v << 1); }                  // SLA
      else if constexpr (K == 5) { out = v & 1; r = uint8_t((v >> 1) | (v & 0x80)); }    // SRA
      else if constexpr (K == 6) { out = v >> 7; r = uint8_t(v << 1 | 1); }              // SLL
      else { out = v & 1; r = uint8_t(v >> 1); }                                         // SRL
      // H and N clear; carry is the bit shifted out.
      c.f_ = uint8_t(kF.szp[r] | out);
      c.latch_ = r;
      return r;
    } else if constexpr (K < 16) {  // BIT: P/V and C unchanged
      constexpr uint8_t bit = uint8_t(1u << (K - 8));
      uint8_t t = v & bit;
      // Z is set when the tested bit is clear. S can be set only when the tested bit is the one at
      // S's position and it is set.
      c.f_ = uint8_t((c.f_ & (PV | C)) | H | (t ? 0 : Z) | (t & S));
      c.latch_ = t;
      return -1;
    } else if constexpr (K < 24) {
      return v & ~(1 << (K - 16));
    } else {
      return v | (1 << (K - 24));
    }
  }

  template <int Zr>
  static void CbReg(Cpu& c, int k) {
    if constexpr (Zr == 6) {
      // The 3 write clocks are charged only when a result is written, so BIT n,(HL) costs 12 here
      // and the others 15.
      Clk(c, 12);
      uint8_t v = c.Read8(c.hl_.w);
      int r = CbOpTable[k](c, v);
      if (r < 0) return;
      Clk(c, 3);
      c.Write8(c.hl_.w, uint8_t(r));
    } else {
      Clk(c, 8);
      uint8_t& reg = Reg<Zr, 0>(c);
      int r = CbOpTable[k](c, reg);
      if (r >= 0) reg = uint8_t(r);
    }
  }

  // DD CB d op and FD CB d op: every operation but BIT also copies the result
  // into the register named by op bits 2-0 (the real H and L).
  template <int Zr>
  static void IndexCb(Cpu& c, int k, uint32_t address) {
    // The register copy is made before the memory write. An index of 6 writes memory alone.
    Clk(c, 12);
    uint8_t v = c.Read8(address);
    int r = CbOpTable[k](c, v);
    if (r < 0) return;
    if constexpr (Zr != 6) Reg<Zr, 0>(c) = uint8_t(r);
    Clk(c, 3);
    c.Write8(address, uint8_t(r));
  }

  // ---- table construction ----
  template <int X, int Op>
  static constexpr OpcodeHandler Entry() {
    // The unprefixed table takes every opcode as is. Under a prefix, ED and FD go to DropPrefix,
    // UsesHL opcodes get the index form, and everything else runs unprefixed, so DD 00 is a NOP
    // that also pays the prefix clocks.
    if constexpr (X == 0)
      return &Exec<0, Op>;
    else if constexpr (Op == 0xED || Op == 0xFD)
      return &DropPrefix;
    else if constexpr (UsesHL(Op))
      return &Exec<X, Op>;
    else
      return &Exec<0, Op>;
  }
  template <int X, size_t... I>
  static constexpr std::array<OpcodeHandler, 256> MainTable(std::index_sequence<I...>) {
    // The pack expansion builds all 256 entries at compile time, with the index equal to the
    // opcode.
    return {{Entry<X, int(I)>()...}};
  }
  template <size_t... I>
  static constexpr std::array<OpcodeHandler, 128> EdTable(std::index_sequence<I...>) {
    return {{&Ed<0x40 + int(I)>...}};
  }
  template <size_t... I>
  static constexpr std::array<CbOperation, 32> CbOps(std::index_sequence<I...>) {
    // Indexed by the CB byte shifted right by 3.
    return {{&CbOp<int(I)>...}};
  }
};

// Built at compile time. Ei, Prefix, StepAfterOut and the run loops all dispatch through these
// arrays.
constexpr std::array<OpcodeHandler, 256> MainOpTable =
    Z80Isa::MainTable<0>(std::make_index_sequence<256>());
constexpr std::array<OpcodeHandler, 256> IndexIxOpTable =
    Z80Isa::MainTable<1>(std::make_index_sequence<256>());
constexpr std::array<OpcodeHandler, 256> IndexIyOpTable =
    Z80Isa::MainTable<2>(std::make_index_sequence<256>());
constexpr std::array<OpcodeHandler, 128> EdOpTable =
    Z80Isa::EdTable(std::make_index_sequence<128>());
constexpr std::array<CbOperation, 32> CbOpTable = Z80Isa::CbOps(std::make_index_sequence<32>());
// Indexed by the CB byte's low 3 bits; slot 6 is (HL).
constexpr std::array<CbRegDispatcher, 8> CbRegOpTable = {
    &Z80Isa::CbReg<0>, &Z80Isa::CbReg<1>, &Z80Isa::CbReg<2>, &Z80Isa::CbReg<3>,
    &Z80Isa::CbReg<4>, &Z80Isa::CbReg<5>, &Z80Isa::CbReg<6>, &Z80Isa::CbReg<7>};
// The same indexing as CbRegOpTable, with the address already computed.
constexpr std::array<IndexCbDispatcher, 8> IndexCbOpTable = {
    &Z80Isa::IndexCb<0>, &Z80Isa::IndexCb<1>, &Z80Isa::IndexCb<2>, &Z80Isa::IndexCb<3>,
    &Z80Isa::IndexCb<4>, &Z80Isa::IndexCb<5>, &Z80Isa::IndexCb<6>, &Z80Isa::IndexCb<7>};

// ---- the loops ----

void Z80Core::RunLoop() {
  // The wait test stays outside the loops, so the common case pays nothing per instruction. Each
  // opcode fetch counts one in R. Any overshoot past zero remains in remain_, where RunTo adds it
  // to the clock.
  if (code_wait_ == 0) {
    while (remain_ < 0) {
      uint8_t op = FetchImm();
      ++r_;
      MainOpTable[op](*this);
    }
  } else {
    // The run began on a page with a wait: every opcode fetch pays it.
    while (remain_ < 0) {
      // The page wait is charged before the fetch, once per instruction regardless of its length.
      remain_ += int32_t(code_wait_);
      uint8_t op = FetchImm();
      ++r_;
      MainOpTable[op](*this);
    }
  }
}

int32_t Z80Core::Step() {
  // The counter starts at the page wait instead of a negative budget, so afterwards it holds the
  // clocks this one instruction used. A NOP with a wait of 1 returns 5.
  remain_ = int32_t(code_wait_);
  uint8_t op = FetchImm();
  ++r_;
  MainOpTable[op](*this);
  return remain_;
}

// An interrupt that an OUT raised is accepted after one further instruction;
// a run of OUT instructions goes to its end first.
void Z80Core::StepAfterOut() {
  // Only an enabled interrupt with a pending request leads to one more instruction. The nesting
  // bound stops this from recursing through the next instruction's own OUT.
  if (!(iff1_ && irq_)) return;
  if (nested_ >= kMaxNestedSteps) return;
  remain_ += 4;
  uint8_t op = FetchImm();
  // An OUT (n),A is put back unexecuted, so it runs in the normal loop and a run of OUTs finishes
  // before the interrupt is taken.
  if (op == 0xD3) {
    pc_ = (pc_ - 1) & 0xFFFF;
    return;
  }
  ++nested_;
  if (op == 0xED) {
    uint8_t op2 = FetchByte();
    // The masks match the OUT (C),r forms (ED 41, 49, … 79) and the OUTI, OUTD, OTIR and OTDR
    // forms (ED A3, AB, B3, BB). Both bytes are put back and the nesting level is restored.
    if ((op2 & 0xC7) == 0x41 || (op2 & 0xE7) == 0xA3) {
      pc_ = (pc_ - 2) & 0xFFFF;
      --nested_;
      return;
    }
    // R counts both the ED byte and the second byte. Opcodes outside ED 40-BF get the same 8-clock
    // charge as PrefixEd gives them.
    r_ = uint8_t(r_ + 2);
    if (unsigned(op2 - 0x40) < 0x80)
      EdOpTable[op2 - 0x40](*this);
    else
      remain_ += 8;
  } else {
    ++r_;
    MainOpTable[op](*this);
  }
  --nested_;
  AcceptInterrupt();
}

}  // namespace machine
