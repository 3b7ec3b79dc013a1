// The processor's machine-facing behaviour that the per-opcode vectors do not
// reach: the state record, interrupts, HALT and EI, the step after OUT, waits,
// the code window, synchronised ports and the prefix corner cases.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "flat_machine.h"
#include "machine/z80/z80_tables.h"

namespace z80test {
namespace {

using machine::Z80Cpu;
using machine::Z80Registers;

struct Z80Core : ::testing::Test {
  void Load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) m.ram[at++] = b;
  }
  Z80Registers R() { return m.cpu.GetRegisters(); }
  template <typename F>
  void Set(F&& f) {
    Z80Registers r = R();
    f(r);
    m.cpu.SetRegisters(r);
  }
  void Irq(uint8_t level) { m.bus.Out(0x109, level); }
  uint16_t Word(uint16_t at) { return uint16_t(m.ram[at] | m.ram[uint16_t(at + 1)] << 8); }

  FlatMachine m;
};

TEST_F(Z80Core, StateRecordLayoutAndRoundTripKeepFlagBits5And3) {
  Load(0x1234, {0xFE, 0x28});  // CP 28h: F bits 5 and 3 live only in the latch
  Set([](Z80Registers& r) {
    r = {0x10, 0x00, 0x3456, 0x789A, 0xBCDE, 0x1122, 0x3344, 0x5566, 0x1234,
         0xA1F2, 0xB1B2, 0xC1C2, 0xD1D2, 0x9A, 0xBC, 2, 1, 0};
  });
  ASSERT_EQ(m.cpu.Step(), 7);
  Irq(1);
  uint8_t rec[64];
  ASSERT_TRUE(m.cpu.SaveStatus(rec));
  Z80Registers before = R();
  EXPECT_EQ(before.f & 0x28, 0x28);
  EXPECT_EQ(rec[1], 0x10);
  EXPECT_EQ(rec[3], 0xBD);   // R counter after one fetch
  EXPECT_EQ(rec[49], 0xBD);
  EXPECT_EQ(rec[50], 0xBC);  // R bit-7 byte
  EXPECT_EQ(rec[4] | rec[5] << 8, 0xBCDE);  // HL
  EXPECT_EQ(rec[12] | rec[13] << 8, 0x3456);  // BC
  EXPECT_EQ(rec[29] << 8 | rec[28], 0xA1F2);  // AF'
  EXPECT_EQ(rec[44] | rec[45] << 8 | rec[46] << 16, 0x1236);  // PC
  EXPECT_EQ(rec[48], 0x9A);
  EXPECT_EQ(rec[51], 2);
  EXPECT_EQ(rec[52], 1);
  EXPECT_EQ(rec[53], 0);
  EXPECT_EQ(rec[56], 1);     // interrupt line
  EXPECT_EQ(rec[58] & 0x28, 0x28);
  EXPECT_EQ(rec[59], 1);     // version

  Z80Cpu other(Z80Cpu::kSubID);
  ASSERT_TRUE(other.LoadStatus(rec));
  Z80Registers after = other.GetRegisters();
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  EXPECT_EQ(other.IrqLine(), 1);

  rec[59] = 2;
  rec[1] = 0x77;
  EXPECT_FALSE(other.LoadStatus(rec));
  EXPECT_EQ(other.GetRegisters().a, 0x10);
}

TEST_F(Z80Core, DamagedSnapshotBlockLeavesTheProcessorAsItWas) {
  Set([](Z80Registers& r) {
    r.pc = 0x4321;
    r.a = 0x99;
  });
  std::vector<uint8_t> block(m.registry.GetStatusSize());
  ASSERT_EQ(block.size(), 8u + 8u + 64u);  // CPU1 is the one device with a record
  ASSERT_TRUE(m.registry.SaveStatus(block.data(), block.size()));
  Set([](Z80Registers& r) {
    r.pc = 0x1111;
    r.a = 0x22;
  });
  std::vector<uint8_t> wrong_version = block;
  wrong_version[8 + 59] = 2;
  std::vector<uint8_t> truncated(block.begin(), block.begin() + 40);
  std::vector<uint8_t> wrong_size = block;
  wrong_size[4] = 60;
  for (const auto* bad : {&wrong_version, &truncated, &wrong_size}) {
    EXPECT_FALSE(m.registry.LoadStatus(bad->data(), bad->size()));
    EXPECT_EQ(R().pc, 0x1111);
    EXPECT_EQ(R().a, 0x22);
  }
  EXPECT_TRUE(m.registry.LoadStatus(block.data(), block.size()));
  EXPECT_EQ(R().pc, 0x4321);
  EXPECT_EQ(R().a, 0x99);
}

TEST_F(Z80Core, InterruptModes) {
  struct Case {
    uint8_t im;
    uint16_t pc_after;
    uint16_t sp_after;
  } cases[] = {{0, 0x0101, 0x8000}, {1, 0x0038, 0x7FFE}, {2, 0x3000, 0x7FFE}};
  PortDevice vector_source;
  vector_source.in = [](uint32_t) { return uint8_t(0x40); };
  static constexpr machine::Connector kAck[] = {{0x10A, machine::kConnectIn, 0}, {0, 0, 0}};
  m.bus.Connect(&vector_source, kAck);
  Load(0x2040, {0x00, 0x30});  // IM 2 table entry for I = 20h, vector 40h
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.im));
    Load(0x0100, {0x00});
    Set([&](Z80Registers& r) {
      r.pc = 0x100;
      r.sp = 0x8000;
      r.i = 0x20;
      r.im = c.im;
      r.iff1 = r.iff2 = 1;
    });
    Irq(1);
    m.cpu.Step();
    m.cpu.AcceptInterrupt();
    EXPECT_EQ(R().pc, c.pc_after);
    EXPECT_EQ(R().sp, c.sp_after);
    EXPECT_EQ(R().iff1, 0);
    EXPECT_EQ(R().iff2, 1);  // so RETI re-enables without EI
    if (c.sp_after != 0x8000) {
      EXPECT_EQ(Word(0x7FFE), 0x0101);
    }
  }
  // RETI from the IM 2 handler: IFF1 = IFF2.
  Load(0x3000, {0xED, 0x4D});
  m.cpu.Step();
  EXPECT_EQ(R().pc, 0x0101);
  EXPECT_EQ(R().iff1, 1);
}

TEST_F(Z80Core, HaltSpendsTheRunAndTheInterruptReturnsPastIt) {
  Load(0x0100, {0x76, 0x00});
  Set([](Z80Registers& r) {
    r.pc = 0x100;
    r.sp = 0x8000;
    r.im = 1;
    r.iff1 = r.iff2 = 1;
  });
  EXPECT_EQ(m.cpu.Run(1000), 1000);
  EXPECT_TRUE(m.cpu.Halted());
  EXPECT_EQ(R().pc, 0x100);
  Irq(1);
  EXPECT_EQ(m.cpu.Step(), 48);  // the opening instruction: the HALT again
  m.cpu.AcceptInterrupt();
  EXPECT_FALSE(m.cpu.Halted());
  EXPECT_EQ(R().pc, 0x38);
  EXPECT_EQ(Word(0x7FFE), 0x0101);
}

TEST_F(Z80Core, EiTakesEffectAfterTheNextInstruction) {
  Load(0x0100, {0xFB, 0xF3, 0x00, 0xFB, 0xFB, 0x00, 0x00});  // EI DI NOP EI EI NOP NOP
  Set([](Z80Registers& r) {
    r.pc = 0x100;
    r.sp = 0x8000;
    r.im = 1;
  });
  Irq(1);
  EXPECT_EQ(m.cpu.Step(), 4);  // EI followed by DI does nothing
  EXPECT_EQ(R().pc, 0x101);
  m.cpu.Step();                // DI
  EXPECT_EQ(R().iff1, 0);
  m.cpu.Step();                // NOP
  EXPECT_EQ(m.cpu.Step(), 4);  // first EI: put back before the second
  EXPECT_EQ(R().iff1, 0);
  EXPECT_EQ(m.cpu.Step(), 4 + 4 + 13);  // EI, its NOP, the acceptance
  EXPECT_EQ(R().pc, 0x38);
  EXPECT_EQ(Word(0x7FFE), 0x0106);
}

TEST_F(Z80Core, InterruptRaisedByOutIsTakenAfterOneMoreInstruction) {
  m.ports.out = [&](uint32_t port, uint8_t) {
    if (port == 0x10) Irq(1);
  };
  Load(0x0100, {0xD3, 0x11, 0xD3, 0x10, 0xD3, 0x11, 0x00});
  Set([](Z80Registers& r) {
    r.pc = 0x100;
    r.sp = 0x8000;
    r.im = 1;
    r.iff1 = r.iff2 = 1;
  });
  EXPECT_EQ(m.cpu.Step(), 11);          // line still down: no step after
  EXPECT_EQ(m.cpu.Step(), 11 + 4);      // raises the line; the next OUT is put back
  EXPECT_EQ(R().pc, 0x104);
  EXPECT_EQ(m.cpu.Step(), 11 + 4 + 4 + 13);  // the last OUT, the NOP, the acceptance
  EXPECT_EQ(R().pc, 0x38);
  EXPECT_EQ(Word(0x7FFE), 0x0107);
}

TEST_F(Z80Core, ProgramOfNothingButEiAndOutDoesNotNestWithoutEnd) {
  for (size_t a = 0; a < m.ram.size(); a += 3) {
    m.ram[a] = 0xFB;                          // EI
    if (a + 1 < m.ram.size()) m.ram[a + 1] = 0xD3;  // OUT (FBh),A
    if (a + 2 < m.ram.size()) m.ram[a + 2] = 0xFB;
  }
  Set([](Z80Registers& r) {
    r.sp = 0x8000;
    r.im = 1;
    r.iff1 = r.iff2 = 1;
  });
  Irq(1);
  EXPECT_GE(m.cpu.Run(2'000'000), 2'000'000);
}

TEST_F(Z80Core, PortInstructionsUseCAloneAndUnservedPortsReadFF) {
  std::vector<uint32_t> ports;
  m.ports.in = [&](uint32_t port) {
    ports.push_back(port);
    return uint8_t(port == 0x34 ? 0x80 : 0xFF);
  };
  Load(0x0100, {0xED, 0x40});  // IN B,(C)
  Set([](Z80Registers& r) {
    r.pc = 0x100;
    r.bc = 0x1234;
  });
  EXPECT_EQ(m.cpu.Step(), 12);
  EXPECT_EQ(R().bc >> 8, 0x80);
  EXPECT_EQ(ports, std::vector<uint32_t>{0x34});

  machine::PortBus empty;
  ASSERT_TRUE(empty.Init(machine::PortBus::kMainPorts, nullptr));
  Z80Cpu lone(Z80Cpu::kMainID);
  lone.Init(nullptr, &empty, Z80Cpu::kMainAckPort);
  lone.Step();  // reads 0xFF everywhere: RST 38h
  EXPECT_EQ(lone.GetRegisters().pc, 0x38);
}

TEST_F(Z80Core, WordsAcrossPagesAreTwoByteAccessesWithTheirOwnWaits) {
  uint32_t* waits = m.cpu.WaitTable();
  waits[0] = 1;
  waits[1] = 2;
  waits[63] = 3;
  Load(0x03FF, {0x34, 0x12});
  m.ram[0xFFFF] = 0x78;
  m.ram[0x0000] = 0x56;
  Load(0x1000, {0x2A, 0xFF, 0x03, 0x2A, 0xFF, 0xFF, 0x22, 0xFE, 0x03});
  Set([](Z80Registers& r) { r.pc = 0x1000; });
  EXPECT_EQ(m.cpu.Step(), 16 + 1 + 2);
  EXPECT_EQ(R().hl, 0x1234);
  EXPECT_EQ(m.cpu.Step(), 16 + 3 + 1);
  EXPECT_EQ(R().hl, 0x5678);
  EXPECT_EQ(m.cpu.Step(), 16 + 2 * 1);  // within page 0: twice its wait
  EXPECT_EQ(Word(0x03FE), 0x5678);
}

TEST_F(Z80Core, RunOnAWaitPageChargesEveryOpcodeFetch) {
  m.cpu.WaitTable()[0] = 3;
  Load(0x0000, {0x18, 0xFE});  // JR $
  // The first fetch re-caches the window (and pays the wait once).
  EXPECT_EQ(m.cpu.Step(), 3 + 3 + 12);
  // Fetch wait, displacement wait and 12 clocks: 18 a loop; the run drops the
  // window, so its first fetch re-caches it and pays the wait once more.
  EXPECT_EQ(m.cpu.Run(180), 3 + 10 * 18);
  EXPECT_EQ(m.cpu.Clock(), uint32_t(3 + 10 * 18));  // Step leaves the clock alone
}

TEST_F(Z80Core, CodeOnAHandlerPageIsFetchedThroughTheHandler) {
  static std::vector<uint32_t> fetched;
  fetched.clear();
  int slot = m.memory.Connect(&m, true);
  m.memory.AllocReadFunc(slot, 0x4000, 0x400, [](void*, uint32_t a) -> uint32_t {
    fetched.push_back(a);
    return 0x00;  // NOP
  });
  Set([](Z80Registers& r) { r.pc = 0x4000; });
  EXPECT_EQ(m.cpu.Run(40), 40);
  EXPECT_EQ(R().pc, 0x400A);
  ASSERT_EQ(fetched.size(), 10u);
  EXPECT_EQ(fetched.back(), 0x4009u);
}

TEST_F(Z80Core, OutRecachesTheCodeWindow) {
  int slot = m.memory.Connect(&m, true);
  m.ports.out = [&](uint32_t port, uint8_t) {
    m.memory.AllocReadFunc(slot, 0x4000, 0x400, [](void*, uint32_t) -> uint32_t { return 0x3C; });
  };
  Load(0x4000, {0xD3, 0x20, 0x00});
  Set([](Z80Registers& r) {
    r.pc = 0x4000;
    r.a = 1;
  });
  m.cpu.Step();
  m.cpu.Step();  // INC A from the handler page, not the NOP in RAM
  EXPECT_EQ(R().a, 2);
}

TEST_F(Z80Core, SynchronisedPortAheadOfTheOtherProcessorStopsTheRun) {
  PortDevice latch;
  latch.in = [](uint32_t) { return uint8_t(0x5A); };
  static constexpr machine::Connector kSync[] = {
      {0xFC, machine::kConnectIn | machine::kConnectSync, 0}, {0, 0, 0}};
  m.bus.Connect(&latch, kSync);
  Load(0x0100, {0x00, 0x00, 0xDB, 0xFC, 0x76});  // NOP NOP IN A,(FCh) HALT
  Set([](Z80Registers& r) {
    r.pc = 0x100;
    r.a = 0x11;
  });
  m.cpu.SetSyncLimit(5);
  EXPECT_EQ(m.cpu.Run(100), 8);  // stopped at the moment the IN began
  EXPECT_EQ(m.cpu.Clock(), 8u);
  EXPECT_EQ(R().pc, 0x102);
  EXPECT_EQ(R().a, 0x11);
  m.cpu.SetSyncLimit(8);  // the other processor has caught up
  EXPECT_EQ(m.cpu.Run(11), 11);
  EXPECT_EQ(R().a, 0x5A);
  EXPECT_EQ(R().pc, 0x104);
}

TEST_F(Z80Core, PrefixCornerCases) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    int steps;
    int clocks;
    uint16_t pc;
    int r_counts;
  } cases[] = {
      {"DD ED 44: dropped DD, then NEG", {0xDD, 0xED, 0x44}, 2, 8 + 8, 0x103, 1 + 2},
      {"DD DD 21 nn nn: loads IX", {0xDD, 0xDD, 0x21, 0x34, 0x12}, 1, 18, 0x105, 3},
      {"FD FD 21 nn nn: first FD dropped", {0xFD, 0xFD, 0x21, 0x34, 0x12}, 2, 8 + 14, 0x105, 3},
      {"ED 00", {0xED, 0x00}, 1, 8, 0x102, 2},
      {"ED 80", {0xED, 0x80}, 1, 4, 0x102, 2},
      {"FD 26 n", {0xFD, 0x26, 0x99}, 1, 11, 0x103, 2},
      {"LD (IY+5),B", {0xFD, 0x70, 0x05}, 1, 19, 0x103, 2},
      {"DD CB 05 00: RLC (IX+5) and copy to B", {0xDD, 0xCB, 0x05, 0x00}, 1, 23, 0x104, 2},
      {"DD CB 05 40: BIT 0,(IX+5) only tests", {0xDD, 0xCB, 0x05, 0x40}, 1, 20, 0x104, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < c.code.size(); ++i) m.ram[0x100 + i] = c.code[i];
    m.ram[0x1005] = 0x81;
    Set([](Z80Registers& r) {
      r = {};
      r.pc = 0x100;
      r.a = 1;
      r.ix = 0x1000;
      r.iy = 0x2000;
      r.bc = 0x4242;
    });
    int clocks = 0;
    for (int i = 0; i < c.steps; ++i) clocks += m.cpu.Step();
    EXPECT_EQ(clocks, c.clocks);
    EXPECT_EQ(R().pc, c.pc);
    EXPECT_EQ(R().r, c.r_counts);
  }
  // Results of the last cases.
  EXPECT_EQ(m.ram[0x1005], 0x81);  // BIT wrote nothing back
  EXPECT_EQ(R().bc, 0x4242);
}

TEST_F(Z80Core, IndexedCbCopiesTheResultIntoTheRegister) {
  Load(0x0100, {0xDD, 0xCB, 0x05, 0x00});  // RLC (IX+5), B
  m.ram[0x1005] = 0x81;
  Set([](Z80Registers& r) {
    r.pc = 0x100;
    r.ix = 0x1000;
  });
  m.cpu.Step();
  EXPECT_EQ(m.ram[0x1005], 0x03);
  EXPECT_EQ(R().bc >> 8, 0x03);
  EXPECT_EQ(R().f & Z80Cpu::kC, Z80Cpu::kC);
}

TEST_F(Z80Core, LdirWithBcZeroMovesSixtyFourKilobytes) {
  Load(0x0100, {0xED, 0xB0, 0x76});
  Set([](Z80Registers& r) {
    r.pc = 0x100;
    r.hl = r.de = 0x8000;
    r.bc = 0;
  });
  EXPECT_EQ(m.cpu.Run(65535 * 20 + 16), 65535 * 20 + 16);
  EXPECT_EQ(R().bc, 0);
  EXPECT_EQ(R().pc, 0x102);
  EXPECT_EQ(R().hl, 0x8000);
}

TEST_F(Z80Core, ResetAndInterruptLineThroughTheBus) {
  Set([](Z80Registers& r) {
    r.pc = 0x1234;
    r.a = 0x55;
    r.sp = 0x4000;
    r.iff1 = 1;
  });
  Irq(1);
  EXPECT_EQ(m.cpu.IrqLine(), 1);
  m.cpu.SetClock(999);
  m.bus.Out(0x108, 0);
  Z80Registers r = R();
  EXPECT_EQ(r.pc, 0);
  EXPECT_EQ(r.a, 0);
  EXPECT_EQ(r.sp, 0);
  EXPECT_EQ(r.iff1, 0);
  EXPECT_EQ(m.cpu.IrqLine(), 0);
  EXPECT_EQ(m.cpu.Clock(), 0u);
}

TEST_F(Z80Core, LdRAKeepsBit7WhileTheCounterRuns) {
  Load(0x0100, {0x3E, 0x80, 0xED, 0x4F, 0xED, 0x5F});  // LD A,80h; LD R,A; LD A,R
  Set([](Z80Registers& r) { r.pc = 0x100; });
  m.cpu.Step();
  m.cpu.Step();
  m.cpu.Step();
  EXPECT_EQ(R().a, 0x82);  // bit 7 from LD R,A, low bits counted on
}

TEST(Z80Tables, EveryEntryIsFilled) {
  for (auto h : machine::MainOpTable) EXPECT_NE(h, nullptr);
  for (auto h : machine::IndexIxOpTable) EXPECT_NE(h, nullptr);
  for (auto h : machine::IndexIyOpTable) EXPECT_NE(h, nullptr);
  for (auto h : machine::EdOpTable) EXPECT_NE(h, nullptr);
  // Bytes the prefix does not change run the unprefixed handler.
  EXPECT_EQ(machine::IndexIxOpTable[0x00], machine::MainOpTable[0x00]);
  EXPECT_EQ(machine::IndexIxOpTable[0xEB], machine::MainOpTable[0xEB]);
  EXPECT_NE(machine::IndexIxOpTable[0x21], machine::MainOpTable[0x21]);
  EXPECT_NE(machine::IndexIxOpTable[0x21], machine::IndexIyOpTable[0x21]);
}

}  // namespace
}  // namespace z80test
