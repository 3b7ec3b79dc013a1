// Bank selection of the memory viewer.
#include "debugtools/portable/memory_viewer.h"

namespace debugtools {

// The record is copied before the first SelectBank so that mapping reads from it; kind 0 and
// variant 0 match no ROM constant, so all of 0x0000-0x7FFF starts as main RAM.
bool MemoryViewer::Init(const ViewedMemory& memory) {
  if (!bus_.Init(64, nullptr)) return false;
  memory_ = memory;
  SelectBank(0, 0, 0, 0, false);
  return true;
}

void MemoryViewer::MapRange(uint32_t start, uint32_t size, const uint8_t* rom, uint8_t* ram,
                            uint32_t area_size, uint32_t offset) {
  // A range is mapped only when all of [offset, offset + size) lies inside the area; testing
  // offset first keeps area_size - offset from wrapping. ROM 1's lower view, for example, needs
  // rom_size of at least 0x10000 + 0x6000. Otherwise the whole range gets null pages.
  const uint8_t* read = rom ? rom : ram;
  bool fits = read && offset <= area_size && size <= area_size - offset;
  bus_.MapRead(start, size, fits ? read + offset : nullptr);
  // Writes are mapped only for RAM; the ROM calls pass a null ram, so ROM ranges get null write
  // pages.
  bus_.MapWrite(start, size, fits && ram ? ram + offset : nullptr);
}

void MemoryViewer::SelectBank(int kind, int variant, int, int, bool fast_text) {
  kind_ = kind;
  variant_ = variant;
  fast_text_ = fast_text;
  const ViewedMemory& m = memory_;
  auto rom = [&](uint32_t start, uint32_t size, uint32_t offset) {
    MapRange(start, size, m.rom, nullptr, m.rom_size, offset);
  };
  auto ram = [&](uint32_t start, uint32_t size, uint32_t offset) {
    MapRange(start, size, nullptr, m.ram, m.ram_size, offset);
  };

  if (kind == kSubSystem) {
    // Both 8 KB ranges take offset 0, so the same start of the sub-system ROM appears at 0x0000
    // and again at 0x2000.
    MapRange(0x0000, 0x2000, m.sub_rom, nullptr, m.sub_rom_size, 0);
    MapRange(0x2000, 0x2000, m.sub_rom, nullptr, m.sub_rom_size, 0);
    MapRange(0x4000, 0x4000, nullptr, m.sub_ram, m.sub_ram_size, 0);
  } else {
    if (kind == kRom0)
      rom(0x0000, 0x6000, 0);
    else if (kind == kRom1)
      rom(0x0000, 0x6000, kRom1Offset);
    else
      ram(0x0000, 0x6000, 0);

    // An extension bank is chosen by its distance from 7: variant 9 maps ROM-area offset 0x8000 +
    // 2 * 0x2000 = 0xC000.
    if (variant == kVariantRom0)
      rom(0x6000, 0x2000, 0x6000);
    else if (variant == kVariantRom1)
      rom(0x6000, 0x2000, kRom1Offset + 0x6000);
    else if (variant >= kVariantExtRom && variant < kVariantExtRom + 4)
      rom(0x6000, 0x2000, kExtRomOffset + uint32_t(variant - kVariantExtRom) * kExtRomBank);
    else
      ram(0x6000, 0x2000, 0x6000);
  }
  // The upper half shows the main CPU's RAM for every kind.
  ram(0x8000, 0x7000, 0x8000);
  // Fast text puts text RAM from its own offset 0 over the top 4 KB; otherwise main RAM shows
  // there at its matching offset.
  if (fast_text)
    MapRange(0xF000, 0x1000, nullptr, m.text_ram, m.text_ram_size, 0);
  else
    ram(0xF000, 0x1000, 0xF000);
}

}  // namespace debugtools
