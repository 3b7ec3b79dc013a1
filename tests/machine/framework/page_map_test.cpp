/*
 * Checks MemoryManager, which stacks the mappings of eight owner slots over 64 pages of 1 KB, each
 * with separate read and write entries. On each page, the first slot in the order 0, 1 … 6, 7 that
 * maps the page decides reads and writes. Connect hands slots out from either end. ReadLower and
 * WriteLower go through the next mapping slot below a given one. Releasing or disconnecting a slot
 * uncovers whatever lies beneath, or the 0xFF default.
 */
#include "machine/framework/page_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace machine {
namespace {

struct Owner {
  int tag;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};
// Ignores the address and returns the owner's tag, so a read shows which owner answered.
uint32_t TagRead(void* owner, uint32_t address) { return uint32_t(static_cast<Owner*>(owner)->tag); }
void LogWrite(void* owner, uint32_t address, uint32_t data) {
  static_cast<Owner*>(owner)->writes.push_back({address, data});
}

struct MapFixture : ::testing::Test {
  void SetUp() override {
    // Gives the manager 0x10000 bytes and two caller-owned 64-entry tables, which makes each page
    // 1 KB.
    ASSERT_TRUE(mm.Init(0x10000, read_pages, write_pages));
    // Each byte holds its page number, so 0x8410 reads 0x21.
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i >> 10);  // page number
  }
  PageEntry read_pages[64];
  PageEntry write_pages[64];
  MemoryManager mm;
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
  Owner a{0xA0, {}}, b{0xB0, {}}, c{0xC0, {}};
};

TEST_F(MapFixture, FreshMapsReadFFAndIgnoreWrites) {
  for (uint32_t addr : {0x0000u, 0x8123u, 0xFFFFu}) {
    EXPECT_EQ(mm.Read8(addr), 0xFFu);
    mm.Write8(addr, 0);
    EXPECT_EQ(mm.Read8(addr), 0xFFu);
  }
}

TEST_F(MapFixture, ConnectGivesSlotsByPriority) {
  // false takes the highest free slot counting down from 7, and true the lowest counting up from
  // 0. Once all eight are taken, or for a null owner, Connect gives -1.
  EXPECT_EQ(mm.Connect(&a, false), 7);
  EXPECT_EQ(mm.Connect(&b, true), 0);
  EXPECT_EQ(mm.Connect(&c, false), 6);
  for (int i = 0; i < 5; ++i) mm.Connect(&c, true);  // slots 1-5
  EXPECT_EQ(mm.Connect(&c, true), -1);
  EXPECT_EQ(mm.Connect(&c, false), -1);
  EXPECT_EQ(mm.Connect(nullptr, true), -1);
}

TEST_F(MapFixture, HigherSlotWinsWhateverTheOrderOfMapping) {
  int sa = mm.Connect(&a, false);  // 7
  int sb = mm.Connect(&b, true);   // 0
  mm.AllocRead(sa, 0, 0x10000, ram.data());
  mm.AllocWrite(sa, 0, 0x10000, ram.data());
  // The Func mappings take no argument; the handler receives the owner given at Connect, here &b.
  mm.AllocReadFunc(sb, 0x8000, 0x400, &TagRead);
  mm.AllocWriteFunc(sb, 0x8000, 0x400, &LogWrite);
  EXPECT_EQ(mm.Read8(0x8010), 0xB0u);
  EXPECT_EQ(mm.Read8(0x8410), 0x21u);  // the next page is still RAM
  mm.Write8(0x8010, 0x55);
  ASSERT_EQ(b.writes.size(), 1u);
  EXPECT_EQ(b.writes[0], (std::pair<uint32_t, uint32_t>{0x8010, 0x55}));
  // Only slot 0's handler saw the write; RAM keeps its page number 0x20.
  EXPECT_EQ(ram[0x8010], 0x20);

  // A's later re-mapping stays hidden while B maps the page.
  mm.AllocRead(sa, 0x8000, 0x400, ram.data() + 0x8000);
  EXPECT_EQ(mm.Read8(0x8010), 0xB0u);
  // Reads through the owner below B.
  EXPECT_EQ(mm.ReadLower(sb, 0x8010), 0x20u);
  mm.WriteLower(sb, 0x8011, 0x77);
  EXPECT_EQ(ram[0x8011], 0x77);

  // The read side falls back to slot 7's mapping, including its later re-map; the write side stays
  // with B until released separately.
  mm.ReleaseRead(sb, 0x8000, 0x400);
  EXPECT_EQ(mm.Read8(0x8010), 0x20u);
  mm.ReleaseWrite(sb, 0x8000, 0x400);
  mm.Write8(0x8010, 0x66);
  EXPECT_EQ(ram[0x8010], 0x66);
}

TEST_F(MapFixture, RangesCoverWholePages) {
  int s = mm.Connect(&a, true);
  struct Case {
    uint32_t start, length;
    int first_page, pages;
  } cases[] = {{0x8000, 0x400, 32, 1}, {0x8000, 0x401, 32, 2}, {0x83FF, 2, 32, 2},
               {0xFC00, 0x1000, 63, 1}, {0x8000, 0, 32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    mm.AllocReadFunc(s, c.start, c.length, &TagRead);
    for (int p = 0; p < 64; ++p) {
      bool in = p >= c.first_page && p < c.first_page + c.pages;
      EXPECT_EQ(mm.Read8(uint32_t(p) << 10), in ? 0xA0u : 0xFFu) << p;
    }
    // Clears the slot's whole range before the next case.
    mm.ReleaseRead(s, 0, 0x10000);
  }
}

TEST_F(MapFixture, MiddleSlotsStackAndUnstack) {
  int s7 = mm.Connect(&a, false);
  int s6 = mm.Connect(&b, false);
  int s0 = mm.Connect(&c, true);
  mm.AllocRead(s7, 0, 0x10000, ram.data());
  mm.AllocReadFunc(s0, 0x4000, 0x400, &TagRead);
  // Slot 6 maps the page after slot 0 and still lies beneath it.
  mm.AllocReadFunc(s6, 0x4000, 0x400, &TagRead);
  EXPECT_EQ(mm.Read8(0x4000), 0xC0u);
  EXPECT_EQ(mm.ReadLower(s0, 0x4000), 0xB0u);
  // Below slot 6 is slot 7's RAM, page 0x4000 >> 10 = 0x10.
  EXPECT_EQ(mm.ReadLower(s6, 0x4000), 0x10u);
  // Disconnecting slot 0 uncovers slot 6's handler.
  EXPECT_TRUE(mm.Disconnect(s0));
  EXPECT_EQ(mm.Read8(0x4000), 0xB0u);
  mm.ReleaseRead(s6, 0, 0x10000);
  EXPECT_EQ(mm.Read8(0x4000), 0x10u);
}

TEST_F(MapFixture, ReleasingOntoAnEmptyBottomSlotShowsTheDefaults) {
  int s7 = mm.Connect(&a, false);
  int s0 = mm.Connect(&b, true);
  mm.AllocRead(s7, 0, 0x2000, ram.data());   // slot 7 maps only 0x0000-0x1FFF
  mm.AllocReadFunc(s0, 0x8000, 0x400, &TagRead);
  mm.AllocWriteFunc(s0, 0x8000, 0x400, &LogWrite);
  mm.ReleaseRead(s0, 0x8000, 0x400);
  mm.ReleaseWrite(s0, 0x8000, 0x400);
  // Slot 7 has no mapping at 0x8000, so reads give 0xFF and the write reaches no one.
  EXPECT_EQ(mm.Read8(0x8000), 0xFFu);
  mm.Write8(0x8000, 1);
  EXPECT_TRUE(b.writes.empty());
  // Nothing lies below the bottom slot, and an empty lower slot reads 0xFF.
  EXPECT_EQ(mm.ReadLower(s7, 0x0000), 0xFFu);
  // Goes nowhere, since nothing lies below slot 7.
  mm.WriteLower(s7, 0x0000, 1);
  EXPECT_EQ(mm.ReadLower(s0, 0x9000), 0xFFu);
  // Below slot 0 is slot 7, whose page 1 holds ram[0x400] = 1.
  EXPECT_EQ(mm.ReadLower(s0, 0x0400), 0x01u);
  // An invalid slot reads the default.
  EXPECT_EQ(mm.ReadLower(-1, 0x0400), 0xFFu);
  // Slot 7 keeps its pages when released or detached.
  mm.ReleaseRead(s7, 0, 0x10000);
  EXPECT_EQ(mm.Read8(0x0400), 0x01u);
  mm.Disconnect(s7);
  EXPECT_EQ(mm.Read8(0x0400), 0x01u);
}

}  // namespace
}  // namespace machine
