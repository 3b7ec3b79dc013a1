// Cartridge address layouts: each writes the cartridge's pages into the page tables.
#pragma once

#include <cstdint>

#include "console/core/page_tables.h"

namespace console {

class Bus;

class Mapper {
 public:
  virtual ~Mapper() = default;
  virtual void Reset() {}
  virtual void WriteIo(uint16_t address, uint8_t value) {}
  virtual uint8_t ReadIo(uint16_t address) = 0;
  virtual void BuildMap() = 0;
  virtual void OnScanline() {}
};

class LoRomMapper : public Mapper {
 public:
  explicit LoRomMapper(Bus& bus);
  uint8_t ReadIo(uint16_t address) override { return 0xFF; }
  void BuildMap() override;

 private:
  Bus& bus_;
  GuardedBlock ram_;  // 8 KB at $6000-$7FFF, refilled at every rebuild
};

class HiRomMapper : public Mapper {
 public:
  explicit HiRomMapper(Bus& bus);
  uint8_t ReadIo(uint16_t address) override { return 0; }
  void BuildMap() override;

 private:
  Bus& bus_;
};

}  // namespace console
