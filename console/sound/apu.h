// The sound unit: the sound processor's address decode, three timers, the
// boot area over the top of sound RAM, the DSP, and their state chunk.
// There is one sound unit per process: the processor's state is module-wide.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "console/core/units.h"
#include "console/sound/dsp.h"
#include "console/sound/spc700.h"

namespace console {

class Bus;

class Apu final : public SoundUnit {
 public:
  static constexpr uint32_t kStateSize = 66048;

  explicit Apu(Bus& bus);
  ~Apu() override;
  Apu(const Apu&) = delete;
  Apu& operator=(const Apu&) = delete;

  SoundClock RunInstruction() override {
    if (current_ != this) MakeCurrent();
    const SoundClock cost = Spc700Step();
    soundClock += cost;
    return cost;
  }
  void RenderAudio(AudioRequest& request) override;
  void Reset() override;
  int SaveState(StateChunk* chunks) override;
  void LoadState(const StateChunk* chunks, int count) override;

  // Data accesses of the sound processor. $F2-$FF read and $F0-$FF and
  // $FFC0-$FFFF written are decoded; everything else is plain sound RAM.
  uint8_t Read(uint16_t address) {
    if (uint16_t(address - 0xF2) < 0x0E) return ReadIo(address);
    return ram_[address];
  }
  void Write(uint16_t address, uint8_t value) {
    if ((address & 0xFFF0) == 0x00F0 || address >= 0xFFC0) {
      WriteIo(address, value);
      return;
    }
    ram_[address] = value;
  }

  // The live sound unit, which the opcode handlers reach.
  static Apu* Current() { return current_; }
  // The processor's registers and clock are module-wide; when a second unit
  // exists (tests, a replay beside the original) the one about to run swaps
  // its own copy in.
  void MakeCurrent();

  Dsp& GetDsp() { return *dsp_; }
  bool BootMapped() const { return bootMapped_; }
  uint8_t DspAddress() const { return dspAddress_; }

 private:
  uint8_t ReadIo(uint16_t address);
  void WriteIo(uint16_t address, uint8_t value);
  void WriteControl(uint8_t value);
  uint8_t ReadTimer(int i);

  static Apu* current_;
  Spc700Registers parkedRegisters_{};
  SoundClock parkedClock_ = 0;

  Bus& bus_;
  uint8_t* ram_;
  std::unique_ptr<Dsp> dsp_;
  bool bootMapped_ = true;
  std::array<uint8_t, 64> bootProgram_{};
  std::array<uint8_t, 64> hiddenRam_{};
  uint8_t dspAddress_ = 0;
  uint32_t timerPeriod_[3] = {1, 1, 1};
  uint32_t timerLastTick_[3] = {};
  bool timerEnabled_[3] = {};
  bool spareFlag_ = false;
  int cycleTableMode_ = -1;
};

}  // namespace console
