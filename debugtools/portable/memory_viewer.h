// The 64 KB a chosen CPU would see in a chosen bank set-up, mapped on a page
// table of its own so a debug window can read memory without touching the
// machine's page maps.
#pragma once

#include <cstdint>

#include "machine/framework/page_bus.h"

namespace debugtools {

// The memories the viewer shows, lent by the machine: the main memory's ROM
// area (laid out as BOOT fills it), main RAM and fast text RAM, and the disk
// sub-system's ROM and RAM. A null or short area reads 0xFF where it is
// missing.
struct ViewedMemory {
  const uint8_t* rom = nullptr;
  uint32_t rom_size = 0;
  uint8_t* ram = nullptr;
  uint32_t ram_size = 0;
  uint8_t* text_ram = nullptr;
  uint32_t text_ram_size = 0;
  const uint8_t* sub_rom = nullptr;
  uint32_t sub_rom_size = 0;
  uint8_t* sub_ram = nullptr;
  uint32_t sub_ram_size = 0;
};

class MemoryViewer {
 public:
  // Kinds: the view of the disk sub-system's CPU, or what the main CPU reads
  // in 0x0000-0x5FFF (the ROM area's ROM 0, its ROM 1, or RAM for any other).
  static constexpr int kSubSystem = -1;
  static constexpr int kRom0 = 2;
  static constexpr int kRom1 = 3;
  // Variants for 0x6000-0x7FFF: ROM 0's last 8 KB, ROM 1's, or one of the
  // four extension ROM banks (7-10); RAM for any other.
  static constexpr int kVariantRom0 = 2;
  static constexpr int kVariantRom1 = 3;
  static constexpr int kVariantExtRom = 7;

  // ROM area offsets.
  static constexpr uint32_t kRom1Offset = 0x10000;
  static constexpr uint32_t kExtRomOffset = 0x8000;
  static constexpr uint32_t kExtRomBank = 0x2000;

  bool Init(const ViewedMemory& memory);
  // The two middle arguments are not used.
  void SelectBank(int kind, int variant, int, int, bool fast_text);

  machine::PageBus& Bus() { return bus_; }
  // True when the view belongs to the sub-system's CPU.
  bool SubSystemView() const { return kind_ == kSubSystem; }
  int Kind() const { return kind_; }
  int Variant() const { return variant_; }
  bool FastText() const { return fast_text_; }

 private:
  // Consecutive 1 KB pieces of [offset, offset + size) of an area; ROM is
  // read-only here.
  void MapRange(uint32_t start, uint32_t size, const uint8_t* rom, uint8_t* ram, uint32_t area_size,
                uint32_t offset);

  ViewedMemory memory_;
  machine::PageBus bus_;
  int kind_ = 0;
  int variant_ = 0;
  bool fast_text_ = false;
};

}  // namespace debugtools
