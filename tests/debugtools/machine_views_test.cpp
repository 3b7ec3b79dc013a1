// The debug sources on the whole machine running the project's ROM set: the
// port monitor hears the ROM's start-up writes, and the memory viewer, set up
// from what the main memory says the CPU reads, shows what the CPU reads.
#include <gtest/gtest.h>

#include <string>

#include "debugtools/portable/memory_viewer.h"
#include "debugtools/portable/port_monitor.h"
#include "debugtools/portable/z80_disassembler.h"
#include "machine/pc88/machine/machine_fixture.h"

namespace debugtools {
namespace {

using machine::MainMemory;

TEST(MachineViews, PortMonitorHearsTheRomStartUp) {
  pc88test::MachineBench bench;
  ASSERT_TRUE(bench.ok);
  PortMonitor monitor;
  ASSERT_TRUE(monitor.Connect(&bench.m.MainBus()));
  bench.m.Reset();
  bench.PastLogo();  // the CPUs stand still while the logo shows
  bench.Frames(20);
  // The ROM starts the display, picks 80 columns and colour mode, sets the
  // eight digital colours and enables interrupt levels 1 and 2.
  EXPECT_EQ(monitor.Entry(0x51), 0x20u);
  EXPECT_EQ(monitor.Entry(0x30), 0x01u);
  EXPECT_EQ(monitor.Entry(0x31), 0x10u);
  for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(monitor.Entry(0x54 + c), c);
  EXPECT_EQ(monitor.Entry(0xE6), 0x03u);
  EXPECT_EQ(PortMonitor::AgeOf(monitor.Entry(0x00)), PortMonitor::kNever);
  // Detached, it hears nothing more and the machine runs on.
  monitor.Disconnect();
  bench.m.MainBus().Out(0x51, 0x00);
  EXPECT_EQ(monitor.Entry(0x51), 0x20u);
  bench.Frames(2);
}

TEST(MachineViews, MemoryViewerShowsWhatTheCpuReads) {
  pc88test::MachineBench bench;
  ASSERT_TRUE(bench.ok);
  bench.PastLogo();
  bench.Frames(20);
  MainMemory& mem = *bench.m.Memory();
  ViewedMemory view{mem.Rom(), MainMemory::kRomAreaSize, mem.MainRam(), MainMemory::kRamSize,
                    mem.TextRam(), MainMemory::kTextRamSize};
  MemoryViewer viewer;
  ASSERT_TRUE(viewer.Init(view));

  // The bank set-up as the memory monitor would pick it from the main
  // memory's answers.
  int low = mem.QueryRead(0x0000), high = mem.QueryRead(0x6000);
  int kind = low == MainMemory::kQueryRom0 ? MemoryViewer::kRom0
             : low == MainMemory::kQueryRom1 ? MemoryViewer::kRom1 : 0;
  int variant = high == MainMemory::kQueryRom0 ? MemoryViewer::kVariantRom0
                : high == MainMemory::kQueryRom1 ? MemoryViewer::kVariantRom1
                : high >= MainMemory::kQueryExtRom && high < MainMemory::kQueryExtRom + 4
                    ? MemoryViewer::kVariantExtRom + (high - MainMemory::kQueryExtRom)
                    : 0;
  bool fast = mem.QueryRead(0xF000) == MainMemory::kQueryTextRam;
  ASSERT_EQ(kind, MemoryViewer::kRom0) << "the ROM runs from ROM 0";
  viewer.SelectBank(kind, kind == MemoryViewer::kRom0 ? variant : kind, 0, 0, fast);

  machine::MemoryManager& cpu = bench.m.MainMemoryManager();
  int compared = 0;
  for (uint32_t a = 0; a < 0x10000; ++a) {
    int q = mem.QueryRead(a);
    // Pages the main memory maps from its plain memories (not the text
    // window's or GVRAM's handlers).
    bool plain = q == MainMemory::kQueryRam || q == MainMemory::kQueryTextRam ||
                 q == MainMemory::kQueryRom0 || q == MainMemory::kQueryRom1 ||
                 (q >= MainMemory::kQueryExtRom && q < MainMemory::kQueryExtRom + 4);
    if (!plain || (a >= 0x8000 && a < 0x8400)) continue;
    ASSERT_EQ(viewer.Bus().Read8(a), cpu.Read8(a)) << std::hex << a;
    ++compared;
  }
  EXPECT_GT(compared, 0xE000);

  // The disassembler reads the same code through either.
  Z80Disassembler through_viewer, through_cpu;
  through_viewer.Init(&viewer.Bus());
  through_cpu.Init(&cpu);
  uint32_t a = 0, b = 0;
  for (int i = 0; i < 64; ++i) {
    std::string x, y;
    a = through_viewer.Disassemble(a, x);
    b = through_cpu.Disassemble(b, y);
    ASSERT_EQ(x, y);
    ASSERT_EQ(a, b);
  }
}

}  // namespace
}  // namespace debugtools
