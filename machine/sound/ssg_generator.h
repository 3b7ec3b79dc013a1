// The three-channel square-wave part of the YM2608: three tone generators,
// one noise generator, one envelope generator with 16 shapes. Renders four
// sub-samples per frame and adds the same mono value to both channels.
#pragma once

#include <cstdint>

namespace machine {

class SsgGenerator {
 public:
  SsgGenerator();

  void Reset();
  void SetClock(uint32_t clock, uint32_t rate);
  void SetReg(uint32_t reg, uint32_t value);
  uint32_t GetReg(uint32_t reg) const { return reg < 16 ? regs_[reg] : 0; }
  // 0.5 dB steps (0 = 0 dB), at most +10 dB.
  void SetVolume(int volume);
  // Bits 0-2 mute channels A-C.
  void SetChannelMask(uint32_t mask);
  void Mix(int32_t* frames, int count);

  // The 32 levels of the present volume setting.
  const int32_t* VolumeTable() const { return volume_table_; }
  // Noise bits of the shared table (2048 words; 1024 used), for checksums.
  static const uint32_t* NoiseTable();

 private:
  void UpdateLevel(int channel);
  void UpdateToneStep(int channel);
  void UpdateEnvelopeStep();

  uint8_t regs_[16] = {};
  uint32_t tone_base_ = 0;
  uint32_t envelope_base_ = 0;
  uint32_t noise_base_ = 0;
  uint32_t tone_step_[3] = {};
  uint32_t tone_counter_[3] = {};
  uint32_t noise_step_ = 0;
  uint32_t noise_counter_ = 0;
  uint32_t envelope_step_ = 0;
  uint32_t envelope_counter_ = 0;
  const int32_t* shape_;  // 64 levels of the current shape
  int32_t level_[3] = {};
  uint32_t mask_ = 0;     // muted channels

  int32_t volume_table_[32] = {};
  int32_t shapes_[16][64] = {};
};

}  // namespace machine
