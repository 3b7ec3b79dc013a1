/*
 * Builds the page tables for two cartridge layouts, each filling 8 KB pages that are numbered
 * bank*8 + page. Both layouts first map ROM, taking offsets modulo the ROM length so that a small
 * ROM mirrors, and then call MapSramBanks last so that battery RAM overrides pages 0-3 of banks
 * $70-$77. An empty ROM leaves the tables untouched. Each constructor registers its mapper with
 * the bus.
 */
#include "console/core/bus.h"
#include "console/core/mapper.h"

namespace console {
namespace {

constexpr int kRomCost = 8;

// For example, bank $80, page 3 is page 1027.
int Page(int bank, int pageInBank) { return bank * 8 + pageInBank; }

// Battery RAM of banks $70-$77, $0000-$7FFF, shared by both layouts.
void MapSramBanks(Bus& bus, size_t size) {
  PageTables& t = bus.pages;
  for (int j = 0; j < 8; ++j) {
    for (int k = 0; k < 4; ++k) {
      int p = Page(0x70 + j, k);
      if (size == 0) {
        t.MapKind(p, PageUnmapped, PageUnmapped, kRomCost);
      } else if (size < 8192) {
        t.MapKind(p, PageSramWindow32K, PageSramWindow32K, kRomCost);
      } else {
        // Offsets wrap modulo the RAM size; with 16 KB, bank $70 page 2 mirrors page 0.
        size_t offset = (size_t(j) * 32768 + size_t(k) * 8192) % size;
        t.MapMemory(p, bus.cartridge.Sram() + offset, true, kRomCost);
      }
    }
  }
}

}  // namespace

LoRomMapper::LoRomMapper(Bus& bus) : bus_(bus), ram_(8192, 0x60) { bus_.SetMapper(this); }

void LoRomMapper::BuildMap() {
  const size_t rom = size_t(bus_.cartridge.RomLength());
  if (rom == 0) return;
  PageTables& t = bus_.pages;
  const uint8_t* data = bus_.cartridge.Rom();

  for (int half = 0; half < 2; ++half) {
    for (int b = 0; b < 0x40; ++b) {
      int bank = half * 0x80 + b;
      // Each low bank shows one 32 KB ROM block in pages 4-7.
      size_t block = size_t(b) * 32768 % rom;
      for (int k = 4; k < 8; ++k)
        t.MapMemory(Page(bank, k), data + block + (k - 4) * 8192, false, kRomCost);
    }
  }

  // Every rebuild refills the RAM with 0x60, so its earlier contents are lost.
  ram_.Allocate(8192, 0x60);
  for (int half = 0; half < 2; ++half)
    for (int b = 0; b < 0x40; ++b) t.MapMemory(Page(half * 0x80 + b, 3), ram_.data(), true, kRomCost);

  for (int half = 0; half < 2; ++half) {
    int first = half ? 0xC0 : 0x40;
    int last = half ? 0xFF : 0x7D;
    for (int bank = first; bank <= last; ++bank) {
      size_t i = size_t(bank - first);
      size_t low = i * 32768 % rom;
      // The upper half of each bank shows the block 64 banks further on.
      size_t high = (64 + i) * 32768 % rom;
      for (int k = 0; k < 4; ++k) t.MapMemory(Page(bank, k), data + low + k * 8192, false, kRomCost);
      for (int k = 4; k < 8; ++k)
        t.MapMemory(Page(bank, k), data + high + (k - 4) * 8192, false, kRomCost);
    }
  }

  MapSramBanks(bus_, bus_.cartridge.SramBytes());
}

HiRomMapper::HiRomMapper(Bus& bus) : bus_(bus) { bus_.SetMapper(this); }

void HiRomMapper::BuildMap() {
  const size_t rom = size_t(bus_.cartridge.RomLength());
  if (rom == 0) return;
  PageTables& t = bus_.pages;
  const uint8_t* data = bus_.cartridge.Rom();
  auto mapBank = [&](int bank, size_t romBank, int fromPage) {
    size_t base = romBank * 65536 % rom;
    for (int k = fromPage; k < 8; ++k)
      t.MapMemory(Page(bank, k), data + base + size_t(k) * 8192, false, kRomCost);
  };

  for (int half = 0; half < 2; ++half)
    for (int b = 0; b < 0x40; ++b) mapBank(half * 0x80 + b, size_t(b), 4);
  for (int bank = 0x40; bank <= 0x7D; ++bank)
    mapBank(bank, size_t(bank - 0x40), bank >= 0x70 && bank <= 0x77 ? 4 : 0);
  for (int bank = 0xC0; bank <= 0xFF; ++bank) mapBank(bank, size_t(bank - 0xC0), 0);

  const size_t size = bus_.cartridge.SramBytes();
  for (int half = 0; half < 2; ++half) {
    for (int j = 0; j < 16; ++j) {
      int p = Page(half * 0x80 + 0x30 + j, 3);
      if (size == 0)
        t.MapKind(p, PageUnmapped, PageUnmapped, kRomCost);
      else if (size < 8192)
        t.MapKind(p, PageSramWindow8K, PageSramWindow8K, kRomCost);
      else
        t.MapMemory(p, bus_.cartridge.Sram() + size_t(j) * 8192 % size, true, kRomCost);
    }
  }
  MapSramBanks(bus_, size);
}

}  // namespace console
