// The console's memories, register state and page tables: the hub every unit links to.
#pragma once

#include <array>
#include <cstdint>

#include "console/core/bus_timing.h"
#include "console/core/cartridge.h"
#include "console/core/dma.h"
#include "console/core/page_tables.h"
#include "console/core/registers.h"
#include "console/core/state_chunk.h"
#include "console/core/types.h"
#include "console/core/units.h"

namespace console {

class Mapper;

class Bus {
 public:
  static constexpr int kWorkRamSize = 131072;
  static constexpr int kVramSize = 65536;
  static constexpr int kOamSize = 544;
  static constexpr int kCgramSize = 512;
  static constexpr int kSoundRamSize = 65536;
  static constexpr int kDspRegisterSize = 128;
  static constexpr int kSoundPortCount = 8;

  Bus();
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // The links the bus calls out through (not owned).
  void SetPpu(PictureUnit* ppu) { ppu_ = ppu; }
  void SetScheduler(BusTiming* timing) { timing_ = timing; }
  void SetMapper(Mapper* mapper) { mapper_ = mapper; }
  PictureUnit* Ppu() const { return ppu_; }
  BusTiming* Timing() const { return timing_; }

  void Reset();
  void BuildPageTables();
  void UpdateRomSpeed();

  int SaveState(StateChunk* chunks);
  void LoadState(const StateChunk* chunks, int count);

  // Accesses to pages that are not host memory (I/O, battery windows, unmapped).
  uint8_t ReadIo8(uint32_t address);
  uint16_t ReadIo16(uint32_t address);
  uint32_t ReadIo24(uint32_t address);
  void WriteIo8(uint32_t address, uint8_t value);
  void WriteIo16(uint32_t address, uint16_t value);

  // Registers on the I/O pages ($2000-$5FFF of banks $00-$3F and $80-$BF).
  uint8_t ReadRegister(uint16_t address);
  void WriteRegister(uint16_t address, uint8_t value);

  std::array<PadWord, 4> pads{};
  std::array<uint8_t, reg::kSize> registers{};     // layout in registers.h
  std::array<uint8_t, latch::kSize> latches{};
  Cartridge cartridge;
  GuardedBlock workRam{kWorkRamSize};
  std::array<uint8_t, kCgramSize> cgram{};
  std::array<uint8_t, kVramSize> vram{};
  std::array<uint8_t, kOamSize> oam{};
  std::array<uint8_t, kSoundRamSize> soundRam{};
  std::array<uint8_t, kDspRegisterSize> dspRegisters{};
  std::array<uint8_t, Dma::kChannels * hdmarec::kSize> hdma{};
  std::array<uint8_t, kSoundPortCount> soundPorts{};  // 0-3 sound-to-CPU, 4-7 CPU-to-sound

  PageTables pages;
  Dma dma{*this};

 private:
  // The register units of io.cpp.
  uint8_t ReadVram(bool high);
  void WriteVram(bool high, uint8_t value);
  uint8_t ReadSerialPad(int port);
  void WriteNmitimen(uint8_t value);

  uint8_t ReadSramWindow(uint32_t address, uint32_t mask);
  void WriteSramWindow(uint32_t address, uint32_t mask, uint8_t value);

  PictureUnit* ppu_ = nullptr;
  BusTiming* timing_ = nullptr;
  Mapper* mapper_ = nullptr;
};

// The bus entry points the processor calls for every page that is not host memory.
struct IoCallbacks {
  uint8_t (*read8)(Bus&, uint32_t);
  uint16_t (*read16)(Bus&, uint32_t);
  uint32_t (*read24)(Bus&, uint32_t);
  void (*write8)(Bus&, uint32_t, uint8_t);
  void (*write16)(Bus&, uint32_t, uint16_t);
};
extern const IoCallbacks kIoCallbacks;

}  // namespace console
