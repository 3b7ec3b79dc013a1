// The page tables both mappers build: where each address lands and what it costs.
#include <gtest/gtest.h>

#include <memory>

#include "console/core/bus.h"
#include "console/core/registers.h"
#include "console/core/mapper.h"
#include "rom_builder.h"

namespace console {
namespace {

struct Machine {
  Bus bus;
  std::unique_ptr<Mapper> mapper;

  // The mapper is chosen only after Load, because it depends on the layout detection found. Reset
  // comes last, once the mapper exists.
  explicit Machine(const testcarts::RomLayout& layout, const std::vector<uint8_t>* battery = nullptr) {
    auto rom = testcarts::MakeRom(layout);
    bus.cartridge.Load(rom.data(), rom.size(), battery ? battery->data() : nullptr,
                       battery ? battery->size() : 0);
    if (bus.cartridge.IsHiRom())
      mapper = std::make_unique<HiRomMapper>(bus);
    else
      mapper = std::make_unique<LoRomMapper>(bus);
    bus.Reset();
  }

  // The kind is decoded from the read-table entry of the page holding address a.
  PageKind Kind(uint32_t a) const { return PageTables::KindOf(bus.pages.read[PageTables::PageOf(a)]); }
  int Cost(uint32_t a) const { return bus.pages.cost8[PageTables::PageOf(a)]; }
  // Memory pages are read through their host pointer and every other page goes through the I/O
  // path, the same split the bus makes.
  uint8_t Read(uint32_t a) {
    uintptr_t e = bus.pages.read[PageTables::PageOf(a)];
    return PageTables::IsMemory(e) ? *PageTables::HostByte(e, a) : bus.ReadIo8(a);
  }
  void Write(uint32_t a, uint8_t v) {
    // Writes use the separate write table, whose entry for a page need not match the read table's.
    uintptr_t e = bus.pages.write[PageTables::PageOf(a)];
    if (PageTables::IsMemory(e))
      *PageTables::HostByte(e, a) = v;
    else
      bus.WriteIo8(a, v);
  }
  const uint8_t* Rom() const { return bus.cartridge.Rom(); }
};

struct MapCase {
  uint32_t address;
  PageKind kind;
  // The sentinel -1 skips the byte comparison for pages that are not ROM.
  long romOffset;  // -1: not ROM
  int cost;
};

void CheckMap(Machine& m, const std::vector<MapCase>& cases) {
  for (const auto& c : cases) {
    // The address is printed in hex on each failure, so a bad case can be found in the list.
    SCOPED_TRACE(testing::Message() << std::hex << "$" << c.address);
    EXPECT_EQ(m.Kind(c.address), c.kind);
    EXPECT_EQ(m.Cost(c.address), c.cost);
    if (c.romOffset >= 0) {
      EXPECT_EQ(m.Read(c.address), m.Rom()[c.romOffset]);
    }
  }
}

TEST(BusMap, LoRom) {
  // In this 256 KB LoROM, bank $01 at $C000 lands at 0x8000 + 0x4000 = 0x0C000. Bank $3F at $9234
  // lands at 63 * 0x8000 + 0x1234 = 0x1F9234, which wraps to 0x39234. In banks $40 and up, the
  // lower half repeats the upper half.
  Machine m({.size = 0x40000});
  CheckMap(m, {
      {0x008000, PageMemory, 0x00000, 8},
      {0x01C000, PageMemory, 0x0C000, 8},
      {0x80FFFF, PageMemory, 0x07FFF, 8},
      {0x088000, PageMemory, 0x00000, 8},   // 8 x 32 KB wraps a 256 KB image
      {0x3F9234, PageMemory, 0x39234, 8},
      {0x400123, PageMemory, 0x00123, 8},
      {0x418123, PageMemory, 0x08123, 8},
      {0x410123, PageMemory, 0x08123, 8},
      {0xC08000, PageMemory, (64L * 32768) % 0x40000, 8},
      {0x002000, PageIo, -1, 6},
      {0x804200, PageIo, -1, 6},
      {0x005FFF, PageIo, -1, 6},
      {0x700000, PageUnmapped, -1, 8},
      {0x7E0000, PageMemory, -1, 8},
      {0x7F1FFF, PageMemory, -1, 8},
  });
  // An unmapped page reads 0xFF.
  EXPECT_EQ(m.Read(0x700000), 0xFF);
  // Both ends of $6000-$7FFF read the same byte.
  EXPECT_EQ(m.Read(0x006000), 0x60);  // the mapper's own RAM
  EXPECT_EQ(m.Read(0x807FFF), 0x60);
}

TEST(BusMap, HiRom) {
  // HiROM banks wrap modulo the four 64 KB banks of the image: bank $70 - $40 = 48 lands on bank
  // 0, and $7D - $40 = 61 lands on bank 1.
  Machine m({.size = 0x40000, .hiRom = true});
  CheckMap(m, {
      {0x008000, PageMemory, 0x08000, 8},
      {0x01FFFF, PageMemory, 0x1FFFF, 8},
      {0xC00000, PageMemory, 0x00000, 8},
      {0xC41234, PageMemory, 0x01234, 8},  // bank 4 of a four-bank image wraps
      {0x400000, PageMemory, 0x00000, 8},
      {0x438000, PageMemory, 0x38000, 8},
      {0x708000, PageMemory, 0x08000, 8},  // bank $30 of the image, wrapped
      {0x7D0000, PageMemory, 0x10000, 8},
      {0x700000, PageUnmapped, -1, 8},
      {0x306000, PageUnmapped, -1, 8},
      {0x802100, PageIo, -1, 6},
  });
}

TEST(BusMap, WorkRamMirrors) {
  Machine m({});
  m.Write(0x000123, 0x11);
  EXPECT_EQ(m.Read(0x7E0123), 0x11);
  EXPECT_EQ(m.Read(0x800123), 0x11);
  // Bank $7F reaches the upper 64 KB of work RAM at 0x10123, which leaves the low mirror
  // unchanged.
  m.Write(0x7F0123, 0x22);
  EXPECT_EQ(m.bus.workRam[0x10123], 0x22);
  EXPECT_EQ(m.Read(0x000123), 0x11);
}

TEST(BusMap, MultiByteAccessFollowsTheFirstByte) {
  Machine m({});
  m.bus.workRam[0x1FFF] = 0x34;
  m.bus.workRam[0x2000] = 0x12;
  uintptr_t e = m.bus.pages.read[PageTables::PageOf(0x001FFF)];
  ASSERT_TRUE(PageTables::IsMemory(e));
  const uint8_t* p = PageTables::HostByte(e, 0x001FFF);
  // A two-byte read through the host pointer at a page's last byte continues into the next work
  // RAM byte, not the I/O page at $2000.
  EXPECT_EQ(p[0] | p[1] << 8, 0x1234);  // high byte from work RAM, not from $2000

  // Split I/O access: the second byte lies on a memory page and reads 0xFF.
  EXPECT_EQ(m.bus.ReadIo16(0x005FFF) >> 8, 0xFF);
  EXPECT_EQ(m.bus.ReadIo24(0xFFFFFF) & 0xFF, 0xFF);
}

TEST(BusMap, BatteryWindowsRepeat) {
  struct Case {
    bool hi;
    uint8_t code;
    uint32_t at;
    uint32_t mirror;
    PageKind kind;
  };
  // Battery RAM is 1024 << code bytes, so each mirror offset is a multiple of that size: 0x800 for
  // code 1 and 0x2000 for code 3. Small LoROM sizes go through a window kind, while 8 KB and up
  // map pages directly.
  const Case cases[] = {
      {false, 1, 0x700005, 0x700805, PageSramWindow32K},  // 2 KB repeats every 2 KB
      {false, 2, 0x710010, 0x717010, PageSramWindow32K},  // 4 KB
      {false, 3, 0x700010, 0x702010, PageMemory},         // 8 KB: direct pages
      {false, 5, 0x700010, 0x710010, PageMemory},  // 32 KB: each bank shows it again
      {true, 1, 0x306005, 0x306805, PageSramWindow8K},
      {true, 3, 0x306010, 0x316010, PageMemory},           // bank $31 wraps an 8 KB RAM
      {true, 3, 0xB06010, 0x306010, PageMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "code " << int(c.code) << " $" << c.at);
    Machine m({.hiRom = c.hi, .sramCode = c.code});
    EXPECT_EQ(m.Kind(c.at), c.kind);
    m.Write(c.at, 0xA5);
    EXPECT_EQ(m.Read(c.mirror), 0xA5);
  }
}

TEST(BusSpeed, FastRomBit) {
  Machine lo({});
  lo.bus.registers[reg::kMemsel] = 1;
  // UpdateRomSpeed must run after the speed register changes, because the page costs are only
  // recomputed there.
  lo.bus.UpdateRomSpeed();
  // FastROM one-byte access costs 6. Two and three bytes cost 12 and 18, three times the per-byte
  // cost.
  EXPECT_EQ(lo.Cost(0x808000), 6);
  EXPECT_EQ(lo.bus.pages.cost16[PageTables::PageOf(0x808000)], 12);
  EXPECT_EQ(lo.bus.pages.cost24[PageTables::PageOf(0xFFFFFF)], 18);
  EXPECT_EQ(lo.Cost(0x008000), 8);
  EXPECT_EQ(lo.Cost(0x800000), 8);  // work RAM keeps its cost
  EXPECT_EQ(lo.Cost(0xC00000), 8);  // LoROM: only $8000-$FFFF

  Machine hi({.hiRom = true});
  hi.bus.registers[reg::kMemsel] = 1;
  hi.bus.UpdateRomSpeed();
  EXPECT_EQ(hi.Cost(0xC00000), 6);
  EXPECT_EQ(hi.Cost(0x808000), 6);
  // HiROM FastROM covers banks $C0 and up and the upper halves of $80-$BF. Bank $40 keeps cost 8.
  EXPECT_EQ(hi.Cost(0x408000), 8);

  hi.bus.registers[reg::kMemsel] = 0;
  hi.bus.UpdateRomSpeed();
  EXPECT_EQ(hi.Cost(0xC00000), 8);
}

TEST(BusReset, WhatIsClearedAndWhatIsKept) {
  Machine m({});
  m.bus.oam[5] = 0x12;
  m.bus.cgram[7] = 0x34;
  m.bus.vram[9] = 0x56;
  m.bus.soundRam[0x100] = 1;
  m.bus.soundRam[0xFFC0] = 0x77;
  m.bus.registers[3] = 9;
  // Reset keeps OAM, CGRAM and the top of sound RAM at 0xFFC0. It clears VRAM, low sound RAM and
  // the registers, and fills work RAM with 0xFF.
  m.bus.Reset();
  EXPECT_EQ(m.bus.oam[5], 0x12);
  EXPECT_EQ(m.bus.cgram[7], 0x34);
  EXPECT_EQ(m.bus.vram[9], 0);
  EXPECT_EQ(m.bus.soundRam[0x100], 0);
  EXPECT_EQ(m.bus.soundRam[0xFFC0], 0x77);
  EXPECT_EQ(m.bus.registers[3], 0);
  EXPECT_EQ(m.bus.workRam[0], 0xFF);
  EXPECT_EQ(m.bus.workRam[Bus::kWorkRamSize - 1], 0xFF);
  // Byte 1 of each channel's 14-byte register block is reset to 0xFF.
  for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(m.bus.registers[reg::kDmaChannels + ch * 14 + 1], 0xFF);
  EXPECT_EQ(Le32(&m.bus.latches[latch::kVblankStart]), 225u);
  EXPECT_EQ(Le32(&m.bus.latches[latch::kFirstVisible]), 1u);
}

TEST(BusHostile, OddImageSizesMapInsideTheirBlocks) {
  // 40 KB LoROM and 96 KB HiROM images are not whole blocks: every mapped
  // byte must still lie inside the ROM allocation (the sanitizers watch).
  for (auto layout : {testcarts::RomLayout{.size = 40960}, testcarts::RomLayout{.size = 98304, .hiRom = true},
                    testcarts::RomLayout{.size = 16384}, testcarts::RomLayout{.size = 8192}}) {
    Machine m(layout);
    unsigned sum = 0;
    // The odd step of 0x3FF visits ~16K addresses at shifting page offsets across all 16 MB. A
    // nonzero sum shows that mapped bytes were actually read.
    for (uint32_t a = 0; a < 0x1000000; a += 0x3FF) sum += m.Read(a);
    EXPECT_GT(sum, 0u);
  }
}

}  // namespace
}  // namespace console
