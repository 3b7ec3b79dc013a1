// A processor on a flat 16 MB memory (every page cost 8 unless a test changes
// it) with a cartridge that only supplies the interrupt and reset vectors.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "console/core/bus.h"
#include "console/core/types.h"
#include "console/cpu/cpu65816.h"
#include "flat_bus.h"

namespace cputest {

struct VectorSet {
  uint16_t nativeNmi = 0x9000, nativeIrq = 0x9100, emulationNmi = 0x9200,
           emulationIrq = 0x9300, reset = 0x8000;
};

// A 64 KB LoROM image whose header carries a valid checksum pair and `v`.
inline std::vector<uint8_t> ImageWithVectors(const VectorSet& v) {
  std::vector<uint8_t> image(0x10000, 0);
  image[0x7FDC] = 0xFF;  // complement 0xFFFF, checksum 0x0000
  image[0x7FDD] = 0xFF;
  console::PutLe16(&image[0x7FEA], v.nativeNmi);
  console::PutLe16(&image[0x7FEE], v.nativeIrq);
  console::PutLe16(&image[0x7FFA], v.emulationNmi);
  console::PutLe16(&image[0x7FFC], v.reset);
  console::PutLe16(&image[0x7FFE], v.emulationIrq);
  return image;
}

class CpuFixture : public ::testing::Test {
 protected:
  using Registers = console::Cpu65816::Registers;

  // One flat memory per test program: allocating 16 MB per test is slow under
  // the sanitizers. Each test starts from zeroed memory and cost 8 everywhere.
  static FlatBus& Shared() {
    static FlatBus* shared = new FlatBus(8);
    return *shared;
  }
  CpuFixture() : flat(Reused()), cpu(*flat.bus) {
    auto image = ImageWithVectors(vectors);
    flat.bus->cartridge.Load(image.data(), image.size(), nullptr, 0);
  }
  static FlatBus& Reused() {
    FlatBus& f = Shared();
    std::memset(f.memory.data(), 0, FlatBus::kSize);
    f.bus->latches.fill(0);
    f.Map(8);
    return f;
  }

  void Poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) flat[address++] = b;
  }
  uint8_t Peek(uint32_t address) { return flat[address]; }
  uint16_t Peek16(uint32_t address) { return uint16_t(flat[address] | flat[address + 1] << 8); }

  // Native mode at PB:PC with the given P; other registers as given.
  void Native(uint32_t pbpc, uint8_t p, Registers r = {}) {
    r.e = false;
    r.p = p;
    r.pb = uint8_t(pbpc >> 16);
    r.pc = uint16_t(pbpc);
    cpu.SetRegisters(r);
  }
  void Emulation(uint32_t pbpc, uint8_t p = 0x34, Registers r = {}) {
    r.e = true;
    r.p = p;
    r.pb = uint8_t(pbpc >> 16);
    r.pc = uint16_t(pbpc);
    cpu.SetRegisters(r);
  }
  Registers R() const { return cpu.GetRegisters(); }
  void SetPageCost(int page, int c8) {
    console::PageTables& t = flat.bus->pages;
    t.cost8[page] = uint8_t(c8);
    t.cost16[page] = uint8_t(2 * c8);
    t.cost24[page] = uint8_t(3 * c8);
  }

  VectorSet vectors;
  FlatBus& flat;
  console::Cpu65816 cpu;
};

}  // namespace cputest
