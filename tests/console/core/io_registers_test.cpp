// The CPU-side registers, written and read back as a program would.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "console/core/registers.h"
#include "console/system/scheduler.h"
#include "core_fixtures.h"

using namespace console;
using coretest::CartBus;
using coretest::SpyPicture;

namespace {

// W writes the byte value to the address through WriteIo8 and R reads the address and compares.
// The others read storage straight: Reg16 and Latch32 take a little-endian 16- or 32-bit value at
// an offset into the register or latch image, and Vram, Oam, Cgram and Port compare one byte of
// that block at an index.
enum OpKind { W, R, Reg16, Latch32, Vram, Oam, Cgram, Port };
// One step of a case; how `where` and `value` are read depends on `kind`.
struct Op {
  OpKind kind;
  uint32_t where;   // address, offset or index
  uint32_t value;   // written, or expected
};
// The ops run in their listed order on one bus. Many checks rely on the steps before them, such as
// a flip-flop's phase or an address that stepped on.
struct Case {
  const char* name;
  std::vector<Op> ops;
};

// Memory preset for the VRAM read cases: VRAM byte i holds i & 0xFF ^ i >> 8.
uint8_t VramFill(uint32_t i) { return uint8_t((i & 0xFF) ^ (i >> 8)); }

// Worked examples from the table: the multiply case gives 0xFF × 0xFF = 0xFE01, read low then
// high. The divide case gives 0x01F4 = 500, and 500 / 7 is 71 rem 3. Dividing by zero yields
// quotient 0xFFFF with the dividend left as remainder. HTIME 0x12C = 300 gives 300 × 1364 / 342 =
// 1196 clocks. The later 0xFF write to $4208 keeps the value at 0x12C, since only bit 0 of the
// high byte counts.
std::vector<Case> Cases() {
  return {
      {"scroll registers shift the first byte low",
       {{W, 0x210D, 0x34}, {W, 0x210D, 0x12}, {Reg16, reg::kBg1Hofs, 0x1234},
        {W, 0x2114, 0x01}, {W, 0x2114, 0x02}, {Reg16, reg::kBg1Hofs + 14, 0x0201}}},
      {"mode-7 matrix product of M7A and the high byte of M7B",
       {{W, 0x211B, 0x00}, {W, 0x211B, 0x10}, {W, 0x211C, 0x55}, {W, 0x211C, 0xFE},
        {R, 0x2134, 0x00}, {R, 0x2135, 0xE0}, {R, 0x2136, 0xFF}, {Reg16, reg::kM7b, 0xFE55}}},
      {"VRAM write and prefetch without remapping, step after the high byte",
       {{W, 0x2115, 0x80}, {W, 0x2116, 0x00}, {W, 0x2117, 0x01},
        {R, 0x2139, VramFill(0x200)}, {R, 0x213A, VramFill(0x201)}, {Reg16, reg::kVramAddress, 0x101},
        {R, 0x2139, VramFill(0x200)}, {R, 0x213A, VramFill(0x201)}, {Reg16, reg::kVramAddress, 0x102},
        {R, 0x2139, VramFill(0x202)}, {W, 0x2118, 0xAB}, {Vram, 0x204, 0xAB}, {W, 0x2119, 0xCD},
        {Vram, 0x205, 0xCD}, {Reg16, reg::kVramAddress, 0x103}}},
      {"VRAM step of 32 after the low byte",
       {{W, 0x2115, 0x01}, {W, 0x2116, 0x10}, {W, 0x2117, 0x00}, {R, 0x213A, VramFill(0x21)},
        {Reg16, reg::kVramAddress, 0x10}, {R, 0x2139, VramFill(0x20)}, {Reg16, reg::kVramAddress, 0x30},
        {R, 0x2139, VramFill(0x5E)}, {Reg16, reg::kVramAddress, 0x50}}},
      {"VRAM remap 1 (8 bits) writes rotated and reads one word back",
       {{W, 0x2115, 0x84}, {W, 0x2116, 0x21}, {W, 0x2117, 0x00}, {W, 0x2118, 0x11}, {W, 0x2119, 0x22},
        {Vram, 0x12, 0x11}, {Vram, 0x13, 0x22}, {Reg16, reg::kVramAddress, 0x22},
        {R, 0x2139, VramFill(0x44) /* fresh flag: not remapped */},
        {W, 0x2116, 0x22}, {R, 0x213A, VramFill(0x45)},
        // address 0x23: 2 x remap(0x22) - 2 = 0x20
        {R, 0x2139, VramFill(0x20)}, {R, 0x213A, VramFill(0x21)},
        {W, 0x2116, 0x41}, {R, 0x213A, VramFill(0x83)}, {R, 0x2139, 0x11}, {R, 0x213A, 0x22}}},
      {"VRAM remap 2 (9 bits)",
       {{W, 0x2115, 0x88}, {W, 0x2116, 0x41}, {W, 0x2117, 0x01}, {W, 0x2118, 0x5A},
        // remap(0x141) = 0x08 | 0x05
        {Vram, 0x1A, 0x5A}, {W, 0x2116, 0xC1}, {W, 0x2117, 0x03}, {W, 0x2118, 0x5B},
        // remap(0x3C1) = 0x200 | 0x08 | 0x07
        {Vram, 0x41E, 0x5B}}},
      {"VRAM remap 3 (10 bits) at the top of the address space stays in VRAM",
       {{W, 0x2115, 0x8C}, {W, 0x2116, 0xFF}, {W, 0x2117, 0xFF}, {W, 0x2118, 0x77}, {W, 0x2119, 0x88},
        {Vram, 0xFFFE, 0x77}, {Vram, 0xFFFF, 0x88}, {Reg16, reg::kVramAddress, 0x0000},
        {R, 0x2139, VramFill(0)}, {R, 0x213A, VramFill(1)},
        // address 1: 2 x remap(0) - 2 wraps to the top of VRAM
        {R, 0x2139, 0x77}, {R, 0x213A, 0x88}}},
      {"OAM write pairs and the $2138 read flip-flop",
       {{W, 0x2102, 0x05}, {W, 0x2103, 0x00}, {W, 0x2104, 0xAA}, {W, 0x2104, 0xBB}, {W, 0x2104, 0xCC},
        {Oam, 10, 0xAA}, {Oam, 11, 0xBB}, {Oam, 12, 0xCC}, {W, 0x2102, 0x05},
        {R, 0x2138, 0xAA}, {R, 0x2138, 0xBB}, {Reg16, reg::kOamadd, 6}, {R, 0x2138, 0xCC},
        {R, 0x2103, 0x00}, {R, 0x2102, 0x06}}},
      {"OAM address 511: writes ignored, reads mirror the high table",
       {{W, 0x2102, 0xFF}, {W, 0x2103, 0x01}, {W, 0x2104, 0x99}, {W, 0x2104, 0x98},
        {Oam, 0x21E, 0x1E}, {R, 0x2138, 0x1E}, {R, 0x2138, 0x1F}, {Reg16, reg::kOamadd, 512 % 272}}},
      {"CGRAM write and read flip-flops, address wraps at 256",
       {{W, 0x2121, 0x10}, {W, 0x2122, 0x34}, {W, 0x2122, 0x12}, {Cgram, 0x20, 0x34}, {Cgram, 0x21, 0x12},
        {R, 0x2121, 0xFF /* mapper */}, {W, 0x2121, 0x10}, {R, 0x213B, 0x34}, {R, 0x213B, 0x12},
        {W, 0x2121, 0xFF}, {W, 0x2122, 0x01}, {W, 0x2122, 0x02}, {Cgram, 0x1FE, 0x01},
        {Cgram, 0x1FF, 0x02}, {Reg16, reg::kCgadd, 0x0000 | 0x00}}},
      {"multiply",
       {{W, 0x4202, 0xFF}, {W, 0x4203, 0xFF}, {R, 0x4216, 0x01}, {R, 0x4217, 0xFE}}},
      {"divide",
       {{W, 0x4204, 0xF4}, {W, 0x4205, 0x01}, {W, 0x4206, 7}, {R, 0x4214, 71}, {R, 0x4215, 0},
        {R, 0x4216, 3}, {R, 0x4217, 0}}},
      {"divide by zero",
       {{W, 0x4204, 0xF4}, {W, 0x4205, 0x01}, {W, 0x4206, 0}, {R, 0x4214, 0xFF}, {R, 0x4215, 0xFF},
        {R, 0x4216, 0xF4}, {R, 0x4217, 0x01}}},
      {"work-RAM port with its address registers, wrapping at 128 KB",
       {{W, 0x2181, 0xFF}, {W, 0x2182, 0xFF}, {W, 0x2183, 0x03}, {W, 0x2180, 0x42}, {W, 0x2180, 0x43},
        {R, 0x2181, 0xFF}, {R, 0x2182, 0xFF}, {R, 0x2183, 0x01}, {Latch32, latch::kWramPort, 1},
        {W, 0x2181, 0xFF}, {R, 0x2180, 0x42}, {R, 0x2180, 0x43}}},
      {"sound ports repeat every four addresses on write only",
       {{W, 0x2142, 0x11}, {Port, 6, 0x11}, {W, 0x2146, 0x22}, {Port, 6, 0x22}, {W, 0x217F, 0x33},
        {Port, 7, 0x33}, {R, 0x2146, 0xFF}}},
      {"fixed colour from COLDATA",
       {{W, 0x2132, 0x3F}, {W, 0x2132, 0x41}, {W, 0x2132, 0x9E}, {Reg16, reg::kColdata, 0x9E},
        {Latch32, latch::kFixedColour, (0x1Eu << 10) | (1u << 5) | 0x1F}}},
      {"overscan moves V-blank to 241",
       {{W, 0x2133, 0x04}, {Latch32, latch::kVblankStart, 241}, {W, 0x2133, 0x00},
        {Latch32, latch::kVblankStart, 225}}},
      {"VTIME keeps only bit 8 of its high byte on a low write",
       {{W, 0x420A, 0xFF}, {Reg16, reg::kVtime, 0xFF00}, {W, 0x4209, 0x12}, {Reg16, reg::kVtime, 0x0112}}},
      {"HTIME sets the H-IRQ clock",
       {{W, 0x4207, 0x2C}, {W, 0x4208, 0x01}, {Latch32, latch::kHIrqClock, 300u * 1364 / 342},
        {W, 0x4208, 0xFF}, {Latch32, latch::kHIrqClock, 0x12Cu * 1364 / 342}}},
      {"DMA channel registers and the HDMA addresses behind them",
       {{W, 0x4372, 0x34}, {W, 0x4373, 0x12}, {W, 0x4374, 0x7E}, {W, 0x4377, 0x7F}, {W, 0x4375, 0x78},
        {W, 0x4376, 0x56}, {W, 0x4378, 0xCD}, {W, 0x4379, 0xAB}, {W, 0x437A, 0x85},
        {R, 0x4372, 0x34}, {R, 0x4373, 0x12}, {R, 0x4374, 0x7E}, {R, 0x4375, 0x78}, {R, 0x4376, 0x56},
        {R, 0x4377, 0x7F}, {R, 0x4378, 0xCD}, {R, 0x4379, 0xAB}, {R, 0x437A, 0x00 /* inactive */},
        {R, 0x437B, 0x00}, {R, 0x4371, 0xFF}}},
      {"unclaimed addresses go to the mapper",
       {{R, 0x2100, 0xFF}, {R, 0x4100, 0xFF}, {R, 0x2000, 0xFF}, {R, 0x4213, 0x00}}},
  };
}

// Each case gets its own CartBus, so no register, latch or flip-flop state carries from one case
// to the next. No Scheduler is built here.
TEST(IoRegisters, WriteThenReadTable) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    CartBus cart;
    Bus& bus = *cart.bus;
    // Preset so a read shows which address it came from. Byte 0x201 holds 0x01 ^ 0x02 = 0x03.
    for (uint32_t i = 0; i < Bus::kVramSize; ++i) bus.vram[i] = VramFill(i);
    // OAM byte i holds the low 8 bits of i, which is why OAM 0x21E reads back as 0x1E in the
    // address-511 case.
    for (uint32_t i = 0; i < Bus::kOamSize; ++i) bus.oam[i] = uint8_t(i);
    int step = 0;
    for (const Op& op : c.ops) {
      // Numbers the ops so a failure trace names the step that went wrong.
      SCOPED_TRACE("op " + std::to_string(step++));
      switch (op.kind) {
        case W: bus.WriteIo8(op.where, uint8_t(op.value)); break;
        case R: EXPECT_EQ(bus.ReadIo8(op.where), op.value) << std::hex << op.where; break;
        case Reg16: EXPECT_EQ(Le16(&bus.registers[op.where]), op.value); break;
        case Latch32: EXPECT_EQ(Le32(&bus.latches[op.where]), op.value); break;
        case Vram: EXPECT_EQ(bus.vram[op.where], op.value); break;
        case Oam: EXPECT_EQ(bus.oam[op.where], op.value); break;
        case Cgram: EXPECT_EQ(bus.cgram[op.where], op.value); break;
        case Port: EXPECT_EQ(bus.soundPorts[op.where], op.value); break;
      }
    }
  }
}

// Every write in $2100–$21FF reaches the spy, including the sound and work-RAM port addresses. The
// $4200 write does not. The spy also receives the byte index of each VRAM and OAM store.
TEST(IoRegisters, PictureUnitSeesEveryBusBWriteFirstAndTheMemoryHooks) {
  CartBus cart;
  Bus& bus = *cart.bus;
  SpyPicture spy;
  bus.SetPpu(&spy);
  bus.WriteIo8(0x2100, 0x0F);
  bus.WriteIo8(0x2142, 0x01);
  bus.WriteIo8(0x2180, 0x02);
  bus.WriteIo8(0x21FF, 0x03);
  bus.WriteIo8(0x4200, 0x00);  // not a picture register
  std::vector<SpyPicture::Write> expected = {{0x2100, 0x0F}, {0x2142, 0x01}, {0x2180, 0x02}, {0x21FF, 0x03}};
  EXPECT_EQ(spy.writes, expected);

  bus.WriteIo8(0x2115, 0x80);
  bus.WriteIo8(0x2116, 0x00);
  bus.WriteIo8(0x2117, 0x10);
  bus.WriteIo8(0x2118, 0x01);
  bus.WriteIo8(0x2119, 0x02);
  // Word address 0x1000 becomes byte index 0x2000. $2118 stores the low byte and $2119 the high
  // byte at 0x2001.
  EXPECT_EQ(spy.vramIndices, (std::vector<uint32_t>{0x2000, 0x2001}));
  bus.WriteIo8(0x2102, 0x03);
  bus.WriteIo8(0x2104, 0x01);
  bus.WriteIo8(0x2104, 0x02);
  // OAM word address 3 is byte index 6, and the two data writes land on 6 and 7.
  EXPECT_EQ(spy.oamIndices, (std::vector<uint32_t>{6, 7}));
}

TEST(IoRegisters, SerialPadsRepeatEvery32Reads) {
  CartBus cart;
  Bus& bus = *cart.bus;
  // Port 1 sets bits for B, Start, Right, A and R, which are positions 0, 3, 7, 8 and 11 of the
  // serial order in the arrays below.
  bus.pads[0] = kPadB | kPadStart | kPadRight | kPadA | kPadR;
  bus.pads[1] = kPadY | kPadX | kPadLeft;
  // Auto-read on: the serial ports read 1.
  bus.WriteIo8(0x4200, kNmitimenAutoRead);
  // While auto-read is enabled both serial ports give 1, whatever the pads hold.
  EXPECT_EQ(bus.ReadIo8(0x4016), 1);
  EXPECT_EQ(bus.ReadIo8(0x4017), 1);
  bus.WriteIo8(0x4200, 0);
  // The strobe falling edge restarts both ports.
  bus.WriteIo8(0x4016, 1);
  // The 1-then-0 pair is the falling edge that puts both ports back at the B bit.
  bus.WriteIo8(0x4016, 0);
  // B Y SELECT START UP DOWN LEFT RIGHT A X L R, four zeros, then 16 zeros.
  const int port1[16] = {1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
  const int port2[16] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  // Three rounds with no new strobe show that the 32-read cycle repeats on its own.
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < 32; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(bus.ReadIo8(0x4016), n < 16 ? port1[n] : 0);
      EXPECT_EQ(bus.ReadIo8(0x4017), n < 16 ? port2[n] : 0);
    }
  }
  // A strobe without a falling edge keeps counting.
  bus.WriteIo8(0x4016, 0);
  // After 96 reads, three full cycles, the position is back at bit 0, so B (1) then Y (0) come
  // out.
  EXPECT_EQ(bus.ReadIo8(0x4016), 1);
  EXPECT_EQ(bus.ReadIo8(0x4016), 0);
}

TEST(IoRegisters, AutoReadRegistersPresentEachPad) {
  CartBus cart;
  Bus& bus = *cart.bus;
  // Eight reads from $4218: each pad gives a low byte, then a high byte. Pad 1 (A|B) gives 0x80
  // and 0x80. Pad 4 (R|Start|Left) gives 0x10, then 0x10|0x02 = 0x12.
  bus.pads = {kPadA | kPadB, kPadX | kPadUp, kPadL | kPadSelect, kPadR | kPadStart | kPadLeft};
  const uint8_t expected[8] = {0x80, 0x80, 0x40, 0x08, 0x20, 0x20, 0x10, 0x12};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bus.ReadIo8(0x4218 + i), expected[i]) << i;
}

TEST(IoRegisters, StatusRegisters4210To4212) {
  CartBus cart;
  Bus& bus = *cart.bus;
  Scheduler scheduler(nullptr, nullptr, nullptr, bus, nullptr);
  uint8_t* lat = bus.latches.data();

  lat[latch::kNmiFlag] = 0x80;
  EXPECT_EQ(bus.ReadIo8(0x4210), 0x80);
  // The first read returns the flag and clears it, so the second read sees 0.
  EXPECT_EQ(bus.ReadIo8(0x4210), 0x00);
  lat[latch::kNmiFlag] = 0x80;
  bus.WriteIo8(0x4210, 0x00);  // a write clears it as well
  EXPECT_EQ(bus.ReadIo8(0x4210), 0x00);

  // $4211: the timer IRQ source, then acknowledged; it also clears the NMI flag.
  lat[latch::kNmiFlag] = 0x80;
  scheduler.SetInterruptSource(Scheduler::kSourceTimer, true);
  lat[latch::kHblank] = 1;
  // The first read shows bit 7 for the timer source on top of 0x40. The second shows only 0x40, so
  // the read acknowledged bit 7.
  EXPECT_EQ(bus.ReadIo8(0x4211), 0xC0);
  EXPECT_EQ(bus.ReadIo8(0x4211), 0x40);
  EXPECT_EQ(bus.ReadIo8(0x4210), 0x00);

  struct Status {
    int line, vblank, hblank, expected;
  };
  const Status table[] = {{224, 0, 0, 0x00}, {225, 1, 0, 0x81}, {227, 1, 1, 0xC1},
                          {228, 1, 0, 0x80}, {100, 0, 1, 0x40}};
  for (const Status& s : table) {
    PutLe16(&bus.registers[reg::kCurrentLine], uint16_t(s.line));
    lat[latch::kVblank] = uint8_t(s.vblank);
    lat[latch::kHblank] = uint8_t(s.hblank);
    EXPECT_EQ(bus.ReadIo8(0x4212), s.expected) << s.line;
  }
  // With overscan V-blank starts at 241, so bit 0 now covers 241–243 and clears at 244.
  bus.WriteIo8(0x2133, 0x04);
  PutLe16(&bus.registers[reg::kCurrentLine], 243);
  EXPECT_EQ(bus.ReadIo8(0x4212) & 1, 1);
  PutLe16(&bus.registers[reg::kCurrentLine], 244);
  EXPECT_EQ(bus.ReadIo8(0x4212) & 1, 0);
}

TEST(IoRegisters, PortAccessesAddTheirClocks) {
  CartBus cart;
  Bus& bus = *cart.bus;
  Scheduler scheduler(nullptr, nullptr, nullptr, bus, nullptr);
  bus.ReadIo8(0x2140);
  bus.WriteIo8(0x2177, 0);
  // Two sound-port accesses, one read and one write, add 64 clocks together.
  EXPECT_EQ(scheduler.Clock(), 64);
  bus.ReadIo8(0x2144);  // not a sound port on read
  // $2144 on read is not a sound port and adds no clocks.
  EXPECT_EQ(scheduler.Clock(), 64);
  bus.ReadIo8(0x4016);
  bus.ReadIo8(0x4017);
  bus.WriteIo8(0x4016, 0);
  bus.WriteIo8(0x4017, 0);
  // The four serial-port accesses add 24 more, and the sound budget stays at twice the clock.
  EXPECT_EQ(scheduler.Clock(), 64 + 24);
  EXPECT_EQ(scheduler.SoundBudget(), 2 * (64 + 24));
}

TEST(IoRegisters, CounterLatchFromTheLinePosition) {
  CartBus cart;
  Bus& bus = *cart.bus;
  Scheduler scheduler(nullptr, nullptr, nullptr, bus, nullptr);
  PutLe16(&bus.registers[reg::kCurrentLine], 0x123);
  scheduler.AddClocks(1000);
  // The $2137 read latches the counters and itself returns 0.
  EXPECT_EQ(bus.ReadIo8(0x2137), 0);
  // 1000 × 342 / 1364 = 250 (0xFA), so the low byte is 0xFA and the high byte 0.
  const uint16_t h = uint16_t(1000 * 342 / 1364);
  EXPECT_EQ(bus.ReadIo8(0x213C), h & 0xFF);
  EXPECT_EQ(bus.ReadIo8(0x213C), h >> 8);
  EXPECT_EQ(bus.ReadIo8(0x213D), 0x23);
  EXPECT_EQ(bus.ReadIo8(0x213D), 0x01);
  // $213D alternates low and high bytes; the third read is back on the low byte.
  EXPECT_EQ(bus.ReadIo8(0x213D), 0x23);
  bus.ReadIo8(0x213F);  // back to the low byte
  EXPECT_EQ(bus.ReadIo8(0x213D), 0x23);
  bus.registers[reg::kStat77] = 0x40;
  // The stored 0x40 comes back with 0x01 set in the low bits.
  EXPECT_EQ(bus.ReadIo8(0x213E), 0x41);
}

TEST(IoRegisters, FastRomBitChangesRomCosts) {
  CartBus cart;
  Bus& bus = *cart.bus;
  // Bank $80 ROM costs 8 per byte until bit 0 of $420D is set; then it costs 6. Bank $00 keeps 8
  // either way. Writing 0xFE clears bit 0 and restores 8.
  const int page = PageTables::PageOf(0x808000);
  EXPECT_EQ(bus.pages.cost8[page], 8);
  bus.WriteIo8(0x420D, 0x01);
  EXPECT_EQ(bus.pages.cost8[page], 6);
  EXPECT_EQ(bus.pages.cost8[PageTables::PageOf(0x008000)], 8);
  bus.WriteIo8(0x420D, 0xFE);
  EXPECT_EQ(bus.pages.cost8[page], 8);
}

// Wild values a program may write, including through the mirror banks and
// through register images from a saved state: every access stays in its block.
TEST(IoRegisters, HostileValuesStayInsideTheirBlocks) {
  CartBus cart;
  Bus& bus = *cart.bus;
  Scheduler scheduler(nullptr, nullptr, nullptr, bus, nullptr);
  for (int round = 0; round < 2; ++round) {
    // Round 0 fills with 0x80 and round 1 with 0xFF, so both half-range and all-ones register
    // images are read through.
    bus.registers.fill(uint8_t(round ? 0xFF : 0x80));
    bus.latches.fill(uint8_t(round ? 0xFF : 0x80));
    // The reads go through the bank $80 mirror, which must reach the same handlers as bank $00.
    for (uint32_t a = 0x2100; a < 0x2200; ++a) bus.ReadIo8(0x800000 | a);
    for (uint32_t a = 0x4000; a < 0x4400; ++a) {
      // A read of $420B is skipped here as well, for the same reason as the writes below.
      if (a == 0x420B) continue;  // a transfer: covered by the DMA tests
      bus.ReadIo8(a);
    }
    for (uint32_t a = 0x2100; a < 0x2200; ++a) {
      // Each address is written twice so that both phases of any write flip-flop see 0xFF.
      bus.WriteIo8(a, 0xFF);
      bus.WriteIo8(a, 0xFF);
    }
    for (uint32_t a = 0x4200; a < 0x4380; ++a)
      if (a != 0x420B) bus.WriteIo8(a, 0xFF);
  }
  // The test passes if no access above leaves its block; there are no value checks.
  SUCCEED();
}

}  // namespace
