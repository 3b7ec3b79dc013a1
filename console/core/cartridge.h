// The game image as the processor sees it: header detection, ROM copy, battery RAM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/core/page_tables.h"

namespace console {

class Cartridge {
 public:
  static constexpr size_t kSramBytes = 524288;  // the battery-RAM buffer, always 512 KB

  enum Vector { kNativeNmi, kNativeIrq, kEmulationNmi, kEmulationIrq, kReset };

  Cartridge() = default;
  void Free();

  // Copies the image (and the saved battery RAM, when given) and decides the layout.
  void Load(const uint8_t* image, size_t length, const uint8_t* battery, size_t batteryLength);

  int RomLength() const { return romLength_; }
  // Battery RAM in 128-byte units; 0 when the cartridge has none.
  int SramUnits() const;
  size_t SramBytes() const { return size_t(SramUnits()) * 128; }

  static bool HasHiHeader(const uint8_t* image, size_t length, bool shifted);
  static bool HasLoHeader(const uint8_t* image, size_t length, bool interleaved);
  static void Deinterleave(uint8_t* destination, const uint8_t* image, size_t length);

  uint8_t* Rom() { return rom_.data(); }
  const uint8_t* Rom() const { return rom_.data(); }
  uint8_t* Sram() { return sram_.data(); }
  const uint8_t* Sram() const { return sram_.data(); }

  const char* Title() const { return title_; }
  uint16_t VectorAt(Vector v) const { return vectors_[v]; }
  bool IsHiRom() const { return hiRom_; }
  bool IsInterleaved() const { return interleaved_; }
  bool IsLoaded() const { return loaded_; }

 private:
  GuardedBlock rom_;
  GuardedBlock sram_;
  char title_[22] = {};
  uint8_t mapMode_ = 0;
  int romLength_ = 0;
  int sramCode_ = 0;
  uint16_t vectors_[5] = {};
  bool hiRom_ = false;
  bool interleaved_ = false;
  bool loaded_ = false;
};

}  // namespace console
