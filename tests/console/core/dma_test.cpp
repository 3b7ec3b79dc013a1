// General-purpose DMA and HDMA, seen through the register writes they make.
#include <gtest/gtest.h>

#include "console/core/registers.h"
#include "console/system/scheduler.h"
#include "core_fixtures.h"

using namespace console;
using coretest::CartBus;
using coretest::SpyPicture;
using Write = SpyPicture::Write;

namespace {

struct DmaFixture : ::testing::Test {
  CartBus cart;
  Bus& bus = *cart.bus;
  SpyPicture spy;
  Scheduler scheduler{nullptr, nullptr, nullptr, bus, nullptr};

  DmaFixture() { bus.SetPpu(&spy); }

  void SetChannel(int ch, uint8_t dmap, uint8_t bbad, uint32_t source, uint16_t count) {
    const uint16_t base = uint16_t(0x4300 + ch * 0x10);
    bus.WriteIo8(base + 0, dmap);
    bus.WriteIo8(base + 1, bbad);
    bus.WriteIo8(base + 2, uint8_t(source));
    bus.WriteIo8(base + 3, uint8_t(source >> 8));
    bus.WriteIo8(base + 4, uint8_t(source >> 16));
    bus.WriteIo8(base + 5, uint8_t(count));
    bus.WriteIo8(base + 6, uint8_t(count >> 8));
  }
  uint8_t& Wram(uint32_t address) { return bus.workRam[address & 0x1FFFF]; }
  // Spy writes of the B-bus range, without the channel set-up.
  std::vector<Write> BWrites() const { return spy.writes; }
};

TEST_F(DmaFixture, PatternsOfModes0To7) {
  const std::vector<uint16_t> expected[8] = {
      {0x2110, 0x2110, 0x2110, 0x2110, 0x2110, 0x2110, 0x2110, 0x2110},
      {0x2110, 0x2111, 0x2110, 0x2111, 0x2110, 0x2111, 0x2110, 0x2111},
      {0x2110, 0x2110, 0x2110, 0x2110, 0x2110, 0x2110, 0x2110, 0x2110},
      {0x2110, 0x2110, 0x2111, 0x2111, 0x2110, 0x2110, 0x2111, 0x2111},
      {0x2110, 0x2111, 0x2112, 0x2113, 0x2110, 0x2111, 0x2112, 0x2113},
      {0x2110, 0x2111, 0x2110, 0x2111, 0x2110, 0x2111, 0x2110, 0x2111},
      {},
      {},
  };
  for (int i = 0; i < 8; ++i) Wram(0x1000 + i) = uint8_t(0xA0 + i);
  for (int mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(mode);
    SetChannel(3, uint8_t(mode), 0x10, 0x7E1000, 8);
    spy.writes.clear();
    const MasterClock before = scheduler.Clock();
    bus.WriteIo8(0x420B, 0x08);
    std::vector<Write> want;
    for (size_t i = 0; i < expected[mode].size(); ++i) want.push_back({expected[mode][i], uint8_t(0xA0 + i)});
    EXPECT_EQ(spy.writes, want);
    EXPECT_EQ(scheduler.Clock() - before, 64);  // also when nothing moved
    EXPECT_EQ(bus.ReadIo8(0x4335), 0);
    EXPECT_EQ(bus.ReadIo8(0x4336), 0);
    EXPECT_EQ(bus.ReadIo8(0x4332), mode < 6 ? 0x08 : 0x00);  // A1T moved on only when bytes moved
    EXPECT_EQ(bus.ReadIo8(0x420B), 0x08);                    // MDMAEN keeps its bits
  }
}

TEST_F(DmaFixture, FixedAndDecrementingSources) {
  for (int i = 0; i < 4; ++i) Wram(0x2000 + i) = uint8_t(i + 1);
  SetChannel(0, 0x08, 0x22, 0x7E2001, 3);  // fixed
  bus.WriteIo8(0x420B, 0x01);
  SetChannel(0, 0x10, 0x22, 0x7E2003, 3);  // decrement
  bus.WriteIo8(0x420B, 0x01);
  std::vector<Write> want = {{0x2122, 2}, {0x2122, 2}, {0x2122, 2}, {0x2122, 4}, {0x2122, 3}, {0x2122, 2}};
  std::vector<Write> got(spy.writes.end() - 6, spy.writes.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(bus.ReadIo8(0x4302), 0x00);  // 0x2003 - 3
  EXPECT_EQ(bus.ReadIo8(0x4303), 0x20);
}

TEST_F(DmaFixture, ChannelsRunInOrderAndStallTogether) {
  Wram(0x3000) = 0x11;
  Wram(0x3001) = 0x22;
  SetChannel(5, 0, 0x80, 0x7E3000, 1);
  SetChannel(2, 0, 0x80, 0x7E3001, 1);
  bus.WriteIo8(0x2181, 0x00);
  bus.WriteIo8(0x2182, 0x40);
  bus.WriteIo8(0x2183, 0x00);
  spy.writes.clear();
  bus.WriteIo8(0x420B, 0x24);
  EXPECT_EQ(spy.writes, (std::vector<Write>{{0x2180, 0x22}, {0x2180, 0x11}}));
  EXPECT_EQ(Wram(0x4000), 0x22);
  EXPECT_EQ(Wram(0x4001), 0x11);
  EXPECT_EQ(scheduler.Clock(), 16);
  EXPECT_TRUE(scheduler.StallActive());
  EXPECT_EQ(scheduler.StallEnd(), 16);
}

TEST_F(DmaFixture, FullBankTransferAndItsStall) {
  for (uint32_t i = 0; i < 0x10000; ++i) bus.workRam[0x10000 + i] = uint8_t(i ^ (i >> 8));
  bus.WriteIo8(0x2115, 0x80);
  bus.WriteIo8(0x2116, 0x00);
  bus.WriteIo8(0x2117, 0x00);
  SetChannel(1, 0x01, 0x18, 0x7F0000, 0);  // DAS 0: 65536 bytes
  spy.writes.clear();
  bus.WriteIo8(0x420B, 0x02);
  EXPECT_EQ(spy.writes.size(), 65536u);
  EXPECT_EQ(spy.vramIndices.size(), 65536u);
  for (uint32_t i = 0; i < 0x10000; ++i) ASSERT_EQ(bus.vram[i], bus.workRam[0x10000 + i]) << i;
  EXPECT_EQ(scheduler.Clock(), 524288);
  EXPECT_EQ(scheduler.StallEnd(), 524288);
  EXPECT_EQ(scheduler.SoundBudget(), 2 * 524288);
  EXPECT_EQ(Le16(&bus.registers[reg::kDmaChannels + 14 + dmareg::kA1t]), 0);  // wrapped round
}

TEST_F(DmaFixture, RomSourceGoesThroughTheVramPortRules) {
  // LoROM bank $00 $8000 is image byte 0.
  bus.WriteIo8(0x2115, 0x00);  // step after the low byte
  bus.WriteIo8(0x2116, 0x00);
  bus.WriteIo8(0x2117, 0x20);
  SetChannel(0, 0x00, 0x18, 0x008000, 4);
  bus.WriteIo8(0x420B, 0x01);
  const uint8_t* rom = bus.cartridge.Rom();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bus.vram[0x4000 + 2 * i], rom[i]) << i;
  EXPECT_EQ(Le16(&bus.registers[reg::kVramAddress]), 0x2004);
}

TEST_F(DmaFixture, BToAReadsThePortsIntoMemoryIncludingRom) {
  for (int i = 0; i < 8; ++i) bus.vram[0x200 + i] = uint8_t(0x50 + i);
  bus.WriteIo8(0x2115, 0x80);
  bus.WriteIo8(0x2116, 0x00);
  bus.WriteIo8(0x2117, 0x01);
  SetChannel(0, 0x81, 0x39, 0x7E5000, 6);
  bus.WriteIo8(0x420B, 0x01);
  // Fresh address first, then the read one word behind.
  const uint8_t want[6] = {0x50, 0x51, 0x50, 0x51, 0x52, 0x53};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Wram(0x5000 + i), want[i]) << i;

  // The same read mapping serves B to A: a ROM page receives the bytes.
  bus.WriteIo8(0x2181, 0x00);
  bus.WriteIo8(0x2182, 0x50);
  bus.WriteIo8(0x2183, 0x00);
  SetChannel(0, 0x80, 0x80, 0x808000, 2);
  bus.WriteIo8(0x420B, 0x01);
  EXPECT_EQ(bus.cartridge.Rom()[0], 0x50);
  EXPECT_EQ(bus.cartridge.Rom()[1], 0x51);
}

TEST_F(DmaFixture, SourcesOffHostMemoryMoveNothingButStall) {
  struct Source {
    uint32_t address;
    const char* what;
  };
  const Source sources[] = {{0x702000, "no battery RAM: unmapped"}, {0x002100, "I/O page"}, {0x804000, "I/O mirror"}};
  for (const Source& s : sources) {
    SCOPED_TRACE(s.what);
    SetChannel(4, 0x00, 0x22, s.address, 0x10);
    spy.writes.clear();
    const MasterClock before = scheduler.Clock();
    bus.WriteIo8(0x420B, 0x10);
    EXPECT_TRUE(spy.writes.empty());
    EXPECT_EQ(scheduler.Clock() - before, 128);
    EXPECT_EQ(bus.ReadIo8(0x4342), uint8_t(s.address));
    EXPECT_EQ(bus.ReadIo8(0x4345), 0);
  }
}

// Transfers that run past the end of their bank wrap within it and stay
// inside the host blocks (checked by the sanitizers).
TEST_F(DmaFixture, TransfersWrapWithinTheirBank) {
  for (uint32_t i = 0; i < 0x20000; ++i) bus.workRam[i] = uint8_t(i);
  SetChannel(0, 0x00, 0x80, 0x7FFFF0, 0x20);
  bus.WriteIo8(0x2181, 0x00);
  bus.WriteIo8(0x2182, 0x00);
  bus.WriteIo8(0x2183, 0x00);
  spy.writes.clear();
  bus.WriteIo8(0x420B, 0x01);
  ASSERT_EQ(spy.writes.size(), 0x20u);
  for (int i = 0; i < 0x20; ++i) EXPECT_EQ(spy.writes[i].value, uint8_t(0xF0 + i)) << i;  // $7F:FFF0.., $7F:0000..
  EXPECT_EQ(bus.ReadIo8(0x4302), 0x10);
  EXPECT_EQ(bus.ReadIo8(0x4303), 0x00);

  // ROM and battery pages at every bank edge, both directions.
  CartBus hi(true, 0x10000, 3);
  Scheduler s2(nullptr, nullptr, nullptr, *hi.bus, nullptr);
  const uint32_t edges[] = {0x00FFF8, 0xC0FFF8, 0x307FF8, 0x70FFF8, 0x7DFFF8, 0xFFFFF8, 0x80FFF8};
  for (uint32_t edge : edges) {
    for (uint8_t dir : {uint8_t(0x00), uint8_t(0x80)}) {
      const uint16_t base = 0x4300;
      hi.bus->WriteIo8(base + 0, dir);
      hi.bus->WriteIo8(base + 1, 0x80);
      hi.bus->WriteIo8(base + 2, uint8_t(edge));
      hi.bus->WriteIo8(base + 3, uint8_t(edge >> 8));
      hi.bus->WriteIo8(base + 4, uint8_t(edge >> 16));
      hi.bus->WriteIo8(base + 5, 0);
      hi.bus->WriteIo8(base + 6, 0);  // the whole bank from there
      hi.bus->WriteIo8(0x420B, 0x01);
    }
  }
}

// HDMA: a table driven line by line.
struct HdmaFixture : DmaFixture {
  void Table(uint32_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Wram(at++) = b;
  }
  // Runs `lines` HDMA lines; returns the writes made on each.
  std::vector<std::vector<Write>> Lines(int lines) {
    std::vector<std::vector<Write>> out;
    for (int i = 0; i < lines; ++i) {
      spy.writes.clear();
      bus.dma.RunHdmaLine();
      out.push_back(spy.writes);
    }
    return out;
  }
};

TEST_F(HdmaFixture, DirectEntriesNonRepeatRepeat80AndEnd) {
  Table(0x2000, {0x03, 0xAA, 0x83, 0xB1, 0xB2, 0xB3, 0x80, 0xCC, 0x02, 0xDD, 0x00, 0xEE});
  SetChannel(0, 0x00, 0x10, 0x7E2000, 0);
  bus.WriteIo8(0x420C, 0x01);
  bus.dma.StartHdmaFrame();
  auto lines = Lines(3 + 3 + 128 + 2 + 3);
  std::vector<std::vector<Write>> want(lines.size());
  want[0] = {{0x2110, 0xAA}};
  want[3] = {{0x2110, 0xB1}};
  want[4] = {{0x2110, 0xB2}};
  want[5] = {{0x2110, 0xB3}};
  want[6] = {{0x2110, 0xCC}};  // 0x80: 128 lines, one transfer
  want[134] = {{0x2110, 0xDD}};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(bus.hdma[hdmarec::kActive], 0);
  EXPECT_EQ(bus.ReadIo8(0x430A), 0);
  EXPECT_EQ(bus.ReadIo8(0x4308), 0x0B);  // table address after the 0x00 byte
  EXPECT_EQ(bus.ReadIo8(0x4309), 0x20);
}

TEST_F(HdmaFixture, IndirectEntriesReadThroughPointers) {
  Table(0x2000, {0x02, 0x00, 0x30, 0x82, 0x10, 0x30, 0x00});
  Table(0x13000, {0x11, 0x22});
  Table(0x13010, {0x33, 0x44, 0x55, 0x66});
  SetChannel(1, 0x41, 0x0D, 0x7E2000, 0);
  bus.WriteIo8(0x4317, 0x7F);  // indirect bank
  bus.WriteIo8(0x420C, 0x02);
  bus.dma.StartHdmaFrame();
  auto lines = Lines(6);
  std::vector<std::vector<Write>> want(6);
  want[0] = {{0x210D, 0x11}, {0x210E, 0x22}};
  want[2] = {{0x210D, 0x33}, {0x210E, 0x44}};
  want[3] = {{0x210D, 0x55}, {0x210E, 0x66}};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(Le32(&bus.hdma[hdmarec::kSize + hdmarec::kDataAddress]), 0x7F3014u);
  EXPECT_EQ(bus.ReadIo8(0x4318), 0x07);  // table address after the 0x00 byte
}

TEST_F(HdmaFixture, UnitSizesPerModeAndTheLineStall) {
  const int bytes[8] = {1, 2, 2, 4, 4, 4, 0, 0};
  for (int mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(mode);
    Table(0x2000, {0x01, 1, 2, 3, 4, 0x00});
    SetChannel(0, uint8_t(mode), 0x20, 0x7E2000, 0);
    bus.WriteIo8(0x420C, 0x00);
    bus.WriteIo8(0x420C, 0x01);
    bus.dma.StartHdmaFrame();
    const MasterClock before = scheduler.Clock();
    auto lines = Lines(1);
    ASSERT_EQ(lines[0].size(), size_t(bytes[mode]));
    for (int i = 0; i < bytes[mode]; ++i) {
      EXPECT_EQ(lines[0][i].address, Dma::HdmaBAddress(mode, 0x20, i));
      EXPECT_EQ(lines[0][i].value, i + 1);
    }
    EXPECT_EQ(scheduler.Clock() - before, 8 * bytes[mode]);
    // The next entry follows one unit on (modes 6 and 7 still count 2 bytes).
    EXPECT_EQ(Le16(&bus.hdma[hdmarec::kTableAddress]), 0x2001 + Dma::kDmaUnitSizes[mode]);
  }
  EXPECT_EQ(Dma::HdmaBAddress(3, 0x20, 2), 0x2121);
  EXPECT_EQ(Dma::HdmaBAddress(5, 0x20, 3), 0x2123);
}

TEST_F(HdmaFixture, VramAndWorkRamPortsAreSkippedWithoutLosingCount) {
  for (uint8_t port : {uint8_t(0x18), uint8_t(0x19), uint8_t(0x80)}) {
    SCOPED_TRACE(int(port));
    Table(0x2000, {0x82, 0x01, 0x02, 0x01, 0x03, 0x00});
    SetChannel(0, 0x00, port, 0x7E2000, 0);
    bus.WriteIo8(0x420C, 0x00);
    bus.WriteIo8(0x420C, 0x01);
    bus.dma.StartHdmaFrame();
    const MasterClock before = scheduler.Clock();
    auto lines = Lines(4);
    for (auto& l : lines) EXPECT_TRUE(l.empty());
    EXPECT_EQ(scheduler.Clock(), before);
    EXPECT_EQ(Le32(&bus.hdma[hdmarec::kDataAddress]), 0x7E2004u);  // the last entry's start, never advanced
    EXPECT_EQ(bus.hdma[hdmarec::kActive], 0);
  }
}

TEST_F(HdmaFixture, EnableWritesStopAndResumeChannels) {
  Table(0x2000, {0x85, 1, 2, 3, 4, 5, 0x00});
  SetChannel(2, 0x00, 0x21, 0x7E2000, 0);
  bus.WriteIo8(0x420C, 0x04);
  bus.dma.StartHdmaFrame();
  EXPECT_EQ(Lines(1)[0].size(), 1u);
  bus.WriteIo8(0x420C, 0x00);  // off: stops at once
  EXPECT_TRUE(Lines(1)[0].empty());
  EXPECT_EQ(bus.ReadIo8(0x432A), 0);
  bus.WriteIo8(0x420C, 0x04);  // on again: goes on from its record
  EXPECT_EQ(bus.ReadIo8(0x432A), 4);
  EXPECT_EQ(Lines(1)[0], (std::vector<Write>{{0x2121, 2}}));
  // Rewriting the same enable does not revive a channel its table ended.
  Lines(4);
  EXPECT_EQ(bus.hdma[2 * hdmarec::kSize + hdmarec::kActive], 0);
  bus.WriteIo8(0x420C, 0x04);
  EXPECT_EQ(bus.hdma[2 * hdmarec::kSize + hdmarec::kActive], 0);
  // The next frame re-arms it from A1T.
  bus.dma.StartHdmaFrame();
  EXPECT_EQ(Lines(1)[0], (std::vector<Write>{{0x2121, 1}}));
}

TEST_F(HdmaFixture, TablesRunningOffABankWrapAndDataCrossesBanks) {
  // Table at the very end of bank $7E: the next entry is read at $7E:0000.
  Table(0xFFFE, {0x01});
  Table(0xFFFF, {0xFF});  // pointer low byte; the high byte wraps to $7E:0000
  Table(0x0000, {0xFF});
  Table(0x0001, {0x00});  // end
  Table(0x0002, {0x92});
  SetChannel(0, 0x44, 0x10, 0x7EFFFE, 0);  // indirect, mode 4
  bus.WriteIo8(0x4307, 0x7F);
  bus.workRam[0x1FFFF] = 0x90;  // $7F:FFFF, then $80:0000.. (work RAM's first bytes)
  bus.WriteIo8(0x420C, 0x01);
  bus.dma.StartHdmaFrame();
  auto lines = Lines(3);
  EXPECT_EQ(lines[0], (std::vector<Write>{{0x2110, 0x90}, {0x2111, 0xFF}, {0x2112, 0x00}, {0x2113, 0x92}}));
  EXPECT_EQ(Le32(&bus.hdma[hdmarec::kDataAddress]), 0x800003u);
  EXPECT_TRUE(lines[1].empty());
  EXPECT_EQ(bus.hdma[hdmarec::kActive], 0);

  // Data running off the top of the address space wraps to bank $00.
  SetChannel(1, 0x44, 0x10, 0x7E3000, 0);
  Table(0x3000, {0x01, 0xFE, 0xFF, 0x00});
  bus.WriteIo8(0x4317, 0xFF);
  bus.WriteIo8(0x420C, 0x02);
  bus.dma.StartHdmaFrame();
  Lines(1);
  EXPECT_EQ(Le32(&bus.hdma[hdmarec::kSize + hdmarec::kDataAddress]), 0x000002u);

  // A table on an unmapped page reads line byte 0 and ends.
  SetChannel(2, 0x00, 0x10, 0x702000, 0);
  bus.WriteIo8(0x420C, 0x04);
  bus.dma.StartHdmaFrame();
  Lines(1);
  EXPECT_EQ(bus.hdma[2 * hdmarec::kSize + hdmarec::kActive], 0);
}

TEST_F(HdmaFixture, HostileRecordsStayInBounds) {
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x7F)}) {
    bus.hdma.fill(fill);
    bus.registers.fill(fill);
    for (int i = 0; i < 300; ++i) bus.dma.RunHdmaLine();
    bus.dma.StartHdmaFrame();
    for (int i = 0; i < 300; ++i) bus.dma.RunHdmaLine();
    for (int r = 0; r < 16; ++r) bus.ReadIo8(0x4300 + r);
  }
  SUCCEED();
}

}  // namespace
