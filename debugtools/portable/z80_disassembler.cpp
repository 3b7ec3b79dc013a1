// Template tables of the Z80 instruction set and their expansion. Escapes:
// @b byte, @w word, @r relative target, @x HL/IX/IY, @h @l the halves of it,
// @m (HL) or (IX+d), @C @E the CB and ED groups, @D @F the index prefixes.
#include "debugtools/portable/z80_disassembler.h"

#include <cstring>

namespace debugtools {
namespace {

// clang-format off
constexpr const char* kMain[256] = {
  "NOP",          "LD   BC,@w",   "LD   (BC),A",  "INC  BC",      "INC  B",       "DEC  B",       "LD   B,@b",    "RLCA",
  "EX   AF,AF'",  "ADD  @x,BC",   "LD   A,(BC)",  "DEC  BC",      "INC  C",       "DEC  C",       "LD   C,@b",    "RRCA",
  "DJNZ @r",      "LD   DE,@w",   "LD   (DE),A",  "INC  DE",      "INC  D",       "DEC  D",       "LD   D,@b",    "RLA",
  "JR   @r",      "ADD  @x,DE",   "LD   A,(DE)",  "DEC  DE",      "INC  E",       "DEC  E",       "LD   E,@b",    "RRA",
  "JR   NZ,@r",   "LD   @x,@w",   "LD   (@w),@x", "INC  @x",      "INC  @h",      "DEC  @h",      "LD   @h,@b",   "DAA",
  "JR   Z,@r",    "ADD  @x,@x",   "LD   @x,(@w)", "DEC  @x",      "INC  @l",      "DEC  @l",      "LD   @l,@b",   "CPL",
  "JR   NC,@r",   "LD   SP,@w",   "LD   (@w),A",  "INC  SP",      "INC  @m",      "DEC  @m",      "LD   @m,@b",   "SCF",
  "JR   C,@r",    "ADD  @x,SP",   "LD   A,(@w)",  "DEC  SP",      "INC  A",       "DEC  A",       "LD   A,@b",    "CCF",
  "LD   B,B",     "LD   B,C",     "LD   B,D",     "LD   B,E",     "LD   B,@h",    "LD   B,@l",    "LD   B,@m",    "LD   B,A",
  "LD   C,B",     "LD   C,C",     "LD   C,D",     "LD   C,E",     "LD   C,@h",    "LD   C,@l",    "LD   C,@m",    "LD   C,A",
  "LD   D,B",     "LD   D,C",     "LD   D,D",     "LD   D,E",     "LD   D,@h",    "LD   D,@l",    "LD   D,@m",    "LD   D,A",
  "LD   E,B",     "LD   E,C",     "LD   E,D",     "LD   E,E",     "LD   E,@h",    "LD   E,@l",    "LD   E,@m",    "LD   E,A",
  "LD   @h,B",    "LD   @h,C",    "LD   @h,D",    "LD   @h,E",    "LD   @h,@h",   "LD   @h,@l",   "LD   H,@m",    "LD   @h,A",
  "LD   @l,B",    "LD   @l,C",    "LD   @l,D",    "LD   @l,E",    "LD   @l,@h",   "LD   @l,@l",   "LD   L,@m",    "LD   @l,A",
  "LD   @m,B",    "LD   @m,C",    "LD   @m,D",    "LD   @m,E",    "LD   @m,H",    "LD   @m,L",    "HALT",         "LD   @m,A",
  "LD   A,B",     "LD   A,C",     "LD   A,D",     "LD   A,E",     "LD   A,@h",    "LD   A,@l",    "LD   A,@m",    "LD   A,A",
  "ADD  A,B",     "ADD  A,C",     "ADD  A,D",     "ADD  A,E",     "ADD  A,@h",    "ADD  A,@l",    "ADD  A,@m",    "ADD  A,A",
  "ADC  A,B",     "ADC  A,C",     "ADC  A,D",     "ADC  A,E",     "ADC  A,@h",    "ADC  A,@l",    "ADC  A,@m",    "ADC  A,A",
  "SUB  B",       "SUB  C",       "SUB  D",       "SUB  E",       "SUB  @h",      "SUB  @l",      "SUB  @m",      "SUB  A",
  "SBC  A,B",     "SBC  A,C",     "SBC  A,D",     "SBC  A,E",     "SBC  A,@h",    "SBC  A,@l",    "SBC  A,@m",    "SBC  A,A",
  "AND  B",       "AND  C",       "AND  D",       "AND  E",       "AND  @h",      "AND  @l",      "AND  @m",      "AND  A",
  "XOR  B",       "XOR  C",       "XOR  D",       "XOR  E",       "XOR  @h",      "XOR  @l",      "XOR  @m",      "XOR  A",
  "OR   B",       "OR   C",       "OR   D",       "OR   E",       "OR   @h",      "OR   @l",      "OR   @m",      "OR   A",
  "CP   B",       "CP   C",       "CP   D",       "CP   E",       "CP   @h",      "CP   @l",      "CP   @m",      "CP   A",
  "RET  NZ",      "POP  BC",      "JP   NZ,@w",   "JP   @w",      "CALL NZ,@w",   "PUSH BC",      "ADD  A,@b",    "RST  0",
  "RET  Z",       "RET",          "JP   Z,@w",    "@C",           "CALL Z,@w",    "CALL @w",      "ADC  A,@b",    "RST  8",
  "RET  NC",      "POP  DE",      "JP   NC,@w",   "OUT  (@b),A",  "CALL NC,@w",   "PUSH DE",      "SUB  @b",      "RST  10H",
  "RET  C",       "EXX",          "JP   C,@w",    "IN   A,(@b)",  "CALL C,@w",    "@D",           "SBC  A,@b",    "RST  18H",
  "RET  PO",      "POP  @x",      "JP   PO,@w",   "EX   (SP),@x", "CALL PO,@w",   "PUSH @x",      "AND  @b",      "RST  20H",
  "RET  PE",      "JP   (@x)",    "JP   PE,@w",   "EX   DE,HL",   "CALL PE,@w",   "@E",           "XOR  @b",      "RST  28H",
  "RET  P",       "POP  AF",      "JP   P,@w",    "DI",           "CALL P,@w",    "PUSH AF",      "OR   @b",      "RST  30H",
  "RET  M",       "LD   SP,@x",   "JP   M,@w",    "EI",           "CALL M,@w",    "@F",           "CP   @b",      "RST  38H",
};

// ED 40-7F; the undocumented duplicates in parentheses.
constexpr const char* kEd[64] = {
  "IN   B,(C)",   "OUT  (C),B",   "SBC  HL,BC",   "LD   (@w),BC", "NEG",          "RETN",         "IM   0",       "LD   I,A",
  "IN   C,(C)",   "OUT  (C),C",   "ADC  HL,BC",   "LD   BC,(@w)", "(NEG)",        "RETI",         "(IM  0)",      "LD   R,A",
  "IN   D,(C)",   "OUT  (C),D",   "SBC  HL,DE",   "LD   (@w),DE", "(NEG)",        "(RETN)",       "IM   1",       "LD   A,I",
  "IN   E,(C)",   "OUT  (C),E",   "ADC  HL,DE",   "LD   DE,(@w)", "(NEG)",        "(RETN)",       "IM   2",       "LD   A,R",
  "IN   H,(C)",   "OUT  (C),H",   "SBC  HL,HL",   "(LD  (@w),HL)", "(NEG)",       "(RETN)",       "(IM  0)",      "RRD",
  "IN   L,(C)",   "OUT  (C),L",   "ADC  HL,HL",   "(LD  HL,(@w))", "(NEG)",       "(RETN)",       "(IM  0)",      "RLD",
  "IN   (C)",     "OUT  (C),0",   "SBC  HL,SP",   "LD   (@w),SP", "(NEG)",        "(RETN)",       "(IM  1)",      "(NOP)",
  "IN   A,(C)",   "OUT  (C),A",   "ADC  HL,SP",   "LD   SP,(@w)", "(NEG)",        "(RETN)",       "(IM  2)",      "(NOP)",
};
// clang-format on

// ED A0-A3, A8-AB, B0-B3, B8-BB by ((e >> 1) & 0x0C) | (e & 3).
constexpr const char* kBlock[16] = {"LDI",  "CPI",  "INI",  "OUTI", "LDD",  "CPD",  "IND",  "OUTD",
                                    "LDIR", "CPIR", "INIR", "OTIR", "LDDR", "CPDR", "INDR", "OTDR"};

// Indexed by the CB operation byte shifted right by three: rows 0-7 are the shifts and rotates
// (00-3F), then BIT, RES and SET with the bit number taken from bits 3-5. Each entry ends ready
// for its operand, so CbGroup appends a register or memory operand straight after it.
constexpr const char* kCb[32] = {
    "RLC  ",   "RRC  ",   "RL   ",   "RR   ",   "SLA  ",   "SRA  ",   "SLL  ",   "SRL  ",
    "BIT  0,", "BIT  1,", "BIT  2,", "BIT  3,", "BIT  4,", "BIT  5,", "BIT  6,", "BIT  7,",
    "RES  0,", "RES  1,", "RES  2,", "RES  3,", "RES  4,", "RES  5,", "RES  6,", "RES  7,",
    "SET  0,", "SET  1,", "SET  2,", "SET  3,", "SET  4,", "SET  5,", "SET  6,", "SET  7,"};

// Register names by the low three bits of an operation byte. Code 6 is a blank because it means
// the memory operand, which CbGroup handles before it reaches this table.
constexpr char kRegisters[] = "BCDEHL A";
// Two characters per pair, read at index_ and index_+1, so the IndexMode values 0, 2 and 4 pick
// HL, IX and IY.
constexpr char kPairs[] = "HLIXIY";

// Bits 7 and 5 must be set and bits 6 and 2 clear, while bits 4, 3, 1 and 0 are free. That gives
// exactly the sixteen opcodes of kBlock: B0 passes, A4 does not.
constexpr bool IsBlock(uint8_t e) { return (e & 0xE4) == 0xA0; }

// Bytes a main template takes after its opcode (no index displacement).
constexpr int OperandBytes(const char* t) {
  // Counts @b and @r as one byte and @w as two. @m, @x and the group escapes add nothing, so
  // prefix entries such as @C count 0; Length handles those opcodes itself. Example: LD (@w),@x
  // gives 2.
  int n = 0;
  for (; *t; ++t) {
    // A lone @ at the end is skipped rather than read past the terminator.
    if (*t != '@' || !t[1]) continue;
    ++t;
    if (*t == 'b' || *t == 'r') n += 1;
    if (*t == 'w') n += 2;
  }
  return n;
}
// A template with @m becomes (IX+d) or (IY+d) under a prefix, so Length adds one displacement byte
// for it.
constexpr bool HasMemoryOperand(const char* t) {
  for (; *t; ++t)
    if (t[0] == '@' && t[1] == 'm') return true;
  return false;
}

}  // namespace

// Up to 9 in decimal, above that hexadecimal with a leading 0 before a letter.
void Z80Disassembler::Text::Number(uint32_t value) {
  // Digits are produced least significant first and written back in reverse, with H appended.
  if (value <= 9) {
    Put(char('0' + value));
    return;
  }
  // Eight hex digits cover any 32-bit value.
  char digits[9];
  int n = 0;
  for (; value; value >>= 4) digits[n++] = "0123456789ABCDEF"[value & 15];
  // The leading digit is the last one produced. A letter there gets a 0 in front, so 0xAB prints
  // as 0ABH, while 0x12 prints as 12H.
  if (digits[n - 1] > '9') Put('0');
  while (n) Put(digits[--n]);
  Put('H');
}

// Always succeeds. A null reader is accepted: Disassemble then gives empty text and returns the
// start address, and Length answers 1.
bool Z80Disassembler::Init(machine::MemoryAccess* memory) {
  memory_ = memory;
  return true;
}

// address_ and index_ hold the decoding state and are reset on each call. Next advances address_
// for every byte consumed, so the result is the address after the last byte read, wrapped to 16
// bits. Text beyond 63 characters is dropped by Text::Put.
uint32_t Z80Disassembler::Disassemble(uint32_t address, std::string& out) {
  Text text;
  address_ = address & 0xFFFF;
  // Only a DD or FD prefix, through IndexGroup, switches to IX or IY, and only for the rest of
  // this instruction.
  index_ = kHL;
  if (memory_) Expand(kMain[Next()], text);
  out.assign(text.buffer, size_t(text.length));
  return address_;
}

uint32_t Z80Disassembler::DisassembleSpaced(uint32_t address, std::string& out) {
  uint32_t next = Disassemble(address, out);
  out += ' ';
  return next;
}

// Under an index, reads the displacement byte at address_. A zero displacement prints as (IX) with
// no sign, and a negative one as a minus and its magnitude: byte FE gives (IX-2).
void Z80Disassembler::MemoryOperand(Text& text) {
  if (index_ == kHL) {
    text.Put("(HL)");
    return;
  }
  int8_t d = int8_t(Next());
  text.Put('(');
  text.Put(kPairs[index_]);
  text.Put(kPairs[index_ + 1]);
  if (d != 0) {
    text.Put(d < 0 ? '-' : '+');
    // d is promoted to int before it is negated, so -128 becomes 128 without overflow.
    text.Number(uint32_t(d < 0 ? -d : d));
  }
  text.Put(')');
}

// Indexed CB instructions are laid out as prefix, CB, displacement, operation. operand remembers
// where the displacement sits, so the memory operand can be printed after the operation byte has
// been read.
void Z80Disassembler::CbGroup(Text& text) {
  // With an index the displacement comes before the operation byte.
  uint32_t operand = address_;
  // Skips the displacement for now; MemoryOperand rereads it from operand.
  if (index_ != kHL) Next();
  uint8_t op = Next();
  text.Put(kCb[op >> 3]);
  int reg = op & 7;
  // Code 6 names the memory operand: (HL), or (IX+d) and (IY+d) from the saved displacement.
  if (reg == 6) {
    // MemoryOperand reads through Next, so address_ is pointed back at the displacement and
    // afterwards restored. Without the restore, the returned next address would be one byte short.
    uint32_t after = address_;
    address_ = operand;
    MemoryOperand(text);
    address_ = after;
    return;
  }
  // Operation bytes 40-7F are the BIT rows. Under an index they print only the memory operand, so
  // DD CB 05 40 shows BIT 0,(IX+5) and no register.
  if (index_ != kHL && op >= 0x40 && op < 0x80) {
    // BIT with an index tests memory whatever register the encoding names.
    uint32_t after = address_;
    address_ = operand;
    MemoryOperand(text);
    address_ = after;
    return;
  }
  text.Put(kRegisters[reg]);
  // Shifts, RES and SET with an index and a register code other than 6 print both, for example RLC
  // B=(IX+5) for DD CB 05 00.
  if (index_ != kHL) {
    // The result also lands in the register.
    text.Put('=');
    uint32_t after = address_;
    address_ = operand;
    MemoryOperand(text);
    address_ = after;
  }
}

// ED 40-7F are expanded from kEd by the low six bits and may read an @w word. Any byte that is
// neither in that range nor a block opcode is printed as data, DB 0EDH,n. The second byte is still
// consumed, which matches the two bytes Length gives.
void Z80Disassembler::EdGroup(Text& text) {
  uint8_t e = Next();
  if (e >= 0x40 && e < 0x80) {
    Expand(kEd[e & 0x3F], text);
  } else if (IsBlock(e)) {
    // Example: B3 gives (0x59 & 0x0C) | 3 = 11, which is OTIR.
    text.Put(kBlock[((e >> 1) & 0x0C) | (e & 3)]);
  } else {
    text.Put("DB   0EDH,");
    text.Number(e);
  }
}

// Peeks at the next byte with Read8 rather than Next. When the prefix is shown alone, address_
// therefore stays just after it, and the next line starts at the byte that follows, matching
// Length's answer of 1.
void Z80Disassembler::IndexGroup(int mode, Text& text) {
  uint8_t next = uint8_t(memory_->Read8(address_));
  // The processor drops a prefix before another prefix or ED and decodes
  // that byte afresh, so the lone prefix is a line of its own.
  if (next == 0xDD || next == 0xFD || next == 0xED) {
    text.Put("DB   ");
    text.Number(mode == kIX ? 0xDD : 0xFD);
    return;
  }
  // index_ stays set while the second template expands, so @x, @h, @l and @m become IX or IY
  // forms. A following CB reaches CbGroup through kMain's @C entry with the index still in force.
  index_ = mode;
  Expand(kMain[Next()], text);
}

// Copies literal characters and replaces each escape, consuming operand bytes in template order,
// which is also their order in the instruction. For example, LD @m,@b reads the displacement
// before the immediate byte.
void Z80Disassembler::Expand(const char* t, Text& text) {
  for (; *t; ++t) {
    if (*t != '@') {
      text.Put(*t);
      continue;
    }
    // A template ending in a lone @ stops here.
    if (!t[1]) break;
    switch (*++t) {
      case 'b':
        text.Number(Next());
        break;
      case 'w': {
        // The low byte comes first.
        uint32_t lo = Next();
        text.Number(lo | uint32_t(Next()) << 8);
        break;
      }
      case 'r': {
        int8_t e = int8_t(Next());
        // The offset is added to address_ after the offset byte. JR at 8000 with offset FE reads
        // the offset at 8001, leaves address_ at 8002, and prints 8000H.
        text.Number((address_ + uint32_t(int32_t(e))) & 0xFFFF);
        break;
      }
      case 'x':
        text.Put(kPairs[index_]);
        text.Put(kPairs[index_ + 1]);
        break;
      // Under an index these print XH, XL, YH or YL. Templates that must keep a plain H or L
      // there, such as LD H,@m, spell it literally.
      case 'h':
      case 'l':
        if (index_ == kHL) {
          text.Put(*t == 'h' ? 'H' : 'L');
        } else {
          text.Put(index_ == kIX ? 'X' : 'Y');
          text.Put(*t == 'h' ? 'H' : 'L');
        }
        break;
      case 'm':
        MemoryOperand(text);
        break;
      case 'C':
        CbGroup(text);
        break;
      case 'E':
        EdGroup(text);
        break;
      case 'D':
        IndexGroup(kIX, text);
        break;
      case 'F':
        IndexGroup(kIY, text);
        break;
      // Unknown escape letters print nothing.
      default:
        break;
    }
  }
}

// Works out the size from the opcode bytes alone, without building text, for NextAddress and the
// backwards search. It must agree with how many bytes Disassemble consumes.
int Z80Disassembler::Length(uint32_t address) {
  if (!memory_) return 1;
  auto at = [&](uint32_t k) { return uint8_t(memory_->Read8((address + k) & 0xFFFF)); };
  uint8_t op = at(0);
  switch (op) {
    case 0xCB:
      return 2;
    case 0xED: {
      uint8_t e = at(1);
      // The mask picks ED 43, 4B, 53, 5B, 63, 6B, 73 and 7B, the loads with a 16-bit address,
      // which take four bytes. Every other ED form, including the ones printed as data, counts
      // two.
      return (e & 0xC7) == 0x43 ? 4 : 2;
    }
    case 0xDD:
    case 0xFD: {
      uint8_t next = at(1);
      // Always prefix, CB, displacement, operation.
      if (next == 0xCB) return 4;
      // IndexGroup shows such a prefix alone, so it is one byte here too.
      if (next == 0xDD || next == 0xED || next == 0xFD) return 1;
      const char* t = kMain[next];
      // Prefix, opcode and operands, plus one displacement byte when the template has @m. DD 36 d
      // n gives 2 + 1 + 1 = 4.
      return 2 + OperandBytes(t) + (HasMemoryOperand(t) ? 1 : 0);
    }
    default:
      return 1 + OperandBytes(kMain[op]);
  }
}

// Tries lengths 1 to 4 in that order, so shorter instructions win. A length i is accepted when the
// candidate start decodes to exactly i bytes and, while depth is above zero, the candidate itself
// has an accepted predecessor. Returns 0 when no length fits.
int Z80Disassembler::FindPreviousLength(uint32_t address, int depth) {
  for (int i = 1; i <= 4; ++i) {
    uint32_t start = (address - uint32_t(i)) & 0xFFFF;
    if (Length(start) != i) continue;
    if (depth <= 0 || FindPreviousLength(start, depth - 1)) return i;
  }
  return 0;
}

// First asks for a consistent chain of nine instructions ending just before address, using depths
// 8 down to 0.
uint32_t Z80Disassembler::PreviousAddress(uint32_t address) {
  address &= 0xFFFF;
  if (int step = FindPreviousLength(address, 8)) return (address - uint32_t(step)) & 0xFFFF;
  // Failing a chain, takes the nearest start 1-4 bytes back whose instruction runs past address.
  // If there is none either, it steps back one byte.
  for (int i = 1; i <= 4; ++i) {
    uint32_t start = (address - uint32_t(i)) & 0xFFFF;
    if (Length(start) > i) return start;
  }
  return (address - 1) & 0xFFFF;
}

}  // namespace debugtools
