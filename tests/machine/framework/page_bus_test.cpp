// The viewer's flat page table: defaults, memory pages, handler pages with
// their argument word, and page ranges.
#include "machine/framework/page_bus.h"

#include <gtest/gtest.h>

#include <vector>

namespace machine {
namespace {

struct Log {
  uint32_t tag;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};
// Adds the address's low four bits to the tag, so a read shows that the handler received the
// address.
uint32_t TagRead(void* argument, uint32_t address) {
  return static_cast<Log*>(argument)->tag + (address & 0xF);
}
void LogWrite(void* argument, uint32_t address, uint32_t data) {
  static_cast<Log*>(argument)->writes.push_back({address, data});
}

TEST(PageBus, FreshTableReadsFFAndIgnoresWrites) {
  PageBus bus;
  // 64 pages of 1 KB cover 0x0000-0xFFFF; 0x10000 lies past the table and reads the default too.
  ASSERT_TRUE(bus.Init(64, nullptr));
  for (uint32_t addr : {0x0000u, 0x8123u, 0xFFFFu, 0x10000u}) {
    bus.Write8(addr, 0);
    EXPECT_EQ(bus.Read8(addr), 0xFFu) << std::hex << addr;
  }
}

TEST(PageBus, MemoryPagesTakeConsecutiveKilobytesAndRangesRoundUp) {
  std::vector<uint8_t> ram(0x2000);
  // Each byte holds its kilobyte number, so a read shows which page of ram is mapped.
  for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i >> 10);
  PageBus::Page table[64];
  PageBus bus;
  ASSERT_TRUE(bus.Init(64, table));
  // 0x401 bytes round up to two 1 KB pages: 0x8000 gets ram and 0x8400 gets ram + 0x400, so 0x87FF
  // reads 1 and 0x8800 stays unmapped.
  bus.MapRead(0x8000, 0x401, ram.data());  // two pages
  EXPECT_EQ(bus.Read8(0x8000), 0);
  EXPECT_EQ(bus.Read8(0x87FF), 1);
  EXPECT_EQ(bus.Read8(0x8800), 0xFF);
  // The caller's table is filled in place, with entry 0x20 = 0x8000 >> 10.
  EXPECT_EQ(table[0x20].read_memory, ram.data());

  bus.MapWrite(0x8000, 0x400, ram.data());  // exactly one page
  bus.Write8(0x8005, 0x5A);
  // Page 0x8400 has a read mapping but no write mapping, so ram[0x405] keeps 1.
  bus.Write8(0x8405, 0x5A);  // the second page is read-only
  EXPECT_EQ(ram[5], 0x5A);
  EXPECT_EQ(ram[0x405], 1);

  // A null pointer returns both pages to the 0xFF default.
  bus.MapRead(0x8000, 0x800, nullptr);  // unmapped again
  EXPECT_EQ(bus.Read8(0x8005), 0xFF);
}

TEST(PageBus, HandlerPagesGetTheirArgumentAndTheFullAddress) {
  Log log{0x40, {}};
  PageBus bus;
  ASSERT_TRUE(bus.Init(64, nullptr));
  // Each handler is called with the argument given here.
  bus.MapReadFunc(0xF000, 0x1000, &TagRead, &log);
  bus.MapWriteFunc(0xF000, 0x1000, &LogWrite, &log);
  EXPECT_EQ(bus.Read8(0xF123), 0x43u);
  bus.Write8(0xFFFF, 0x99);
  ASSERT_EQ(log.writes.size(), 1u);
  EXPECT_EQ(log.writes[0], (std::pair<uint32_t, uint32_t>{0xFFFF, 0x99}));
}

TEST(PageBus, RangesPastTheTableAreCut) {
  std::vector<uint8_t> ram(0x1000, 0x77);
  PageBus bus;
  ASSERT_TRUE(bus.Init(4, nullptr));
  // Four pages cover only 0x0000-0x0FFF, so the range is cut to page 3 (0x0C00-0x0FFF).
  bus.MapRead(0x0C00, 0x1000, ram.data());  // only page 3 exists
  EXPECT_EQ(bus.Read8(0x0FFF), 0x77);
  EXPECT_EQ(bus.Read8(0x1000), 0xFF);
}

}  // namespace
}  // namespace machine
