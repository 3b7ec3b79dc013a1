// A bus whose whole 24-bit space is one flat block of host memory, as the
// per-opcode vectors and the benchmark assume.
#pragma once

#include <memory>

#include "console/core/bus.h"
#include "console/core/page_tables.h"

namespace cputest {

struct FlatBus {
  static constexpr size_t kSize = size_t(1) << 24;

  explicit FlatBus(int cost8 = 6) : memory(kSize) {
    bus = std::make_unique<console::Bus>();
    Map(cost8);
  }
  void Map(int cost8) {
    console::PageTables& pages = bus->pages;
    for (int p = 0; p < console::PageTables::kPages; ++p) {
      pages.MapMemory(p, memory.data() + size_t(p) * 8192, true, cost8);
      pages.cost16[p] = uint8_t(2 * cost8);
      pages.cost24[p] = uint8_t(3 * cost8);
    }
  }
  uint8_t& operator[](uint32_t address) { return memory[address & 0xFFFFFF]; }

  console::GuardedBlock memory;
  std::unique_ptr<console::Bus> bus;
};

}  // namespace cputest
