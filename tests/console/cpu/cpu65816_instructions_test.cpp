// Instruction tables written from the instruction set's rules: addressing
// modes and their costs, both register widths, decimal mode and emulation
// mode. The code page and every data page cost 8 master clocks (C = 8), except
// bank $03, which costs 6 so that a data access's own page cost shows.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "cpu_fixture.h"

namespace {

using Bytes = std::vector<std::pair<uint32_t, uint8_t>>;

// Every case's code is written here, so it runs from bank $01 at the default cost of 8, and the
// low 16 bits are the base for the length check: a three-byte instruction should leave PC at
// $8003.
constexpr uint32_t kCode = 0x018000;  // PB = $01, PC = $8000

// One table row: the instruction bytes, the starting registers and memory, and what to check after
// a single Step. Designated initializers let each row name only the fields it needs.
struct Case {
  const char* name;
  std::vector<uint8_t> code;
  uint8_t p = 0x30;  // native mode, 8-bit A and index unless given
  // With e set, Run starts in emulation mode instead of native mode, still passing p as the status
  // byte.
  bool e = false;
  // S starts at $1FF, so a first push lands at $1FF and an 8-bit push leaves S at $1FE, as the
  // Stack rows expect.
  uint16_t a = 0, x = 0, y = 0, d = 0, s = 0x1FF;
  // The data bank is $02 by default, which is why an absolute operand such as $1000 is read at
  // $021000 rather than in bank 0 or in the code bank.
  uint8_t db = 2;
  // Byte writes as 24-bit address and value pairs, applied after the code bytes.
  Bytes memory = {};
  // Expectations; -1 leaves a register unchecked.
  int length = -1;  // PC advance within the bank
  int cost = -1;    // master clocks
  // These are ints rather than register-width types, so -1 can mark an unchecked value while every
  // 16-bit value, $FFFF included, still fits.
  int a1 = -1, x1 = -1, y1 = -1, s1 = -1, d1 = -1, db1 = -1, p1 = -1, pb1 = -1, pc1 = -1;
  // Bytes read back after the Step, each of which must match exactly.
  Bytes after = {};
};

// Runs each Case as one instruction from freshly cleared low banks, so rows do not depend on the
// rows before them.
class InstructionTable : public cputest::CpuFixture {
 protected:
  InstructionTable() {
    // Pages are 8 KB, so bank $03 is pages 24 to 31. Giving them cost 6 makes a data access there
    // show: LDA long $03:1000 costs 4 code bytes × 8 + 6 = 38.
    for (int k = 0; k < 8; ++k) SetPageCost(0x03 * 8 + k, 6);
  }

  // Loads the case and executes exactly one instruction. It then checks only the expectations that
  // are not -1, tagging each failure with the case name.
  void Run(const Case& c) {
    SCOPED_TRACE(c.name);
    // Clears banks $00 to $05 (0x60000 bytes). That covers the code bank, the default data bank,
    // bank $03 and the $04 bank reached by the carry rows; higher banks are left untouched.
    std::memset(flat.memory.data(), 0, 0x60000);  // banks $00-$05
    uint32_t at = kCode;
    for (uint8_t b : c.code) flat[at++] = b;
    // Applied after the code, so a memory entry at a code address would overwrite that instruction
    // byte.
    for (auto [a, v] : c.memory) flat[a] = v;
    // r receives only A, X, Y, D, S and DB; PB and PC come from kCode, and the status from c.p, in
    // the call below.
    Registers r;
    r.a = c.a;
    r.x = c.x;
    r.y = c.y;
    r.d = c.d;
    r.s = c.s;
    r.db = c.db;
    if (c.e)
      Emulation(kCode, c.p, r);
    else
      Native(kCode, c.p, r);
    // The returned master-clock count is kept for the cost check; every other check reads the
    // registers after this single Step.
    const int cost = cpu.Step();
    const Registers g = R();
    if (c.length >= 0) {
      // The expected PC is cut to 16 bits, so a length is measured within the program bank.
      EXPECT_EQ(g.pc, uint16_t((kCode & 0xFFFF) + c.length)) << "length";
    }
    // pc1 is checked apart from length, so branches and jumps give pc1 while straight-line rows
    // give length.
    if (c.pc1 >= 0) {
      EXPECT_EQ(g.pc, c.pc1) << "PC";
    }
    if (c.pb1 >= 0) {
      EXPECT_EQ(g.pb, c.pb1) << "PB";
    }
    if (c.cost >= 0) {
      EXPECT_EQ(cost, c.cost) << "cost";
    }
    if (c.a1 >= 0) {
      EXPECT_EQ(g.a, c.a1) << "A";
    }
    if (c.x1 >= 0) {
      EXPECT_EQ(g.x, c.x1) << "X";
    }
    if (c.y1 >= 0) {
      EXPECT_EQ(g.y, c.y1) << "Y";
    }
    if (c.s1 >= 0) {
      EXPECT_EQ(g.s, c.s1) << "S";
    }
    if (c.d1 >= 0) {
      EXPECT_EQ(g.d, c.d1) << "D";
    }
    if (c.db1 >= 0) {
      EXPECT_EQ(g.db, c.db1) << "DB";
    }
    if (c.p1 >= 0) {
      EXPECT_EQ(g.p, c.p1) << "P";
    }
    // Each expected byte is compared with its address printed in hex; EXPECT keeps going, so all
    // mismatches are reported.
    for (auto [a, v] : c.after) EXPECT_EQ(Peek(a), v) << "memory at " << std::hex << a;
  }
  void RunAll(const std::vector<Case>& cases) {
    // Cases run in order on one fixture; Run clears memory and sets registers anew for each.
    for (const Case& c : cases) Run(c);
  }
};

// Read modes: the address each forms and its cost (C = 8).
TEST_F(InstructionTable, ReadModes) {
  // Costs here add 8 per code byte, 8 per data byte outside bank $03 and 6 per internal step. LDA
  // dp is 2 × 8 + 8 = 24; a D with a nonzero low byte adds 6, giving 30. LDA abs,X adds 6 only
  // when an 8-bit index crosses a page ($10F0 + $10 = $1100 gives 38) or when the index is 16-bit.
  RunAll({
      {.name = "LDA # 8-bit keeps the high byte", .code = {0xA9, 0x34}, .a = 0xAB00,
       .length = 2, .cost = 16, .a1 = 0xAB34, .p1 = 0x30},
      {.name = "LDA # 16-bit is three bytes", .code = {0xA9, 0x34, 0x92}, .p = 0x00,
       .length = 3, .cost = 24, .a1 = 0x9234, .p1 = 0x80},
      {.name = "LDX # follows X, not M", .code = {0xA2, 0x34, 0x12}, .p = 0x10,
       .length = 2, .cost = 16, .x1 = 0x34},
      {.name = "LDY # 16-bit zero", .code = {0xA0, 0x00, 0x00}, .p = 0x20, .y = 0x55,
       .length = 3, .cost = 24, .y1 = 0, .p1 = 0x22},
      {.name = "LDA abs reads the data bank", .code = {0xAD, 0x00, 0x10},
       .memory = {{0x021000, 0x55}, {0x001000, 0x11}}, .length = 3, .cost = 32, .a1 = 0x55},
      {.name = "LDA abs 16-bit", .code = {0xAD, 0x00, 0x10}, .p = 0x10,
       .memory = {{0x021000, 0x55}, {0x021001, 0x66}}, .length = 3, .cost = 40, .a1 = 0x6655},
      {.name = "LDA long pays the data page's cost", .code = {0xAF, 0x00, 0x10, 0x03},
       .memory = {{0x031000, 7}}, .length = 4, .cost = 38, .a1 = 7},
      {.name = "LDA dp", .code = {0xA5, 0x10}, .memory = {{0x000010, 9}}, .length = 2,
       .cost = 24, .a1 = 9},
      {.name = "LDA dp with D's low byte set adds DPX", .code = {0xA5, 0x10}, .d = 0x0101,
       .memory = {{0x000111, 9}}, .cost = 30, .a1 = 9},
      {.name = "LDA dp with a page-aligned D", .code = {0xA5, 0x10}, .d = 0x0100,
       .memory = {{0x000110, 9}}, .cost = 24, .a1 = 9},
      {.name = "LDA dp wraps in bank 0", .code = {0xA5, 0x20}, .d = 0xFFF0,
       .memory = {{0x000010, 0x42}}, .cost = 30, .a1 = 0x42},
      {.name = "LDA (dp)", .code = {0xB2, 0x10},
       .memory = {{0x10, 0x00}, {0x11, 0x20}, {0x022000, 0x77}}, .length = 2, .cost = 40,
       .a1 = 0x77},
      {.name = "LDA [dp]", .code = {0xA7, 0x10},
       .memory = {{0x10, 0x00}, {0x11, 0x20}, {0x12, 0x03}, {0x032000, 0x78}}, .cost = 46,
       .a1 = 0x78},
      {.name = "LDA abs,X 8-bit index within the page", .code = {0xBD, 0xF0, 0x10}, .x = 0x0F,
       .memory = {{0x0210FF, 1}}, .cost = 32, .a1 = 1},
      {.name = "LDA abs,X 8-bit index crossing a page", .code = {0xBD, 0xF0, 0x10}, .x = 0x10,
       .memory = {{0x021100, 2}}, .cost = 38, .a1 = 2},
      {.name = "LDA abs,X 16-bit index always pays", .code = {0xBD, 0x00, 0x10}, .p = 0x20,
       .x = 1, .memory = {{0x021001, 3}}, .cost = 38, .a1 = 3},
      {.name = "LDA abs,Y carries into the next bank", .code = {0xB9, 0xFF, 0xFF}, .p = 0x20,
       .y = 2, .memory = {{0x030001, 4}}, .cost = 36, .a1 = 4},
      {.name = "LDA long,X wraps at 24 bits", .code = {0xBF, 0xFF, 0xFF, 0xFF}, .p = 0x20,
       .x = 1, .memory = {{0x000000, 5}}, .length = 4, .cost = 40, .a1 = 5},
      {.name = "LDA dp,X wraps in bank 0", .code = {0xB5, 0xF0}, .p = 0x20, .x = 0x20,
       .d = 0xFF00, .memory = {{0x000010, 6}}, .cost = 30, .a1 = 6},
      {.name = "LDX dp,Y", .code = {0xB6, 0x10}, .y = 2, .memory = {{0x12, 7}}, .cost = 30,
       .x1 = 7},
      {.name = "LDA (dp,X) pointer wraps to the start of bank 0", .code = {0xA1, 0xF0},
       .p = 0x20, .x = 0x20, .d = 0xFF00,
       .memory = {{0x10, 0x00}, {0x11, 0x30}, {0x023000, 0x88}}, .cost = 46, .a1 = 0x88,
       .p1 = 0xA0},
      {.name = "LDA (dp),Y carries into the next bank", .code = {0xB1, 0x10}, .p = 0x20,
       .y = 0x20, .memory = {{0x10, 0xF0}, {0x11, 0xFF}, {0x030010, 9}}, .cost = 44, .a1 = 9},
      {.name = "LDA (dp),Y 8-bit index within the page", .code = {0xB1, 0x10}, .y = 0x10,
       .memory = {{0x10, 0x00}, {0x11, 0x20}, {0x022010, 1}}, .cost = 40, .a1 = 1},
      {.name = "LDA (dp),Y 8-bit index crossing a page", .code = {0xB1, 0x10}, .y = 0x10,
       .memory = {{0x10, 0xF8}, {0x11, 0x20}, {0x022108, 1}}, .cost = 46, .a1 = 1},
      {.name = "LDA [dp],Y", .code = {0xB7, 0x10}, .p = 0x20, .y = 1,
       .memory = {{0x10, 0xFF}, {0x11, 0xFF}, {0x12, 0x03}, {0x040000, 0x11}}, .cost = 48,
       .a1 = 0x11},
      {.name = "LDA sr,S", .code = {0xA3, 0x03}, .s = 0x1F0, .memory = {{0x1F3, 0x21}},
       .length = 2, .cost = 30, .a1 = 0x21},
      {.name = "LDA (sr,S),Y wraps within the data bank", .code = {0xB3, 0x03}, .p = 0x20,
       .y = 0x20, .s = 0x1F0, .memory = {{0x1F3, 0xF0}, {0x1F4, 0xFF}, {0x020010, 0x31}},
       .cost = 52, .a1 = 0x31},
      {.name = "BIT # sets Z only", .code = {0x89, 0xC0}, .p = 0x30, .a = 0x3F,
       .length = 2, .cost = 16, .p1 = 0x32},
      {.name = "BIT abs 16-bit takes N and V from the operand", .code = {0x2C, 0x00, 0x10},
       .p = 0x00, .a = 0x0001, .memory = {{0x021000, 0x01}, {0x021001, 0xC0}}, .cost = 40,
       .p1 = 0xC0},
      {.name = "CMP # 8-bit equal", .code = {0xC9, 0x40}, .a = 0x1240, .cost = 16,
       .a1 = 0x1240, .p1 = 0x33},
      {.name = "CPX abs 16-bit lower", .code = {0xEC, 0x00, 0x10}, .p = 0x20, .x = 0x1000,
       .memory = {{0x021000, 0x01}, {0x021001, 0x10}}, .cost = 40, .p1 = 0xA0},
  });
}

// Stores write only as many bytes as the register width, so an 8-bit STA leaves $021001 untouched.
// STA abs,X pays the 6-clock index step even within the page, 24 + 6 + 8 = 38, unlike the load.
TEST_F(InstructionTable, Stores) {
  RunAll({
      {.name = "STA abs 8-bit writes one byte", .code = {0x8D, 0x00, 0x10}, .a = 0x1234,
       .memory = {{0x021001, 0xEE}}, .length = 3, .cost = 32,
       .after = {{0x021000, 0x34}, {0x021001, 0xEE}}},
      {.name = "STA abs 16-bit", .code = {0x8D, 0x00, 0x10}, .p = 0x00, .a = 0x1234,
       .cost = 40, .after = {{0x021000, 0x34}, {0x021001, 0x12}}},
      {.name = "STA abs,X always pays the index step", .code = {0x9D, 0x00, 0x10}, .a = 0x55,
       .x = 1, .cost = 38, .after = {{0x021001, 0x55}}},
      {.name = "STA (dp),Y pays the direct page's cost too", .code = {0x91, 0x10}, .a = 0x66,
       .y = 1, .memory = {{0x10, 0x00}, {0x11, 0x20}}, .cost = 62,
       .after = {{0x022001, 0x66}}},
      {.name = "STA (dp),Y with DPX", .code = {0x91, 0x10}, .a = 0x66, .y = 1, .d = 1,
       .memory = {{0x11, 0x00}, {0x12, 0x20}}, .cost = 68, .after = {{0x022001, 0x66}}},
      {.name = "STZ abs,X 16-bit", .code = {0x9E, 0x00, 0x10}, .p = 0x00, .x = 2,
       .memory = {{0x021002, 0xFF}, {0x021003, 0xFF}}, .cost = 46,
       .after = {{0x021002, 0}, {0x021003, 0}}},
      {.name = "STX dp,Y", .code = {0x96, 0x10}, .x = 0x99, .y = 1, .cost = 30,
       .after = {{0x11, 0x99}}},
      {.name = "STY abs follows X", .code = {0x8C, 0x00, 0x10}, .p = 0x20, .y = 0xBEEF,
       .cost = 40, .after = {{0x021000, 0xEF}, {0x021001, 0xBE}}},
      {.name = "STA long,X", .code = {0x9F, 0x00, 0x10, 0x03}, .a = 0x42, .x = 1, .cost = 38,
       .after = {{0x031001, 0x42}}},
      {.name = "STA sr,S", .code = {0x83, 0x02}, .a = 0x43, .s = 0x1F0, .cost = 30,
       .after = {{0x1F2, 0x43}}},
      {.name = "STA (sr,S),Y", .code = {0x93, 0x01}, .a = 0x44, .y = 2, .s = 0x1F0,
       .memory = {{0x1F1, 0x00}, {0x1F2, 0x30}}, .cost = 16 + 12 + 16 + 8,
       .after = {{0x023002, 0x44}}},
  });
}

// Read-modify-writes add a 6-clock step between a read and a write of the same width: INC dp is 16
// + 8 + 6 + 8 = 38 at 8 bits and 16 + 16 + 6 + 16 = 54 at 16 bits. Flags come from the result, so
// $FF becoming $00 gives P = $32.
TEST_F(InstructionTable, ReadModifyWrite) {
  RunAll({
      {.name = "INC dp 8-bit", .code = {0xE6, 0x10}, .memory = {{0x10, 0xFF}}, .cost = 38,
       .p1 = 0x32, .after = {{0x10, 0x00}}},
      {.name = "INC dp 16-bit", .code = {0xE6, 0x10}, .p = 0x00,
       .memory = {{0x10, 0xFF}, {0x11, 0x7F}}, .cost = 54, .p1 = 0x80,
       .after = {{0x10, 0x00}, {0x11, 0x80}}},
      {.name = "ASL abs,X within the page", .code = {0x1E, 0x00, 0x10}, .x = 1,
       .memory = {{0x021001, 0x81}}, .cost = 46, .p1 = 0x31, .after = {{0x021001, 0x02}}},
      {.name = "ROR abs,X 16-bit index", .code = {0x7E, 0x00, 0x10}, .p = 0x21, .x = 1,
       .memory = {{0x021001, 0x02}}, .cost = 52, .p1 = 0xA0, .after = {{0x021001, 0x81}}},
      {.name = "DEC dp,X", .code = {0xD6, 0x10}, .x = 1, .memory = {{0x11, 0x01}}, .cost = 44,
       .p1 = 0x32, .after = {{0x11, 0x00}}},
      {.name = "LSR abs 16-bit", .code = {0x4E, 0x00, 0x10}, .p = 0x00,
       .memory = {{0x021000, 0x01}, {0x021001, 0x80}}, .cost = 62, .p1 = 0x01,
       .after = {{0x021000, 0x00}, {0x021001, 0x40}}},
      {.name = "ROL dp 8-bit takes C in", .code = {0x26, 0x10}, .p = 0x31,
       .memory = {{0x10, 0x40}}, .cost = 38, .p1 = 0xB0, .after = {{0x10, 0x81}}},
      {.name = "TSB dp", .code = {0x04, 0x10}, .a = 0x0F, .memory = {{0x10, 0xF0}}, .cost = 38,
       .p1 = 0x32, .after = {{0x10, 0xFF}}},
      {.name = "TRB abs", .code = {0x1C, 0x00, 0x10}, .a = 0x0F, .memory = {{0x021000, 0x3C}},
       .cost = 46, .p1 = 0x30, .after = {{0x021000, 0x30}}},
      {.name = "TRB dp 16-bit", .code = {0x14, 0x10}, .p = 0x00, .a = 0x00FF,
       .memory = {{0x10, 0x0F}, {0x11, 0xF0}}, .cost = 54, .p1 = 0x00,
       .after = {{0x10, 0x00}, {0x11, 0xF0}}},
  });
}

// Implied instructions cost one code byte plus a 6-clock step, 14 in all. Transfers follow the
// destination's width. Transfers into S and D copy 16 bits; TCS sets no flag, while TCD sets N
// from $8000, giving $B0.
TEST_F(InstructionTable, RegistersAndTransfers) {
  RunAll({
      {.name = "ASL A 8-bit keeps the high byte", .code = {0x0A}, .a = 0x1281, .length = 1,
       .cost = 14, .a1 = 0x1202, .p1 = 0x31},
      {.name = "ROL A 16-bit", .code = {0x2A}, .p = 0x01, .a = 0x8000, .cost = 14,
       .a1 = 0x0001, .p1 = 0x01},
      {.name = "LSR A 8-bit clears N", .code = {0x4A}, .p = 0xB0, .a = 0xFF01, .a1 = 0xFF00,
       .p1 = 0x33},
      {.name = "INX 8-bit wraps", .code = {0xE8}, .x = 0xFF, .cost = 14, .x1 = 0, .p1 = 0x32},
      {.name = "DEY 16-bit", .code = {0x88}, .p = 0x00, .y = 0, .y1 = 0xFFFF, .p1 = 0x80},
      {.name = "INC A 16-bit", .code = {0x1A}, .p = 0x00, .a = 0x7FFF, .a1 = 0x8000,
       .p1 = 0x80},
      {.name = "DEC A 8-bit", .code = {0x3A}, .a = 0x1200, .a1 = 0x12FF, .p1 = 0xB0},
      {.name = "TAX to an 8-bit index takes the low byte", .code = {0xAA}, .p = 0x10,
       .a = 0x1234, .cost = 14, .x1 = 0x34, .p1 = 0x10},
      {.name = "TAX 16-bit index from an 8-bit A copies 16 bits", .code = {0xAA}, .p = 0x20,
       .a = 0x8234, .x1 = 0x8234, .p1 = 0xA0},
      {.name = "TXA to an 8-bit A keeps its high byte", .code = {0x8A}, .p = 0x20,
       .a = 0x1200, .x = 0xABCD, .a1 = 0x12CD, .p1 = 0xA0},
      {.name = "TYX 16-bit", .code = {0xBB}, .p = 0x00, .y = 0x8000, .x1 = 0x8000, .p1 = 0x80},
      {.name = "TXY 8-bit", .code = {0x9B}, .x = 0x00, .y = 0x12, .y1 = 0x00, .p1 = 0x32},
      {.name = "TCS copies 16 bits and sets no flag", .code = {0x1B}, .p = 0x32, .a = 0x1234,
       .cost = 14, .s1 = 0x1234, .p1 = 0x32},
      {.name = "TXS 8-bit index in native mode", .code = {0x9A}, .x = 0x45, .s1 = 0x0045},
      {.name = "TSC is 16 bits whatever M", .code = {0x3B}, .s = 0x01F0, .a1 = 0x01F0,
       .p1 = 0x30},
      {.name = "TCD", .code = {0x5B}, .a = 0x8000, .d1 = 0x8000, .p1 = 0xB0},
      {.name = "TDC", .code = {0x7B}, .a = 0x1234, .d = 0, .a1 = 0, .p1 = 0x32},
      {.name = "TSX 8-bit", .code = {0xBA}, .s = 0x01F0, .x1 = 0xF0, .p1 = 0xB0},
      {.name = "XBA sets N and Z from the new low byte", .code = {0xEB}, .a = 0x00FF,
       .length = 1, .cost = 20, .a1 = 0xFF00, .p1 = 0x32},
  });
}

// REP clears and SEP sets the status bits named by the operand. Setting X cuts X and Y to their
// low bytes, while setting M keeps A's hidden high byte, as the SEP #$20 row with A = $1234 shows.
TEST_F(InstructionTable, FlagsAndWidths) {
  RunAll({
      {.name = "REP #$30 clears M and X", .code = {0xC2, 0x30}, .length = 2, .cost = 20,
       .p1 = 0x00},
      {.name = "REP #$C3", .code = {0xC2, 0xC3}, .p = 0xF3, .p1 = 0x30},
      {.name = "SEP #$10 clears the index high bytes", .code = {0xE2, 0x10}, .p = 0x00,
       .x = 0x1234, .y = 0xABCD, .cost = 20, .x1 = 0x34, .y1 = 0xCD, .p1 = 0x10},
      {.name = "SEP #$20 keeps B", .code = {0xE2, 0x20}, .p = 0x00, .a = 0x1234,
       .a1 = 0x1234, .p1 = 0x20},
      {.name = "SEP #$CF", .code = {0xE2, 0xCF}, .p1 = 0xFF},
      {.name = "CLC", .code = {0x18}, .p = 0x31, .cost = 14, .p1 = 0x30},
      {.name = "SEC", .code = {0x38}, .p1 = 0x31},
      {.name = "SEI", .code = {0x78}, .p1 = 0x34},
      {.name = "CLV", .code = {0xB8}, .p = 0x70, .p1 = 0x30},
      {.name = "CLD", .code = {0xD8}, .p = 0x38, .p1 = 0x30},
      {.name = "SED", .code = {0xF8}, .p1 = 0x38},
  });
}

// Pushes go high byte first, so values sit little-endian: PHA 16-bit with A = $1234 from S = $1FF
// puts $12 at $1FF and $34 at $1FE and leaves S at $1FD. Pulls cost 6 more than pushes, for
// example PLA at 36 against PHA at 30.
TEST_F(InstructionTable, Stack) {
  RunAll({
      {.name = "PHA 16-bit", .code = {0x48}, .p = 0x00, .a = 0x1234, .cost = 30, .s1 = 0x1FD,
       .after = {{0x1FE, 0x34}, {0x1FF, 0x12}}},
      {.name = "PHA 8-bit", .code = {0x48}, .a = 0x1234, .cost = 22, .s1 = 0x1FE,
       .after = {{0x1FF, 0x34}}},
      {.name = "PHX 16-bit", .code = {0xDA}, .p = 0x20, .x = 0xBEEF, .cost = 30, .s1 = 0x1FD,
       .after = {{0x1FE, 0xEF}, {0x1FF, 0xBE}}},
      {.name = "PLA 16-bit", .code = {0x68}, .p = 0x00, .s = 0x1FD,
       .memory = {{0x1FE, 0x00}, {0x1FF, 0x80}}, .cost = 36, .a1 = 0x8000, .s1 = 0x1FF,
       .p1 = 0x80},
      {.name = "PLX 8-bit", .code = {0xFA}, .x = 0x12, .s = 0x1FE, .memory = {{0x1FF, 0}},
       .cost = 28, .x1 = 0, .p1 = 0x32},
      {.name = "PLY 16-bit", .code = {0x7A}, .p = 0x20, .s = 0x1FD,
       .memory = {{0x1FE, 0x34}, {0x1FF, 0x12}}, .cost = 36, .y1 = 0x1234},
      {.name = "PHP", .code = {0x08}, .p = 0xF3, .cost = 22, .after = {{0x1FF, 0xF3}}},
      {.name = "PLP applies the width field", .code = {0x28}, .p = 0x00, .x = 0x1234,
       .y = 0x5678, .s = 0x1FE, .memory = {{0x1FF, 0x10}}, .cost = 28, .x1 = 0x34,
       .y1 = 0x78, .p1 = 0x10},
      {.name = "PHD", .code = {0x0B}, .d = 0x1234, .cost = 30,
       .after = {{0x1FE, 0x34}, {0x1FF, 0x12}}},
      {.name = "PLD", .code = {0x2B}, .d = 0x1234, .s = 0x1FD, .cost = 36, .d1 = 0, .p1 = 0x32},
      {.name = "PHB", .code = {0x8B}, .db = 0x7E, .cost = 22, .after = {{0x1FF, 0x7E}}},
      {.name = "PLB", .code = {0xAB}, .s = 0x1FE, .memory = {{0x1FF, 0x80}}, .cost = 28,
       .db1 = 0x80, .p1 = 0xB0},
      {.name = "PHK", .code = {0x4B}, .cost = 22, .after = {{0x1FF, 0x01}}},
      {.name = "PEA", .code = {0xF4, 0x34, 0x12}, .length = 3, .cost = 40,
       .after = {{0x1FE, 0x34}, {0x1FF, 0x12}}},
      {.name = "PEI", .code = {0xD4, 0x10}, .memory = {{0x10, 0xCD}, {0x11, 0xAB}},
       .length = 2, .cost = 48, .after = {{0x1FE, 0xCD}, {0x1FF, 0xAB}}},
      {.name = "PER pushes the next instruction's PC plus the offset", .code = {0x62, 0x10, 0x00},
       .length = 3, .cost = 30, .after = {{0x1FE, 0x13}, {0x1FF, 0x80}}},
      {.name = "push from S = 0 wraps in bank 0", .code = {0x48}, .p = 0x00, .a = 0xA1B2,
       .s = 0x0000, .s1 = 0xFFFE, .after = {{0x0000, 0xA1}, {0xFFFF, 0xB2}}},
  });
}

// A branch target is the address after the two-byte branch plus the signed offset: $8002 + $10 =
// $8012, or $8002 − $80 = $7F82. A taken branch costs 6 more than an untaken one, 22 against 16.
// JMP (abs) reads its pointer from bank 0, JMP (abs,X) from the program bank.
TEST_F(InstructionTable, BranchesJumpsReturns) {
  RunAll({
      {.name = "BNE taken", .code = {0xD0, 0x10}, .cost = 22, .pc1 = 0x8012},
      {.name = "BNE not taken", .code = {0xD0, 0x10}, .p = 0x32, .cost = 16, .pc1 = 0x8002},
      {.name = "BMI taken backwards", .code = {0x30, 0xFE}, .p = 0xB0, .cost = 22,
       .pc1 = 0x8000},
      {.name = "BPL not taken", .code = {0x10, 0x10}, .p = 0xB0, .pc1 = 0x8002},
      {.name = "BVC taken", .code = {0x50, 0x02}, .pc1 = 0x8004},
      {.name = "BVS not taken", .code = {0x70, 0x02}, .pc1 = 0x8002},
      {.name = "BCC not taken", .code = {0x90, 0x02}, .p = 0x31, .pc1 = 0x8002},
      {.name = "BCS taken", .code = {0xB0, 0x02}, .p = 0x31, .pc1 = 0x8004},
      {.name = "BEQ taken", .code = {0xF0, 0x80}, .p = 0x32, .pc1 = 0x7F82},
      {.name = "BRA", .code = {0x80, 0xFE}, .cost = 22, .pc1 = 0x8000},
      {.name = "BRL", .code = {0x82, 0xFD, 0xFF}, .cost = 30, .pc1 = 0x8000},
      {.name = "JMP abs keeps PB", .code = {0x4C, 0x34, 0x12}, .cost = 24, .pb1 = 1,
       .pc1 = 0x1234},
      {.name = "JML long", .code = {0x5C, 0x34, 0x12, 0x05}, .cost = 32, .pb1 = 5,
       .pc1 = 0x1234},
      {.name = "JMP (abs) reads bank 0", .code = {0x6C, 0x00, 0x10},
       .memory = {{0x001000, 0x78}, {0x001001, 0x56}, {0x011000, 0xFF}, {0x021000, 0xEE}},
       .cost = 40, .pb1 = 1, .pc1 = 0x5678},
      {.name = "JMP (abs,X) reads the program bank", .code = {0x7C, 0x00, 0x10}, .x = 2,
       .memory = {{0x011002, 0x78}, {0x011003, 0x56}}, .cost = 46, .pc1 = 0x5678},
      {.name = "JML [abs]", .code = {0xDC, 0x00, 0x10},
       .memory = {{0x1000, 0x78}, {0x1001, 0x56}, {0x1002, 0x04}}, .cost = 48, .pb1 = 4,
       .pc1 = 0x5678},
      {.name = "JSR pushes its last byte", .code = {0x20, 0x34, 0x12}, .cost = 46, .s1 = 0x1FD,
       .pc1 = 0x1234, .after = {{0x1FE, 0x02}, {0x1FF, 0x80}}},
      {.name = "JSL", .code = {0x22, 0x34, 0x12, 0x05}, .cost = 62, .s1 = 0x1FC, .pb1 = 5,
       .pc1 = 0x1234, .after = {{0x1FF, 0x01}, {0x1FE, 0x80}, {0x1FD, 0x03}}},
      {.name = "JSR (abs,X)", .code = {0xFC, 0x00, 0x10}, .x = 2,
       .memory = {{0x011002, 0x78}, {0x011003, 0x56}}, .cost = 62, .pc1 = 0x5678,
       .after = {{0x1FE, 0x02}, {0x1FF, 0x80}}},
      {.name = "RTS", .code = {0x60}, .s = 0x1FD, .memory = {{0x1FE, 0x02}, {0x1FF, 0x90}},
       .cost = 42, .s1 = 0x1FF, .pb1 = 1, .pc1 = 0x9003},
      {.name = "RTL", .code = {0x6B}, .s = 0x1FC,
       .memory = {{0x1FD, 0x03}, {0x1FE, 0x90}, {0x1FF, 0x05}}, .cost = 44, .s1 = 0x1FF,
       .pb1 = 5, .pc1 = 0x9004},
      {.name = "RTI native pulls P, PC and PB", .code = {0x40}, .x = 0x1234, .s = 0x1FB,
       .memory = {{0x1FC, 0x13}, {0x1FD, 0x34}, {0x1FE, 0x12}, {0x1FF, 0x05}}, .cost = 52,
       .x1 = 0x34, .s1 = 0x1FF, .p1 = 0x13, .pb1 = 5, .pc1 = 0x1234},
  });
}

TEST_F(InstructionTable, BlockMovesAndSpecial) {
  RunAll({
      {.name = "MVN moves one byte and stays on the opcode", .code = {0x54, 0x03, 0x02},
       .p = 0x00, .a = 1, .x = 0x1000, .y = 0x2000, .memory = {{0x021000, 0xAA}},
       .cost = 24 + 12 + 8 + 6, .a1 = 0, .x1 = 0x1001, .y1 = 0x2001, .db1 = 3, .pc1 = 0x8000,
       .after = {{0x032000, 0xAA}}},
      {.name = "MVN with A = 0 moves its last byte and goes on", .code = {0x54, 0x03, 0x02},
       .p = 0x00, .a = 0, .x = 0x1000, .y = 0x2000, .memory = {{0x021000, 0xAB}},
       .a1 = 0xFFFF, .pc1 = 0x8003, .after = {{0x032000, 0xAB}}},
      {.name = "MVP counts down", .code = {0x44, 0x03, 0x02}, .p = 0x00, .a = 0, .x = 0x1000,
       .y = 0x2000, .memory = {{0x021000, 0xAC}}, .x1 = 0x0FFF, .y1 = 0x1FFF, .pc1 = 0x8003,
       .after = {{0x032000, 0xAC}}},
      {.name = "MVN 8-bit index wraps at 8 bits", .code = {0x54, 0x03, 0x02}, .p = 0x10,
       .a = 0, .x = 0xFF, .y = 0xFF, .x1 = 0, .y1 = 0},
      {.name = "MVN 16-bit source index wraps within its bank", .code = {0x54, 0x03, 0x02},
       .p = 0x00, .a = 0, .x = 0xFFFF, .y = 0x0000, .memory = {{0x02FFFF, 0x5A}}, .x1 = 0,
       .y1 = 1, .after = {{0x030000, 0x5A}}},
      {.name = "WDM is one byte", .code = {0x42, 0xFF}, .length = 1, .cost = 14},
      {.name = "NOP", .code = {0xEA}, .length = 1, .cost = 14},
      {.name = "WAI stays on its opcode", .code = {0xCB}, .cost = 20, .pc1 = 0x8000},
      {.name = "STP stays on its opcode", .code = {0xDB}, .cost = 20, .pc1 = 0x8000},
      {.name = "BRK native", .code = {0x00, 0xEE}, .p = 0x08,
       .memory = {{0x00FFE6, 0x00}, {0x00FFE7, 0xA0}}, .cost = 16 + 8 + 16 + 8 + 16,
       .s1 = 0x1FB, .p1 = 0x04, .pb1 = 0, .pc1 = 0xA000,
       .after = {{0x1FF, 0x01}, {0x1FE, 0x80}, {0x1FD, 0x02}, {0x1FC, 0x08}}},
      {.name = "COP native", .code = {0x02, 0xEE}, .memory = {{0x00FFE4, 0x00}, {0x00FFE5, 0xB0}},
       .s1 = 0x1FB, .pb1 = 0, .pc1 = 0xB000},
  });
}

// ADC and SBC with D set: per byte, the binary sum adjusted by 6 and $60.
TEST_F(InstructionTable, DecimalMode) {
  // One decimal row: SBC or ADC, whether A is 16-bit, A and the operand, the carry in, and the
  // expected result and carry out.
  struct D {
    bool sbc;
    bool wide;
    uint16_t a, m;
    bool carry;
    uint16_t result;
    bool carryOut;
  };
  // Example from the third row: $58 + $46 is binary $9E. Its low digit is above 9, so adding 6
  // gives $A4. Its high digit is then above 9, so adding $60 gives $04 with carry out.
  const D cases[] = {
      {false, false, 0x09, 0x01, false, 0x10, false},
      {false, false, 0x99, 0x01, false, 0x00, true},
      {false, false, 0x58, 0x46, false, 0x04, true},
      {false, false, 0x49, 0x49, false, 0x98, false},
      {false, false, 0x00, 0x00, true, 0x01, false},
      {false, false, 0x99, 0x99, true, 0x99, true},
      {false, true, 0x0999, 0x0001, false, 0x1000, false},
      {false, true, 0x9999, 0x0001, false, 0x0000, true},
      {false, true, 0x1234, 0x8765, false, 0x9999, false},
      {false, true, 0x5000, 0x5000, false, 0x0000, true},
      {false, true, 0x0099, 0x0001, false, 0x0100, false},
      {true, false, 0x10, 0x01, true, 0x09, true},
      {true, false, 0x00, 0x01, true, 0x99, false},
      {true, false, 0x50, 0x25, true, 0x25, true},
      {true, false, 0x50, 0x25, false, 0x24, true},
      {true, false, 0x00, 0x00, false, 0x99, false},
      {true, true, 0x1000, 0x0001, true, 0x0999, true},
      {true, true, 0x0000, 0x0001, true, 0x9999, false},
      {true, true, 0x2000, 0x1999, true, 0x0001, true},
      // Digits above 9 follow the same adjustment of the binary result.
      {false, false, 0x0F, 0x0F, false, 0x24, false},
      {true, false, 0x0F, 0x00, true, 0x09, true},
  };
  // Each row becomes a one-instruction Case run through Run. The flags are checked separately
  // here, since p1 would need the whole expected status byte.
  for (const D& c : cases) {
    // $E9 and $69 are the immediate forms of SBC and ADC.
    const uint8_t op = c.sbc ? 0xE9 : 0x69;
    std::vector<uint8_t> code = {op, uint8_t(c.m), uint8_t(c.m >> 8)};
    // An 8-bit A takes a one-byte immediate, so the high operand byte is dropped and the
    // instruction is two bytes.
    if (!c.wide) code.pop_back();
    // D ($08) is always set. Wide rows clear M for a 16-bit A but keep X set, and the carry goes
    // into bit 0: a narrow row with carry in gives $30 | $08 | 1 = $39.
    const uint8_t p = uint8_t((c.wide ? 0x10 : 0x30) | 0x08 | (c.carry ? 1 : 0));
    // N and Z are derived from the expected result, with N taken from bit 15 or bit 7 by width: an
    // 8-bit result of $99 gives $80, and a result of 0 gives $02.
    const int zn = (c.result == 0 ? 0x02 : 0) | ((c.result >> (c.wide ? 15 : 7)) & 1 ? 0x80 : 0);
    // In 8-bit rows A starts with high byte $AB, and the expected A keeps it, so the operation
    // must leave the hidden byte alone.
    const Case run = {.name = c.sbc ? "SBC decimal" : "ADC decimal", .code = code, .p = p,
                      .a = uint16_t(c.wide ? c.a : (0xAB00 | c.a)),
                      .length = c.wide ? 3 : 2,
                      .a1 = c.wide ? c.result : (0xAB00 | c.result)};
    // Every row shares one of two names, so the trace adds the operation in hex.
    SCOPED_TRACE(testing::Message() << std::hex << c.a << (c.sbc ? " - " : " + ") << c.m);
    Run(run);
    // Only C, N, Z and D are compared; V is left unchecked.
    const uint8_t got = R().p;
    EXPECT_EQ(got & 1, c.carryOut ? 1 : 0) << "C";
    EXPECT_EQ(got & 0x82, zn) << "N Z";
    EXPECT_EQ(got & 0x08, 0x08) << "D kept";
  }
}

// In emulation mode, transfers and XCE keep S in page 1, but pushes from S = $0100 go on to $00FF.
// XCE swaps C and E, so C = 1 enters emulation and leaves C clear. Interrupts push only PC and P,
// keep PB, and use vectors $FFFE and $FFF4. BRK pushes P with bit 4 set, so $28 is stored as $38.
TEST_F(InstructionTable, EmulationMode) {
  RunAll({
      {.name = "XCE into emulation mode", .code = {0xFB}, .p = 0x01, .x = 0x1234, .y = 0x5678,
       .s = 0x1234, .cost = 14, .x1 = 0x34, .y1 = 0x78, .s1 = 0x0134, .p1 = 0x30},
      {.name = "XCE out of emulation mode", .code = {0xFB}, .p = 0x30, .e = true,
       .s = 0x1F0, .s1 = 0x1F0, .p1 = 0x31},
      {.name = "TXS puts S in page 1", .code = {0x9A}, .e = true, .x = 0x45, .s1 = 0x0145},
      {.name = "TCS puts S in page 1", .code = {0x1B}, .e = true, .a = 0x1234, .s1 = 0x0134},
      {.name = "a push below $0100 leaves page 1", .code = {0x48}, .e = true, .a = 0x77,
       .s = 0x0100, .s1 = 0x00FF, .after = {{0x0100, 0x77}}},
      {.name = "JSR pushes at S as in native mode", .code = {0x20, 0x34, 0x12}, .e = true,
       .s = 0x0100, .s1 = 0x00FE, .pc1 = 0x1234, .after = {{0x00FF, 0x02}, {0x0100, 0x80}}},
      {.name = "RTI pulls P and PC only", .code = {0x40}, .e = true, .s = 0x1FC,
       .memory = {{0x1FD, 0x31}, {0x1FE, 0x34}, {0x1FF, 0x12}}, .cost = 44, .s1 = 0x1FF,
       .p1 = 0x31, .pb1 = 1, .pc1 = 0x1234},
      {.name = "BRK: PB kept, break bit pushed, D cleared", .code = {0x00, 0xEE}, .p = 0x28,
       .e = true, .memory = {{0x00FFFE, 0x00}, {0x00FFFF, 0xC0}}, .cost = 16 + 16 + 8 + 16,
       .s1 = 0x1FC, .p1 = 0x24, .pb1 = 1, .pc1 = 0xC000,
       .after = {{0x1FF, 0x80}, {0x1FE, 0x02}, {0x1FD, 0x38}}},
      {.name = "COP", .code = {0x02, 0xEE}, .p = 0x38, .e = true,
       .memory = {{0x00FFF4, 0x00}, {0x00FFF5, 0xD0}}, .s1 = 0x1FC, .p1 = 0x34, .pb1 = 1,
       .pc1 = 0xD000, .after = {{0x1FD, 0x38}}},
      {.name = "PLP keeps M and X as pulled", .code = {0x28}, .e = true, .s = 0x1FE,
       .memory = {{0x1FF, 0x00}}, .p1 = 0x00},
  });
}

// REP #$30 switches to table 0 even in emulation mode; PLP there does not.
TEST_F(InstructionTable, EmulationModeTables) {
  // REP #$30, then LDA #$1234, then SEP #$30, then LDA #$56 followed by a $78 that the 8-bit load
  // must not consume.
  Poke(kCode, {0xC2, 0x30, 0xA9, 0x34, 0x12, 0xE2, 0x30, 0xA9, 0x56, 0x78});
  Emulation(kCode);
  // REP #$30 runs first; the next Step's LDA then reads a two-byte operand.
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(R().a, 0x1234);
  EXPECT_EQ(R().pc, 0x8005);
  // After SEP #$30, LDA # takes one operand byte and replaces only A's low byte, giving $1256 with
  // PC at $8009.
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(R().a, 0x1256);
  EXPECT_EQ(R().pc, 0x8009);

  // PLP of $00 in emulation mode: the flags say 16-bit, the table stays 8-bit.
  Poke(kCode, {0x28, 0xA9, 0x11, 0x22});
  // PLP pulls this byte once S is $1FE; $00 clears M and X in the pulled status.
  Poke(0x1FF, {0x00});
  Registers r;
  r.s = 0x1FE;
  // Emulation starts again with status $34, so only the pulled byte can change the width flags.
  Emulation(kCode, 0x34, r);
  cpu.Step();
  cpu.Step();
  // PC at $8003 shows that LDA # read a single operand byte after PLP, leaving $22 as the next
  // opcode.
  EXPECT_EQ(R().pc, 0x8003);
  EXPECT_EQ(R().a & 0xFF, 0x11);
}

}  // namespace
