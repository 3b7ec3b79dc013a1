// The one object through which the shell drives the emulated console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/core/bus.h"
#include "console/core/host.h"
#include "console/core/mapper.h"
#include "console/system/scheduler.h"
#include "console/core/state_chunk.h"
#include "console/cpu/cpu65816.h"
#include "console/ppu/ppu.h"
#include "console/sound/apu.h"

namespace console {

class System {
 public:
  explicit System(Host& host);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // Copies the image and the saved battery RAM (null when none), then resets.
  void LoadGame(const uint8_t* image, size_t imageLength, const uint8_t* battery,
                size_t batteryLength);
  bool IsGameLoaded() const { return bus_->cartridge.IsLoaded(); }
  void Reset();
  void RunFrame();

  // A heap copy of the battery RAM (delete[] by the caller); size 0 when there is none.
  void GetSram(uint8_t*& data, size_t& size) const;

  // Fills `chunks` (room for kStateChunkCount) and returns the number written.
  int SaveState(StateChunk* chunks);
  void LoadState(const StateChunk* chunks, int count);

  Bus& GetBus() { return *bus_; }
  Cpu65816& GetCpu() { return *cpu_; }
  Apu& GetApu() { return *apu_; }
  Ppu& GetPpu() { return *ppu_; }

 private:
  // Builds the pad words from the host's one-int-per-button answer.
  void StorePads(const int* values);
  void BuildScheduler();

  // Declared so that the bus goes last: the units unlink themselves from it.
  std::unique_ptr<Bus> bus_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<Cpu65816> cpu_;
  std::unique_ptr<Apu> apu_;
  std::unique_ptr<Ppu> ppu_;
  std::unique_ptr<Mapper> mapper_;
  Host& host_;
};

}  // namespace console
