// The processor core around the instructions: reset, the two interrupt lines,
// WAI and STP, the code-page and direct-page caches, accesses through the
// console's own page map, and the "tag12" state chunk.
#include <gtest/gtest.h>

#include <cstring>

#include "console/core/bus.h"
#include "console/core/state_chunk.h"
#include "cpu_fixture.h"

namespace {

using console::Cpu65816;
using console::Cpu65816OpTables;
using console::PageTables;
using console::StateChunk;

constexpr uint32_t kCode = 0x018000;

class CpuCore : public cputest::CpuFixture {
 protected:
  // Native mode, 8-bit registers, I as given, S = $1FF, code at $01:8000.
  void NativeAt(uint32_t pbpc, bool interruptsOff) {
    Registers r;
    r.s = 0x1FF;
    Native(pbpc, uint8_t(0x30 | (interruptsOff ? 0x04 : 0)), r);
  }
};

TEST_F(CpuCore, TablesHaveAHandlerForEveryOpcodeAndWidth) {
  for (int t = 0; t < 4; ++t)
    for (int op = 0; op < 256; ++op) EXPECT_NE(Cpu65816OpTables[t][op], nullptr) << t << " " << op;
  // Width-dependent entries differ by M (LDA #) or X (LDX #); others are shared.
  EXPECT_NE(Cpu65816OpTables[0][0xA9], Cpu65816OpTables[2][0xA9]);
  EXPECT_EQ(Cpu65816OpTables[0][0xA9], Cpu65816OpTables[1][0xA9]);
  EXPECT_NE(Cpu65816OpTables[0][0xA2], Cpu65816OpTables[1][0xA2]);
  EXPECT_EQ(Cpu65816OpTables[0][0xA2], Cpu65816OpTables[2][0xA2]);
  EXPECT_EQ(Cpu65816OpTables[0][0xEA], Cpu65816OpTables[3][0xEA]);
}

TEST_F(CpuCore, ResetRunsFromTheResetVectorInEmulationMode) {
  Native(kCode, 0x00);
  cpu.Reset();
  const Registers r = R();
  EXPECT_EQ(r.pc, vectors.reset);
  EXPECT_EQ(r.pb, 0);
  EXPECT_EQ(r.db, 0);
  EXPECT_EQ(r.s, 0x1FF);
  EXPECT_EQ(r.d, 0);
  EXPECT_EQ(r.a | r.x | r.y, 0);
  EXPECT_TRUE(r.e);
  EXPECT_EQ(r.p, 0x34);
  EXPECT_FALSE(cpu.IsWaiting());
  Poke(0x008000, {0xA9, 0x12, 0x34});  // table 3: LDA # is two bytes
  cpu.Step();
  EXPECT_EQ(R().pc, 0x8002);
}

TEST_F(CpuCore, NmiIsTakenOnARisingEdgeOnly) {
  Poke(kCode, {0xEA, 0xEA});
  NativeAt(kCode, true);
  cpu.SetLine(Cpu65816::kLineNmi, true);
  Registers r = R();
  EXPECT_EQ(r.pc, vectors.nativeNmi);
  EXPECT_EQ(r.pb, 0);
  EXPECT_EQ(r.s, 0x1FB);
  EXPECT_EQ(Peek(0x1FF), 0x01);   // PB
  EXPECT_EQ(Peek16(0x1FD), 0x8000);
  EXPECT_EQ(Peek(0x1FC), 0x34);   // P as it was
  EXPECT_TRUE(cpu.GetLine(Cpu65816::kLineNmi));

  cpu.SetLine(Cpu65816::kLineNmi, true);  // still up: no new edge
  EXPECT_EQ(R().s, 0x1FB);

  cpu.SetLine(Cpu65816::kLineNmi, false);
  EXPECT_FALSE(cpu.GetLine(Cpu65816::kLineNmi));
  cpu.SetLine(Cpu65816::kLineNmi, true);
  EXPECT_EQ(R().s, 0x1F7);
  EXPECT_FALSE(cpu.GetLine(3));
}

TEST_F(CpuCore, InterruptEntryClearsDSetsIAndCostsNothing) {
  Poke(kCode, {0x58});                         // CLI
  Poke(vectors.nativeIrq, {0xEA});             // $00:9100 NOP
  Registers r;
  Native(kCode, 0x3C, r);                      // D and I set
  cpu.SetLine(Cpu65816::kLineIrq, true);       // I set: not taken
  EXPECT_EQ(R().pc, 0x8000);
  EXPECT_EQ(cpu.Step(), 14);                   // CLI keeps its own cost...
  r = R();
  EXPECT_EQ(r.pc, vectors.nativeIrq);          // ...and the IRQ is taken at once
  EXPECT_EQ(r.p & 0x0C, 0x04);
  EXPECT_EQ(Peek16(0x1FD), 0x8001);            // return after the CLI
  EXPECT_EQ(Peek(0x1FC), 0x38);                // P pushed with I clear, D set
  EXPECT_EQ(cpu.Step(), 14);                   // the handler runs from bank 0
}

TEST_F(CpuCore, IrqIsALevel) {
  Poke(kCode, {0xEA});
  NativeAt(kCode, false);
  cpu.SetLine(Cpu65816::kLineIrq, true);
  EXPECT_EQ(R().pc, vectors.nativeIrq);
  EXPECT_TRUE(cpu.GetLine(Cpu65816::kLineIrq));
  // RTI restores I clear while the line is still up: taken again at once.
  Poke(vectors.nativeIrq, {0x40});
  cpu.Step();
  EXPECT_EQ(R().pc, vectors.nativeIrq);
  EXPECT_EQ(R().s, 0x1FB);
  // Lowered, RTI returns for good.
  cpu.SetLine(Cpu65816::kLineIrq, false);
  cpu.Step();
  EXPECT_EQ(R().pc, 0x8000);
  EXPECT_EQ(R().pb, 1);
}

TEST_F(CpuCore, PendingIrqIsTakenByRepPlpAndRti) {
  struct Way {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t pulled;         // stack byte for PLP / RTI
    uint16_t returnTo;      // pushed by the IRQ entry
    uint8_t pushedP;        // the status the IRQ pushed
  };
  const Way ways[] = {
      {"REP #$04", {0xC2, 0x04}, 0, 0x8002, 0x30},
      {"REP #$24 changes the width first", {0xC2, 0x24}, 0, 0x8002, 0x10},
      {"PLP applies the whole byte first", {0x28}, 0x21, 0x8001, 0x21},
      {"RTI", {0x40}, 0x00, 0x4321, 0x00},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    std::memset(flat.memory.data(), 0, 0x20000);
    Poke(kCode, {});
    uint32_t at = kCode;
    for (uint8_t b : w.code) flat[at++] = b;
    Registers r;
    r.s = 0x1FB;
    Poke(0x1FC, {w.pulled, 0x21, 0x43, 0x01});  // P, then PC $4321 and PB $01 for RTI
    Native(kCode, 0x34, r);
    cpu.SetLine(Cpu65816::kLineIrq, true);
    EXPECT_EQ(R().pc, 0x8000);
    cpu.Step();
    EXPECT_EQ(R().pc, vectors.nativeIrq);
    const uint16_t s = R().s;
    EXPECT_EQ(Peek(s + 1u), w.pushedP);
    EXPECT_EQ(Peek16(s + 2u), w.returnTo);
    cpu.SetLine(Cpu65816::kLineIrq, false);
  }
}

TEST_F(CpuCore, SepAndOtherFlagsDoNotTakeAMaskedIrq) {
  Poke(kCode, {0xE2, 0x01, 0x18, 0xEA});
  NativeAt(kCode, true);
  cpu.SetLine(Cpu65816::kLineIrq, true);
  cpu.Step();
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(R().pc, 0x8004);
}

TEST_F(CpuCore, WaiWokenByIrqWithISetGoesOnWithoutTakingIt) {
  Poke(kCode, {0xCB, 0xEA, 0x58, 0xEA});  // WAI NOP CLI NOP
  NativeAt(kCode, true);
  EXPECT_EQ(cpu.Step(), 20);
  EXPECT_TRUE(cpu.IsWaiting());
  EXPECT_EQ(R().pc, 0x8000);
  EXPECT_EQ(cpu.Step(), 20);  // the scheduler keeps running WAI
  EXPECT_TRUE(cpu.IsWaiting());
  cpu.SetLine(Cpu65816::kLineIrq, true);
  EXPECT_FALSE(cpu.IsWaiting());
  EXPECT_EQ(R().pc, 0x8001);
  cpu.Step();  // NOP after WAI runs
  EXPECT_EQ(R().pc, 0x8002);
  cpu.Step();  // CLI takes the pending IRQ
  EXPECT_EQ(R().pc, vectors.nativeIrq);
  EXPECT_EQ(Peek16(0x1FD), 0x8003);
}

TEST_F(CpuCore, WaiWithTheIrqLineUpGoesOnAtOnce) {
  Poke(kCode, {0xCB, 0xEA});
  NativeAt(kCode, true);
  cpu.SetLine(Cpu65816::kLineIrq, true);
  EXPECT_EQ(cpu.Step(), 20);
  EXPECT_FALSE(cpu.IsWaiting());
  EXPECT_EQ(R().pc, 0x8001);
}

TEST_F(CpuCore, NmiEndsWaiAndReturnsAfterIt) {
  Poke(kCode, {0xCB});
  NativeAt(kCode, true);
  cpu.Step();
  cpu.SetLine(Cpu65816::kLineNmi, true);
  EXPECT_FALSE(cpu.IsWaiting());
  EXPECT_EQ(R().pc, vectors.nativeNmi);
  EXPECT_EQ(Peek16(0x1FD), 0x8001);
}

TEST_F(CpuCore, StpWaitsUntilALineIsRaised) {
  for (int line : {int(Cpu65816::kLineNmi), int(Cpu65816::kLineIrq)}) {
    Poke(kCode, {0xDB, 0xEA});
    NativeAt(kCode, true);
    cpu.SetLine(Cpu65816::kLineNmi, false);
    cpu.SetLine(Cpu65816::kLineIrq, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cpu.Step(), 20);
    EXPECT_TRUE(cpu.IsWaiting());
    EXPECT_EQ(R().pc, 0x8000);
    cpu.SetLine(line, true);
    EXPECT_FALSE(cpu.IsWaiting());
    // NMI enters its handler; an IRQ with I set just resumes after STP.
    EXPECT_EQ(R().pc, line == Cpu65816::kLineNmi ? vectors.nativeNmi : 0x8001);
  }
}

TEST_F(CpuCore, EmulationModeInterruptPushesPcAndPOnly) {
  Poke(kCode, {0xEA});
  Emulation(kCode, 0x30);
  cpu.SetLine(Cpu65816::kLineIrq, true);
  Registers r = R();
  EXPECT_EQ(r.pc, vectors.emulationIrq);
  EXPECT_EQ(r.pb, 0);
  EXPECT_EQ(r.s, 0x1FC);
  EXPECT_EQ(Peek16(0x1FE), 0x8000);
  EXPECT_EQ(Peek(0x1FD), 0x30);
  cpu.SetLine(Cpu65816::kLineNmi, true);
  EXPECT_EQ(R().pc, vectors.emulationNmi);
}

// --- caches

TEST_F(CpuCore, JumpToAnotherBankFetchesThereAtItsCost) {
  for (int k = 0; k < 8; ++k) SetPageCost(0x05 * 8 + k, 6);
  Poke(kCode, {0x5C, 0x00, 0x80, 0x05});  // JML $05:8000
  Poke(0x058000, {0xA9, 0x77, 0xEA});     // LDA #$77, NOP
  NativeAt(kCode, true);
  EXPECT_EQ(cpu.Step(), 32);
  EXPECT_EQ(cpu.Step(), 12);
  EXPECT_EQ(R().a & 0xFF, 0x77);
  EXPECT_EQ(cpu.Step(), 12);
  // Back through RTL-free JML to the slow bank.
  Poke(0x058003, {0x5C, 0x00, 0x90, 0x01});
  Poke(0x019000, {0xEA});
  EXPECT_EQ(cpu.Step(), 24);
  EXPECT_EQ(cpu.Step(), 14);
}

// Two 8 KB pages of bank $01 on separate host blocks: code that runs (or
// branches) from the first into the second keeps reading the first block's
// following bytes at the first page's cost until a jump refreshes the cache.
TEST_F(CpuCore, StraightLineAndBranchesKeepTheCachedPage) {
  console::GuardedBlock first(0x2000), second(0x2000);
  PageTables& pages = flat.bus->pages;
  const int pageA = (0x018000 >> 13), pageB = pageA + 1;  // $8000-$9FFF, $A000-$BFFF
  pages.MapMemory(pageA, first.data(), true, 8);
  pages.MapMemory(pageB, second.data(), true, 6);
  SetPageCost(pageA, 8);
  SetPageCost(pageB, 6);
  first[0x1FFF] = 0xEA;                                // $9FFF NOP
  first[0x2000] = 0xA9;                                // host bytes after the block
  first[0x2001] = 0x11;
  first[0x2002] = 0x80;                                // BRA +0
  first[0x2003] = 0x00;
  first[0x2004] = 0x4C;                                // JMP $A010
  first[0x2005] = 0x10;
  first[0x2006] = 0xA0;
  second[0x0000] = 0xA9;                               // what $A000 really holds
  second[0x0001] = 0x22;
  second[0x0010] = 0xEA;
  Registers r;
  Native(0x019FFF, 0x34, r);
  EXPECT_EQ(cpu.Step(), 14);
  EXPECT_EQ(cpu.Step(), 16);                           // LDA # at the old page's cost
  EXPECT_EQ(R().a & 0xFF, 0x11);
  EXPECT_EQ(cpu.Step(), 22);                           // BRA does not refresh
  EXPECT_EQ(cpu.Step(), 24);                           // JMP abs at the old cost...
  EXPECT_EQ(R().pc, 0xA010);
  EXPECT_EQ(cpu.Step(), 12);                           // ...then the new page
}

TEST_F(CpuCore, DirectPageCostFollowsTcdAndPld) {
  Poke(kCode, {0x5B, 0xA5, 0x10, 0x2B, 0xA5, 0x10});  // TCD, LDA dp, PLD, LDA dp
  Registers r;
  r.a = 0x0001;
  r.s = 0x1FD;  // PLD pulls $0100
  Poke(0x1FE, {0x00, 0x01});
  Native(kCode, 0x30, r);
  cpu.Step();
  EXPECT_EQ(cpu.Step(), 30);  // D = $0001: DPX
  cpu.Step();
  EXPECT_EQ(R().d, 0x0100);
  EXPECT_EQ(cpu.Step(), 24);
}

TEST_F(CpuCore, CodeOnAPageWithoutHostMemoryFetchesFF) {
  PageTables& pages = flat.bus->pages;
  const int page = kCode >> 13;
  pages.MapKind(page, console::PageUnmapped, console::PageUnmapped, 8);
  pages.cost16[page] = 16;
  pages.cost24[page] = 24;
  Registers r;
  r.x = 0;
  Native(kCode, 0x34, r);
  // $FF is SBC long,X: four bytes read from the 0xFF fill, data from $FF:FFFF.
  EXPECT_EQ(cpu.Step(), 32 + 8);
  EXPECT_EQ(R().pc, 0x8004);
  for (int i = 0; i < 20000; ++i) cpu.Step();  // runs on through the whole bank
  SUCCEED();
}

// --- the console's own map: work RAM, I/O pages, unmapped ROM area

class ConsoleMap : public ::testing::Test {
 protected:
  ConsoleMap() : cpu(bus) {}
  console::Bus bus;  // BuildPageTables without a mapper
  Cpu65816 cpu;
};

TEST_F(ConsoleMap, AccessesGoThroughThePageKinds) {
  // Code in work RAM bank $7E: LDA $2100 (I/O), LDA $1FFF 16-bit, STA $8000.
  const uint8_t code[] = {0xAD, 0x00, 0x21, 0xC2, 0x20, 0xAD, 0xFF, 0x1F, 0x8D, 0x00, 0x80};
  std::memcpy(bus.workRam.data() + 0x100, code, sizeof code);
  bus.workRam[0x1FFF] = 0x34;
  bus.workRam[0x2000] = 0x12;
  Cpu65816::Registers r;
  r.e = false;
  r.p = 0x30;
  r.pb = 0x7E;
  r.pc = 0x0100;
  r.db = 0x00;
  r.a = 0x5500;
  cpu.SetRegisters(r);
  EXPECT_EQ(cpu.Step(), 24 + 6);  // I/O page costs 6; no register there yet reads 0xFF
  EXPECT_EQ(cpu.GetRegisters().a, 0x55FF);
  cpu.Step();
  EXPECT_EQ(cpu.Step(), 24 + 16);
  EXPECT_EQ(cpu.GetRegisters().a, 0x1234);  // high byte from the first byte's mapping
  EXPECT_EQ(cpu.Step(), 24 + 16);           // the store to an unmapped page is dropped
}

TEST_F(ConsoleMap, StackOnPagesWithoutHostMemory) {
  const uint8_t code[] = {0x48, 0x68, 0x48, 0x68};  // PHA PLA PHA PLA
  std::memcpy(bus.workRam.data() + 0x100, code, sizeof code);
  Cpu65816::Registers r;
  r.e = false;
  r.p = 0x30;
  r.pb = 0x7E;
  r.pc = 0x0100;
  r.a = 0x0042;
  r.s = 0x2100;  // an I/O page: writes go nowhere, reads see 0xFF
  cpu.SetRegisters(r);
  EXPECT_EQ(cpu.Step(), 8 + 6 + 6);
  EXPECT_EQ(cpu.GetRegisters().s, 0x20FF);
  cpu.Step();
  EXPECT_EQ(cpu.GetRegisters().a & 0xFF, 0xFF);
  // S in the unmapped area above $8000: the push is dropped as well.
  r = cpu.GetRegisters();
  r.s = 0x8100;
  cpu.SetRegisters(r);
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.GetRegisters().a & 0xFF, 0xFF);
  EXPECT_EQ(bus.workRam[0x2100], 0xFF);  // work RAM untouched (reset fill)
}

// --- "tag12"

TEST_F(CpuCore, StateChunkLayoutAndRoundTrip) {
  Registers r;
  r.a = 0x1234;
  r.x = 0x0056;
  r.y = 0x0078;
  r.d = 0x2100;
  r.s = 0x1ABC;
  r.db = 0x7E;
  r.waiting = true;
  Native(0x058123, 0xD9, r);
  StateChunk chunk[1];
  ASSERT_EQ(cpu.SaveState(chunk), 1);
  ASSERT_STREQ(chunk[0].name, "tag12");
  ASSERT_EQ(chunk[0].size, 24u);
  const uint8_t expected[24] = {0x34, 0x12, 0x56, 0x00, 0x78, 0x00, 0x00, 0x21,
                                0xBC, 0x1A, 0x00, 0x00, 0x23, 0x81, 0x00, 0x00,
                                0x7E, 0x00, 0x00, 0x00, 0x05, 0x00, 0xD9, 0x01};
  EXPECT_EQ(std::memcmp(chunk[0].data, expected, 24), 0);

  Registers other;
  Native(0x000000, 0x00, other);
  cpu.LoadState(chunk, 1);
  const Registers g = R();
  EXPECT_EQ(g.a, 0x1234);
  EXPECT_EQ(g.x, 0x56);
  EXPECT_EQ(g.y, 0x78);
  EXPECT_EQ(g.d, 0x2100);
  EXPECT_EQ(g.s, 0x1ABC);
  EXPECT_EQ(g.pc, 0x8123);
  EXPECT_EQ(g.db, 0x7E);
  EXPECT_EQ(g.pb, 0x05);
  EXPECT_EQ(g.p, 0xD9);
  EXPECT_FALSE(g.e);
  EXPECT_TRUE(g.waiting);
  // The reserved word is kept through a save.
  chunk[0].data[10] = 0xCD;
  chunk[0].data[11] = 0xAB;
  cpu.LoadState(chunk, 1);
  StateChunk again[1];
  cpu.SaveState(again);
  EXPECT_EQ(std::memcmp(again[0].data, chunk[0].data, 24), 0);
  console::FreeChunks(chunk, 1);
  console::FreeChunks(again, 1);
}

TEST_F(CpuCore, StateLoadSelectsTheTable) {
  uint8_t data[24] = {};
  data[12] = 0x00;  // PC $8000, PB $01
  data[13] = 0x80;
  data[20] = 0x01;
  data[22] = 0x00;  // P: 16-bit A and index
  data[2] = 0x34;   // X = $1234
  data[3] = 0x12;
  StateChunk chunk{"tag12", 24, data};
  Poke(kCode, {0xA9, 0x11, 0x22});

  Emulation(0x000000);  // E = 1: table 3 whatever the width field says
  cpu.LoadState(&chunk, 1);
  EXPECT_TRUE(R().e);
  cpu.Step();
  EXPECT_EQ(R().pc, 0x8002);

  Native(0x000000, 0x30);  // E = 0: table by the width field
  cpu.LoadState(&chunk, 1);
  cpu.Step();
  EXPECT_EQ(R().pc, 0x8003);
  EXPECT_EQ(R().a, 0x2211);
  EXPECT_EQ(R().x, 0x1234);

  data[22] = 0x10;  // X = 1 clears the index high bytes
  cpu.LoadState(&chunk, 1);
  EXPECT_EQ(R().x, 0x34);
}

TEST_F(CpuCore, StateLoadRefusesShortChunksAndMasksBankWords) {
  uint8_t data[24];
  std::memset(data, 0xFF, sizeof data);
  StateChunk chunks[3] = {{"tag12", 23, data}, {"tag99", 24, data}, {"tag12", 0, nullptr}};
  Native(kCode, 0x34);
  cpu.LoadState(chunks, 3);
  EXPECT_EQ(R().pc, 0x8000);
  EXPECT_EQ(R().a, 0);

  chunks[0].size = 24;
  cpu.LoadState(chunks, 1);
  EXPECT_EQ(R().db, 0xFF);
  EXPECT_EQ(R().pb, 0xFF);
  EXPECT_EQ(R().p, 0xFF);
  EXPECT_TRUE(R().waiting);
  cpu.Step();  // the waiting STP or WAI-free opcode at $FF:FFFF still runs safely
}

TEST_F(CpuCore, StateLoadTakesAPendingIrq) {
  uint8_t data[24] = {};
  data[12] = 0x00;
  data[13] = 0x80;
  data[20] = 0x01;
  data[22] = 0x30;  // I clear
  data[8] = 0xFF;
  data[9] = 0x01;
  StateChunk chunk{"tag12", 24, data};
  NativeAt(kCode, true);
  cpu.SetLine(Cpu65816::kLineIrq, true);
  cpu.LoadState(&chunk, 1);
  EXPECT_EQ(R().pc, vectors.nativeIrq);
  EXPECT_EQ(Peek16(0x1FD), 0x8000);
}

TEST_F(CpuCore, BlockMoveRunsToTheEndAcrossBanks) {
  Poke(kCode, {0x54, 0x7F, 0x02, 0xEA});  // MVN $02 -> $7F
  Poke(0x02FFFE, {0x11, 0x22});
  Poke(0x020000, {0x33});
  Registers r;
  r.a = 2;
  r.x = 0xFFFE;
  r.y = 0x0010;
  Native(kCode, 0x00, r);
  int steps = 0;
  while (R().pc == 0x8000 && steps < 10) {
    EXPECT_EQ(cpu.Step(), 24 + 12 + 8 + 8);
    ++steps;
  }
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(R().pc, 0x8003);
  EXPECT_EQ(R().db, 0x7F);
  EXPECT_EQ(R().a, 0xFFFF);
  EXPECT_EQ(R().x, 0x0001);
  EXPECT_EQ(Peek(0x7F0010), 0x11);
  EXPECT_EQ(Peek(0x7F0011), 0x22);
  EXPECT_EQ(Peek(0x7F0012), 0x33);  // the source index wrapped within bank $02
}

}  // namespace
