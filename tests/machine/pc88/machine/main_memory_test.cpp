// Main memory through its ports and the main CPU's page arrays: the memory
// map over port combinations, the text window, the planes and the ALU, the
// wait entries, the state record, and BOOT files that are cut or unmarked.
#include "machine/pc88/main_memory.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/error_state.h"
#include "machine/framework/port_bus.h"
#include "pc88_test_util.h"

namespace machine {
namespace {

using pc88test::SyntheticBoot;

// Answers IN 0x31 (switch byte) and IN 0x6E (clock) as the system ports do.
class SwitchStub : public ChipDevice {
 public:
  // Builds with ChipDevice(0) and keeps no state but the two bytes below, which each test may
  // change before a reset.
  SwitchStub() : ChipDevice(0) {}
  const DeviceDesc* GetDesc() const override { return &kDesc; }
  uint8_t port31 = 0x79;  // bit 6: the fast text RAM is fitted
  uint8_t port6e = 0x7F;  // bit 7 clear: 8 MHz

 private:
  // Gives port31 for port 0x31 and port6e for every other port; the bench connects it to 0x31 and
  // 0x6E only, so the clock byte answers 0x6E alone.
  static uint32_t In(ChipDevice* d, uint32_t port) {
    auto* s = static_cast<SwitchStub*>(d);
    return port == 0x31 ? s->port31 : s->port6e;
  }
  static constexpr PortInHandler kIn[] = {&In};
  static constexpr DeviceDesc kDesc = {kIn, nullptr};
};

// Gives back whatever status the test stores; the wait cases use 0x10 for a running display and 0
// for a stopped one.
class CrtStub : public CrtStatus {
 public:
  uint32_t GetStatus() override { return status; }
  uint32_t status = 0;
};

// Wires the memory to a port bus with the switch stub, installs a BOOT resource and maps 0x10000
// bytes through 64 read pages, 64 write pages and 64 wait entries, so each entry covers 0x400
// bytes. When Init fails, ok stays false and config and reset are skipped, which is why every test
// asserts ok first.
struct MemoryBench {
  explicit MemoryBench(const std::vector<uint8_t>& boot = SyntheticBoot(), int banks = 4) {
    bus.Init(PortBus::kMainPorts, &registry);
    // The all-zero entry ends the connector list.
    static constexpr Connector kSwitch[] = {{0x31, kConnectIn, 0}, {0x6E, kConnectIn, 0}, {0, 0, 0}};
    bus.Connect(&switches, kSwitch);
    bus.Connect(&mem, MainMemory::kConnectors);
    mm.Init(0x10000, read_pages, write_pages);
    resources.Add("BOOT", boot);
    // The scope lives to the end of the constructor, so the BOOT resource is there while mem.Init
    // reads it.
    machine::ScopedResourceSource scope(resources);
    ok = mem.Init(&mm, &bus, &crtc, waits);
    if (!ok) return;
    ConfigRecord c;
    c.ERAMSize = banks;
    c.Flags = kFlagMemoryWait;
    // The bank count given here takes effect only at a reset, as ExtendedRamFromTheConfiguration
    // shows, hence the Reset that follows.
    mem.ApplyConfig(c);
    Reset();
  }
  // The machine's reset: OUT 0x108, then the memory ports it writes.
  void Reset() {
    bus.Out(0x108, 0);
    for (uint32_t p : {0x31u, 0x34u, 0x35u, 0x70u, 0x99u, 0xE2u, 0xE3u}) bus.Out(p, 0);
    // Bit 4 of port 0x32 stays clear, so the fast text RAM sits at 0xF000; the map test turns it
    // off with 0x90.
    bus.Out(0x32, 0x80);
    // Puts main RAM back at 0xC000 in place of a plane, as the "plane 2 then RAM" case shows.
    bus.Out(0x5F, 0);
    bus.Out(0xF1, 1);
  }
  // Goes through the page arrays, the way the CPU sees memory, not through the memory's own query.
  uint8_t Read(uint32_t a) { return uint8_t(mm.Read8(a)); }
  void Write(uint32_t a, uint8_t v) { mm.Write8(a, v); }

  DeviceRegistry registry;
  PortBus bus;
  MemoryManager mm;
  PageEntry read_pages[64];
  PageEntry write_pages[64];
  uint32_t waits[64] = {};
  SwitchStub switches;
  CrtStub crtc;
  MainMemory mem;
  pc88test::PackedResources resources;
  bool ok = false;
};

// Plane, extension ROM and bank codes are bases to which the index is added, as in kPlane + 1 or
// kBank + 3.
constexpr int kRam = MainMemory::kQueryRam, kText = MainMemory::kQueryTextRam, kRom0 = MainMemory::kQueryRom0,
              kRom1 = MainMemory::kQueryRom1, kExt = MainMemory::kQueryExtRom,
              kPlane = MainMemory::kQueryPlane, kAlu = MainMemory::kQueryAlu, kBank = MainMemory::kQueryBank;

TEST(MainMemory, MapOverPortCombinations) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint8_t>> outs;
    int r0000, r6000, w0000, rc000, wc000, rf000;
  };
  // Bit 2 of 0x31 picks ROM 1, and bit 1 gives RAM over 0x0000-0x7FFF whatever bit 2 is. The
  // extension ROM needs 0x71 bit 0 clear and shows only over ROM 0. In 0xE2, bit 0 banks reads and
  // bit 4 banks writes, and 0xE3 names the bank. Banks 4 and 255, with four fitted, leave the
  // plain map.
  const Case cases[] = {
      {"after reset", {}, kRom0, kRom0, kRam, kRam, kRam, kText},
      {"ROM 1", {{0x31, 0x04}}, kRom1, kRom1, kRam, kRam, kRam, kText},
      {"RAM", {{0x31, 0x02}}, kRam, kRam, kRam, kRam, kRam, kText},
      {"RAM, bit 2 too", {{0x31, 0x06}}, kRam, kRam, kRam, kRam, kRam, kText},
      {"extension ROM 2", {{0x32, 0x82}, {0x71, 0x00}}, kRom0, kExt + 2, kRam, kRam, kRam, kText},
      {"extension ROM only over ROM 0", {{0x71, 0x00}, {0x31, 0x04}}, kRom1, kRom1, kRam, kRam, kRam, kText},
      {"bank 1 read", {{0xE2, 0x01}, {0xE3, 1}}, kBank + 1, kBank + 1, kRam, kRam, kRam, kText},
      {"bank 3 write", {{0xE2, 0x10}, {0xE3, 3}}, kRom0, kRom0, kBank + 3, kRam, kRam, kText},
      {"bank past the fitted ones", {{0xE2, 0x11}, {0xE3, 4}}, kRom0, kRom0, kRam, kRam, kRam, kText},
      {"bank 255", {{0xE2, 0x11}, {0xE3, 0xFF}}, kRom0, kRom0, kRam, kRam, kRam, kText},
      {"plane 1", {{0x5D, 0}}, kRom0, kRom0, kRam, kPlane + 1, kPlane + 1, kPlane + 1},
      {"plane 2 then RAM", {{0x5E, 0}, {0x5F, 0}}, kRom0, kRom0, kRam, kRam, kRam, kText},
      {"ALU", {{0x32, 0xC0}, {0x35, 0x80}}, kRom0, kRom0, kRam, kAlu, kAlu, kAlu},
      {"planes shut out by port 0x32 bit 6", {{0x32, 0xC0}, {0x5C, 0}}, kRom0, kRom0, kRam, kRam, kRam, kText},
      {"ALU left", {{0x32, 0xC0}, {0x35, 0x80}, {0x35, 0x00}}, kRom0, kRom0, kRam, kRam, kRam, kText},
      {"fast text RAM off", {{0x32, 0x90}}, kRom0, kRom0, kRam, kRam, kRam, kRam},
  };
  // A fresh bench for each case, so no port write carries over from the case before.
  for (const Case& c : cases) {
    MemoryBench b;
    ASSERT_TRUE(b.ok);
    for (auto [port, value] : c.outs) b.bus.Out(port, value);
    EXPECT_EQ(b.mem.QueryRead(0x0000), c.r0000) << c.what;
    // Both ends of 0x0000-0x5FFF are checked, so the whole region must follow the same source;
    // 0x9000 below stays RAM in every case.
    EXPECT_EQ(b.mem.QueryRead(0x5FFF), c.r0000) << c.what;
    EXPECT_EQ(b.mem.QueryRead(0x6000), c.r6000) << c.what;
    EXPECT_EQ(b.mem.QueryWrite(0x7FFF), c.w0000) << c.what;
    EXPECT_EQ(b.mem.QueryRead(0xC000), c.rc000) << c.what;
    EXPECT_EQ(b.mem.QueryWrite(0xEFFF), c.wc000) << c.what;
    EXPECT_EQ(b.mem.QueryRead(0xF000), c.rf000) << c.what;
    EXPECT_EQ(b.mem.QueryRead(0x9000), kRam) << c.what;
  }
}

// The memory viewer's answer comes from the memory's own ports, also where
// another device's pages lie over it.
TEST(MainMemory, QueryAnswersFromItsOwnPortsUnderAnotherDevicesPages) {
  MemoryBench b;
  ASSERT_TRUE(b.ok);
  int dummy = 0;
  uint8_t cover[0x400] = {};
  // A second connection whose pages cover one 0x400-byte page in each region, so the page arrays
  // no longer point at the memory there.
  int slot = b.mm.Connect(&dummy, true);
  ASSERT_GE(slot, 0);
  for (uint32_t a : {0x0000u, 0x6000u, 0x8000u, 0xC000u, 0xF000u}) {
    b.mm.AllocRead(slot, a, sizeof(cover), cover);
    b.mm.AllocWrite(slot, a, sizeof(cover), cover);
  }
  struct Step {
    std::pair<uint32_t, uint8_t> out;
    int r0000, w0000, r6000, r8000, rc000, wc000, rf000, wf000;
  };
  // Unlike the map test, the steps build on one another. E2 0x11 with the bank port still 0 from
  // reset banks both reads and writes through bank 0. The 0xC0 write to 0x32 then shuts out the
  // plane that 0x5E chose.
  const Step steps[] = {
      {{0x31, 0x00}, kRom0, kRam, kRom0, kRam, kRam, kRam, kText, kText},
      {{0x71, 0x00}, kRom0, kRam, kExt, kRam, kRam, kRam, kText, kText},
      {{0x70, 0xFF}, kRom0, kRam, kExt, kRam, kRam, kRam, kText, kText},  // the wrapping window
      {{0xE2, 0x11}, kBank, kBank, kBank, kRam, kRam, kRam, kText, kText},
      {{0x5E, 0x00}, kBank, kBank, kBank, kRam, kPlane + 2, kPlane + 2, kPlane + 2, kPlane + 2},
      {{0x32, 0xC0}, kBank, kBank, kBank, kRam, kRam, kRam, kText, kText},
      {{0x35, 0x80}, kBank, kBank, kBank, kRam, kAlu, kAlu, kAlu, kAlu},
  };
  for (const Step& s : steps) {
    b.bus.Out(s.out.first, s.out.second);
    // Labels each failure with the port just written, since the state at that point comes from
    // every earlier step.
    SCOPED_TRACE(::testing::Message() << "after OUT 0x" << std::hex << s.out.first);
    EXPECT_EQ(b.mem.QueryRead(0x0000), s.r0000);
    EXPECT_EQ(b.mem.QueryWrite(0x0000), s.w0000);
    EXPECT_EQ(b.mem.QueryRead(0x6000), s.r6000);
    EXPECT_EQ(b.mem.QueryRead(0x8000), s.r8000);
    EXPECT_EQ(b.mem.QueryWrite(0x8000), kRam);
    EXPECT_EQ(b.mem.QueryRead(0xC000), s.rc000);
    EXPECT_EQ(b.mem.QueryWrite(0xC000), s.wc000);
    EXPECT_EQ(b.mem.QueryRead(0xF000), s.rf000);
    EXPECT_EQ(b.mem.QueryWrite(0xF000), s.wf000);
  }
}

TEST(MainMemory, BytesBehindTheMap) {
  MemoryBench b;
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.Read(0x0000), pc88test::kTagRom0);
  // Byte 5 is the mark that BootFiles clears to make an unmarked file.
  EXPECT_EQ(b.Read(0x0005), 0xE5);
  b.Write(0x0000, 0x99);  // writes under ROM land in RAM
  EXPECT_EQ(b.Read(0x0000), pc88test::kTagRom0);
  // Bit 1 of 0x31 maps RAM, so the byte written under ROM shows.
  b.bus.Out(0x31, 0x02);
  EXPECT_EQ(b.Read(0x0000), 0x99);
  b.bus.Out(0x31, 0x04);
  EXPECT_EQ(b.Read(0x7FFF), pc88test::kTagRom1);

  // Port 0x71 keeps only bit 0; bit 0 clear shows the bank port 0x32 picks.
  b.bus.Out(0x31, 0);
  b.bus.Out(0x32, 0x83);
  b.bus.Out(0x71, 0x00);
  // Bits other than bit 0 read back as 1, so 0x00 and 0x54 both give 0xFE.
  EXPECT_EQ(b.bus.In(0x71), 0xFE);
  // The low bits of 0x32, 3 here, pick extension ROM 3, and only 0x6000-0x7FFF changes; 0x5FFF is
  // still ROM 0.
  EXPECT_EQ(b.Read(0x6000), pc88test::kTagExtRom + 3);
  EXPECT_EQ(b.Read(0x5FFF), pc88test::kTagRom0);
  b.bus.Out(0x71, 0x54);
  EXPECT_EQ(b.bus.In(0x71), 0xFE);
  b.bus.Out(0x71, 0x01);
  EXPECT_EQ(b.bus.In(0x71), 0xFF);
  EXPECT_EQ(b.Read(0x6000), pc88test::kTagRom0);

  // Extended RAM: written through bank 2, read back through it only.
  b.bus.Out(0xE3, 2);
  b.bus.Out(0xE2, 0x10);
  b.Write(0x1234, 0x42);
  // Bit 4 alone banks writes only, so reads still see ROM 0 until bit 0 is set.
  EXPECT_EQ(b.Read(0x1234), pc88test::kTagRom0);
  b.bus.Out(0xE2, 0x01);
  EXPECT_EQ(b.Read(0x1234), 0x42);
  // With 0x01 written, IN 0xE2 gives its complement 0xFE, while IN 0xE3 gives the bank number
  // unchanged.
  EXPECT_EQ(b.bus.In(0xE2), 0xFE);
  EXPECT_EQ(b.bus.In(0xE3), 2);
  b.bus.Out(0xE3, 1);
  // Bank 1 was never written, so the same address reads 0 there.
  EXPECT_EQ(b.Read(0x1234), 0x00);

  // The fast text RAM and the RAM under it are separate.
  b.bus.Out(0xE2, 0);
  // The plain map is back and port 0x32 holds 0x80 from reset, so this write lands in the fast
  // text RAM at offset 0x300.
  b.Write(0xF300, 0x4E);
  b.bus.Out(0x32, 0x90);
  EXPECT_NE(b.Read(0xF300), 0x4E);
  b.bus.Out(0x32, 0x80);
  EXPECT_EQ(b.Read(0xF300), 0x4E);
  EXPECT_EQ(b.mem.TextRam()[0x300], 0x4E);
}

TEST(MainMemory, TextWindow) {
  MemoryBench b;
  ASSERT_TRUE(b.ok);
  uint8_t* ram = b.mem.MainRam();
  // Each byte depends on its address, so a read from the window shows which RAM address it came
  // from.
  for (uint32_t a = 0; a < 0x10000; ++a) ram[a] = uint8_t(a ^ (a >> 8));
  b.bus.Out(0x70, 0x12);
  EXPECT_EQ(b.Read(0x8000), ram[0x1200]);
  EXPECT_EQ(b.bus.In(0x70), 0x12);
  // Each OUT 0x78 adds 1 to port 0x70, moving the window on by 0x100 bytes. From 0x12, 0x8000 maps
  // to 0x1300, so 0x83FF maps to 0x16FF.
  b.bus.Out(0x78, 0);
  EXPECT_EQ(b.Read(0x83FF), ram[0x16FF]);
  // Past 0xFC00 the window wraps to the start of RAM.
  b.bus.Out(0x70, 0xFD);
  // The window starts at 0xFD00, so 0x8300 maps to 0xFD00 + 0x300 = 0x10000, which wraps to
  // 0x0000, and 0x8200 maps to 0xFF00.
  EXPECT_EQ(b.Read(0x8300), ram[0x0000]);
  EXPECT_EQ(b.Read(0x8200), ram[0xFF00]);
  b.Write(0x8301, 0xAB);
  EXPECT_EQ(ram[0x0001], 0xAB);
  b.bus.Out(0x78, 0);
  b.bus.Out(0x78, 0);
  b.bus.Out(0x78, 0);
  // Three steps from 0xFD go through 0xFE and 0xFF to 0x00.
  EXPECT_EQ(b.bus.In(0x70), 0x00);
  EXPECT_EQ(b.Read(0x8000), ram[0x0000]);
  // Outside the ROM modes 0x8000 is plain RAM.
  b.bus.Out(0x70, 0x40);
  b.bus.Out(0x31, 0x02);
  EXPECT_EQ(b.Read(0x8010), ram[0x8010]);
}

TEST(MainMemory, PlanesAndTheirSelection) {
  MemoryBench b;
  ASSERT_TRUE(b.ok);
  const uint8_t kSelect[] = {0x5C, 0x5D, 0x5E, 0x5F};
  // Planes 0 to 2 each clear one low bit, and 0x5F, main RAM, clears all three.
  const uint8_t kReadBack[] = {0xF9, 0xFA, 0xFC, 0xF8};
  for (int i = 0; i < 4; ++i) {
    b.bus.Out(kSelect[i], 0);
    EXPECT_EQ(b.bus.In(0x5C), kReadBack[i]);
    b.Write(0xC000 + 81, uint8_t(0x11 * (i + 1)));
  }
  // Planes 0, 1 and 2 fill the low, middle and high bytes of one word. The 0x44 written with 0x5F
  // went to main RAM instead.
  EXPECT_EQ(b.mem.Gvram()[81], 0x332211u);
  // There is one flag for every 16 bytes, so offset 81 sets flag 5 and flag 0 stays clear.
  EXPECT_EQ(b.mem.GvramChanged()[81 >> 4], 1);
  EXPECT_EQ(b.mem.GvramChanged()[0], 0);
  b.bus.Out(0x5D, 0);
  EXPECT_EQ(b.Read(0xC000 + 81), 0x22);
  EXPECT_EQ(b.Read(0x0000 + 81), pc88test::kTagRom0);
  b.bus.Out(0x5F, 0);
  EXPECT_EQ(b.Read(0xC000 + 81), 0x44);
}

TEST(MainMemory, Alu) {
  MemoryBench b;
  ASSERT_TRUE(b.ok);
  uint32_t* gv = b.mem.Gvram();
  gv[10] = 0xF000F0;  // planes 0xF0 / 0x00 / 0xF0
  b.bus.Out(0x32, 0xC0);
  b.bus.Out(0x35, 0x85);  // compare colour 5 (planes 0 and 2), write mode 0
  // A bit reads 1 where plane 0 and plane 2 are set and plane 1 is clear: 0xF0 & ~0x00 & 0xF0 =
  // 0xF0.
  EXPECT_EQ(b.Read(0xC00A), 0xF0);

  // 0x34: planes 0 and 1 keep, plane 2 reset: only plane 2 loses the bits.
  gv[11] = 0xFFFFFF;
  b.bus.Out(0x34, 0x33);
  b.Write(0xC00B, 0x0F);
  EXPECT_EQ(gv[11], 0xF0FFFFu);
  // Set, invert, reset per plane: plane 0 set, plane 1 invert, plane 2 reset.
  gv[12] = 0x0F0F0F;
  b.bus.Out(0x34, 0x21);
  b.Write(0xC00C, 0x3C);
  // The write byte is 0x3C. Plane 0 becomes 0x0F | 0x3C = 0x3F, plane 1 becomes 0x0F ^ 0x3C =
  // 0x33, and plane 2 becomes 0x0F & ~0x3C = 0x03.
  EXPECT_EQ(gv[12], 0x03333Fu);
  EXPECT_EQ(b.mem.GvramChanged()[0], 1);

  // Mode 1 writes the latch back; modes 2 and 3 cross planes 0 and 1.
  gv[20] = 0x123456;
  // With colour 5 still set: 0x56 & ~0x34 & 0x12 = 0x02. The read also keeps the whole word in the
  // latch.
  EXPECT_EQ(b.Read(0xC000 + 20), 0x02);  // latches 0x123456
  b.bus.Out(0x35, 0x90);
  b.Write(0xC000 + 30, 0xFF);
  // Mode 1 ignores the byte written and stores the latched word.
  EXPECT_EQ(gv[30], 0x123456u);
  b.bus.Out(0x35, 0xA0);
  gv[31] = 0xAABBCC;
  b.Write(0xC000 + 31, 0);
  // Mode 2 copies the latched plane 1 byte, 0x34, into plane 0. Mode 3 then copies the latched
  // plane 0 byte, 0x56, into plane 1.
  EXPECT_EQ(gv[31], 0xAABB34u);
  b.bus.Out(0x35, 0xB0);
  b.Write(0xC000 + 31, 0);
  EXPECT_EQ(gv[31], 0xAA5634u);
}

TEST(MainMemory, WaitEntries) {
  struct Case {
    const char* what;
    uint8_t port6e, port31;
    uint32_t crt_status;
    uint8_t retrace;
    bool gvram;
    uint32_t low, mid, high;
  };
  const Case cases[] = {
      {"4 MHz, display running", 0xFF, 0x39, 0x10, 0, false, 2, 2, 2},
      {"4 MHz, retrace", 0xFF, 0x39, 0x10, 1, false, 1, 1, 1},
      {"4 MHz, GVRAM, display stopped", 0xFF, 0x39, 0x00, 0, true, 30, 30, 30},
      {"4 MHz, text RAM, GVRAM", 0xFF, 0x79, 0x10, 0, true, 0, 2, 2},
      {"8 MHz", 0x7F, 0x39, 0x10, 0, false, 1, 1, 2},
      {"8 MHz, GVRAM", 0x7F, 0x39, 0x10, 0, true, 72, 72, 72},
      {"8 MHz, GVRAM, retrace", 0x7F, 0x39, 0x10, 1, true, 1, 7, 7},
      {"8 MHz, text RAM, GVRAM", 0x7F, 0x79, 0x10, 0, true, 1, 5, 5},
  };
  for (const Case& c : cases) {
    MemoryBench b;
    ASSERT_TRUE(b.ok);
    b.switches.port6e = c.port6e;
    b.switches.port31 = c.port31;
    b.Reset();
    b.crtc.status = c.crt_status;
    // Port 0x10B gets the case's retrace byte before the wait entries are read.
    b.bus.Out(0x10B, c.retrace);
    if (c.gvram) b.bus.Out(0x5C, 0);
    // Entries 0-47 cover 0x0000-0xBFFF, 48-59 cover 0xC000-0xEFFF and 60-63 cover 0xF000-0xFFFF,
    // so each region's first and last entries are checked.
    EXPECT_EQ(b.waits[0], c.low) << c.what;
    EXPECT_EQ(b.waits[47], c.low) << c.what;
    EXPECT_EQ(b.waits[48], c.mid) << c.what;
    EXPECT_EQ(b.waits[59], c.mid) << c.what;
    EXPECT_EQ(b.waits[60], c.high) << c.what;
    EXPECT_EQ(b.waits[63], c.high) << c.what;
  }
  // Memory wait off: no waits at all.
  MemoryBench b;
  ASSERT_TRUE(b.ok);
  b.bus.Out(0x5C, 0);
  EXPECT_NE(b.waits[0], 0u);
  // Dropping kFlagMemoryWait clears the entries at once, with no reset needed, unlike a new bank
  // count.
  b.mem.ApplyConfig(ConfigRecord{});
  for (uint32_t w : b.waits) EXPECT_EQ(w, 0u);
}

TEST(MainMemory, PowerOnPattern) {
  MemoryBench b;
  ASSERT_TRUE(b.ok);
  const uint8_t* ram = b.mem.MainRam();
  EXPECT_EQ(ram[0x0000], 0xFF);
  EXPECT_EQ(ram[0x0040], 0x00);
  EXPECT_EQ(ram[0x007E], 0x00);
  EXPECT_EQ(ram[0x007F], 0xFF);
  EXPECT_EQ(ram[0x0100], 0x00);  // bit 8
  EXPECT_EQ(ram[0x8100], 0xFF);  // bits 8 and 15
  EXPECT_EQ(ram[0xFFFF], 0x00);
}

TEST(MainMemory, StateRecord) {
  MemoryBench b;
  ASSERT_TRUE(b.ok);
  // 118807 bytes plus 32768 for each fitted bank. Main RAM starts at offset 20, the 4096-byte fast
  // text RAM at 65556, three 16384-byte planes at 69652 and the banks at 118804, and three bytes
  // follow the banks.
  EXPECT_EQ(b.mem.GetStatusSize(), 118807u + 4 * 32768u);
  b.bus.Out(0xE2, 0x10);
  b.bus.Out(0xE3, 3);
  b.Write(0x0100, 0x77);  // bank 3
  b.bus.Out(0xE2, 0);
  b.Write(0x9000, 0x66);
  b.Write(0xF010, 0x55);  // fast text RAM
  b.bus.Out(0x5E, 0);
  b.Write(0xC123, 0x44);
  b.bus.Out(0x70, 0xFE);
  b.bus.Out(0x34, 0x21);
  b.bus.Out(0x32, 0x81);
  // Set before saving, so that after the load bank 3 serves reads at 0x0100.
  b.bus.Out(0xE2, 0x01);
  std::vector<uint8_t> rec(b.mem.GetStatusSize());
  ASSERT_TRUE(b.mem.SaveStatus(rec.data()));
  EXPECT_EQ(rec[0], 2);
  EXPECT_EQ(rec[7], 2);      // plane 2
  EXPECT_EQ(rec[8], 0xFE);
  EXPECT_EQ(rec[20 + 0x9000], 0x66);
  EXPECT_EQ(rec[65556 + 0x10], 0x55);
  EXPECT_EQ(rec[69652 + 2 * 16384 + 0x123], 0x44);
  EXPECT_EQ(rec[118804 + 3 * 32768 + 0x100], 0x77);
  EXPECT_EQ(rec[rec.size() - 1], 0);

  MemoryBench other;
  ASSERT_TRUE(other.ok);
  ASSERT_TRUE(other.mem.LoadStatus(rec.data()));
  EXPECT_EQ(other.Read(0x9000), 0x66);
  EXPECT_EQ(other.Read(0xC123), 0x44);
  EXPECT_EQ(other.Read(0x0100), 0x77);  // bank 3 for reads
  EXPECT_EQ(other.bus.In(0x70), 0xFE);
  EXPECT_EQ(other.bus.In(0x5C), 0xFC);
  // Loading marks GVRAM changed; the last of the 1024 flags is set.
  EXPECT_EQ(other.mem.GvramChanged()[1023], 1);
  std::vector<uint8_t> again(rec.size());
  other.mem.SaveStatus(again.data());
  // Saving again gives the same bytes, so the load kept every field the save wrote.
  EXPECT_EQ(rec, again);

  // Damaged records: another version is refused; wild register bytes are
  // taken as the ports take them.
  rec[0] = 1;
  EXPECT_FALSE(other.mem.LoadStatus(rec.data()));
  rec[0] = 2;
  rec[7] = 0xFF;
  rec[12] = 0xFF;
  // Out-of-range bytes in the record do not stop the load: 0xF8 is what OUT 0x5F gives, and ROM 0
  // is still mapped at 0x0000.
  ASSERT_TRUE(other.mem.LoadStatus(rec.data()));
  EXPECT_EQ(other.bus.In(0x5C), 0xF8);
  EXPECT_EQ(other.mem.QueryRead(0x0000), kRom0);
}

TEST(MainMemory, BootFiles) {
  auto boot = SyntheticBoot();
  {
    // Cleared first, so the kGeneral checked below can only come from this Init.
    ErrorState::Set(ErrorState::kNone);
    // 0x7FFF bytes is one short of the 32 KB that ROM 0 fills.
    MemoryBench b(std::vector<uint8_t>(boot.begin(), boot.begin() + 0x7FFF));
    EXPECT_FALSE(b.ok) << "ROM 0 cut short";
    EXPECT_EQ(ErrorState::Get(), ErrorState::kGeneral);
  }
  for (size_t size : {size_t(0x8000), size_t(0x8800), size_t(0xA000), size_t(0x10800), size_t(100351)}) {
    MemoryBench b(std::vector<uint8_t>(boot.begin(), boot.begin() + size));
    EXPECT_FALSE(b.ok) << "marked BOOT of " << size << " bytes";
  }
  {
    // Without the mark only ROM 0 is read; the rest reads as an empty ROM.
    auto unmarked = boot;
    unmarked[5] = 0;
    MemoryBench b(unmarked);
    ASSERT_TRUE(b.ok);
    b.bus.Out(0x31, 0x04);
    // ROM 1 and the extension ROM read 0xFF when the file is unmarked.
    EXPECT_EQ(b.Read(0x0000), 0xFF);
    b.bus.Out(0x31, 0x00);
    b.bus.Out(0x71, 0x00);
    EXPECT_EQ(b.Read(0x6000), 0xFF);
    EXPECT_EQ(b.Read(0x0000), pc88test::kTagRom0);
  }
  {
    MemoryBench b(std::vector<uint8_t>(boot.begin(), boot.begin() + 0x8000 + 5));
    EXPECT_FALSE(b.ok);
  }
  {
    // Longer than needed: the rest is not read.
    auto longer = boot;
    longer.resize(200000, 0x99);
    MemoryBench b(longer);
    EXPECT_TRUE(b.ok);
  }
}

TEST(MainMemory, ExtendedRamFromTheConfiguration) {
  // Counts are clamped to 0-256, so -5 fits none and 300 fits 256.
  for (int banks : {-5, 0, 1, 300}) {
    MemoryBench b(SyntheticBoot(), banks);
    ASSERT_TRUE(b.ok);
    int fitted = banks < 0 ? 0 : banks > 256 ? 256 : banks;
    EXPECT_EQ(b.mem.Banks(), fitted) << banks;
    EXPECT_EQ(b.mem.GetStatusSize(), 118807u + 32768u * uint32_t(fitted));
    b.bus.Out(0xE2, 0x11);
    b.bus.Out(0xE3, 0xFF);
    b.Write(0x7FFF, 0x12);
    // Bank 255 exists only when 256 are fitted; otherwise the plain map stays in place.
    EXPECT_EQ(b.mem.QueryRead(0), fitted == 256 ? kBank + 255 : kRom0) << banks;
  }
  // A new bank count takes effect at the next reset and leaves no page on
  // the banks that went.
  MemoryBench b(SyntheticBoot(), 4);
  ASSERT_TRUE(b.ok);
  b.bus.Out(0xE3, 2);
  b.bus.Out(0xE2, 0x11);
  ConfigRecord c;
  c.ERAMSize = 1;
  b.mem.ApplyConfig(c);
  // ApplyConfig only records the count; the four banks stay until the reset.
  EXPECT_EQ(b.mem.Banks(), 4);
  b.Reset();
  EXPECT_EQ(b.mem.Banks(), 1);
  b.bus.Out(0xE3, 2);
  b.bus.Out(0xE2, 0x11);
  // Bank 2 is past the one bank now fitted, so both reads and writes fall back to the plain map.
  EXPECT_EQ(b.mem.QueryRead(0), kRom0);
  b.Write(0x0000, 1);
  EXPECT_EQ(b.mem.QueryWrite(0), kRam);
}

}  // namespace
}  // namespace machine
