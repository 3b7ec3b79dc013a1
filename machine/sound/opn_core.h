// The YM2608's register-level core, in three layers: OpnTimers (timers A and
// B, their status hooks), OpnCore (FM chip state, operator registers,
// prescaler, FM volume, the SSG, CSM) and OpnaCore (six FM channels, LFO,
// status and interrupt mask, the ADPCM-B unit). Ym2608 completes it.
#pragma once

#include <cstdint>

#include "machine/sound/fm_operator.h"
#include "machine/sound/ssg_generator.h"

namespace machine {

// Status bits.
inline constexpr uint32_t kStatusTimerA = 0x01;
inline constexpr uint32_t kStatusTimerB = 0x02;
inline constexpr uint32_t kStatusEndOfData = 0x04;  // ADPCM reached its stop address
inline constexpr uint32_t kStatusReady = 0x08;      // ADPCM memory access done
inline constexpr uint32_t kStatusZero = 0x10;
inline constexpr uint32_t kStatusPlaying = 0x20;    // extended status only

class OpnTimers {
 public:
  virtual ~OpnTimers() = default;

  // Advances both timers; true when one of them expired.
  bool Count(int64_t microseconds);
  // Microseconds to the next expiry, rounded up; 0 when both are stopped.
  uint32_t GetNextEvent() const;

  virtual void SetStatus(uint32_t bits) = 0;
  virtual void ResetStatus(uint32_t bits) = 0;
  virtual void OnTimerA() {}

 protected:
  void ResetTimers();
  void SetTimerControl(uint32_t value);  // register 0x27
  void SetTimerAHigh(uint32_t value);    // register 0x24
  void SetTimerALow(uint32_t value);     // register 0x25
  void SetTimerB(uint32_t value);        // register 0x26

  // Register 0x27 bits.
  static constexpr uint32_t kLoadA = 0x01;
  static constexpr uint32_t kLoadB = 0x02;
  static constexpr uint32_t kEnableA = 0x04;
  static constexpr uint32_t kEnableB = 0x08;
  static constexpr uint32_t kResetA = 0x10;
  static constexpr uint32_t kResetB = 0x20;
  static constexpr uint32_t kChannel3Mode = 0xC0;
  static constexpr uint32_t kCsm = 0x80;

  uint32_t timer_control_ = 0;
  uint32_t timer_a_value_ = 0;  // 10 bits
  // Periods and counters in 1/65536 microsecond; a counter of 0 is stopped.
  int64_t period_a_ = 0;
  int64_t counter_a_ = 0;
  int64_t period_b_ = 0;
  int64_t counter_b_ = 0;
  int64_t timer_step_ = 0;  // one timer count
};

class OpnCore : public OpnTimers {
 public:
  OpnCore();

  void SetVolumeFM(int volume);  // 0.5 dB steps
  int32_t FmVolumeFactor() const { return fm_volume_; }
  SsgGenerator& ssg() { return ssg_; }

  void OnTimerA() override;

 protected:
  virtual void Intr(bool line) {}

  void ResetCore();
  void SetPrescaler(uint32_t p);
  void ForcePrescaler();
  void WriteOperator(uint32_t address, uint32_t value);

  FmChipState chip_;
  SsgGenerator ssg_;
  FmChannel* channels_ = nullptr;  // the six channels of the layer above
  uint32_t prescaler_ = 0;         // 0, 1, 2; 255 forces the next set
  uint32_t chip_clock_ = 0;        // the given clock / 2
  uint32_t rate_ = 0;              // output rate
  int32_t fm_volume_ = 16384;      // 16384 = 0 dB
  int32_t lfo_step_table_[8] = {};
};

class OpnaCore : public OpnCore {
 public:
  static constexpr uint32_t kAdpcmMemory = 0x40000;  // bytes

  OpnaCore();

  void SetStatus(uint32_t bits) override;
  void ResetStatus(uint32_t bits) override;
  // Bits 0-5 mute FM channels 1-6, bits 6-8 the SSG channels.
  void SetChannelMask(uint32_t mask);
  void SetVolumeADPCM(int volume);
  int32_t AdpcmVolumeFactor() const { return adpcm_volume_; }

 protected:
  bool InitCore();
  void SetRateCore(uint32_t clock, uint32_t rate);
  void ResetOpna();
  void WriteFm(uint32_t address, uint32_t value);
  void WriteLfo(uint32_t value);
  void MixFm(int32_t* frames, int count);
  void RenderFm(int32_t* frames, int count, int active_channels, bool lfo);

  // ADPCM-B (opna_adpcm.cpp).
  void WriteAdpcm(uint32_t reg, uint32_t value);
  uint32_t ReadAdpcmData();
  void MixAdpcm(int32_t* frames, int count);

  uint32_t status_ = 0;
  uint32_t status_mask_ = ~uint32_t(0x1C);
  uint32_t pending_status_ = 0;
  uint32_t reg29_ = 0;  // interrupt enables bits 0-4, six channels bit 7

  // Register 0x29 bits.
  static constexpr uint32_t kSixChannels = 0x80;

  FmChannel ch_[6];
  uint32_t lfo_reg_ = 0;  // register 0x22
  uint32_t lfo_position_ = 0;
  uint32_t lfo_step_ = 0;
  uint8_t pan_[6] = {3, 3, 3, 3, 3, 3};  // 2 left, 1 right
  uint8_t fnum_latch_[6] = {};
  uint32_t fnum_[6] = {};
  uint8_t special_latch_[3] = {};
  uint32_t special_fnum_[3] = {};  // 0xA8-0xAA: operators 3, 1, 2 of channel 3

  // ADPCM.
  uint8_t* adpcm_memory_ = nullptr;  // kAdpcmMemory bytes, owned by Ym2608
  uint8_t adpcm_reg_[16] = {};
  uint32_t control1_ = 0;
  uint32_t control2_ = 0;
  uint32_t start_ = 0, stop_ = 0, limit_ = 0;
  uint32_t position_ = 0;
  uint32_t delta_n_ = 256;
  int32_t step_scale_ = 0;
  int32_t adpcm_step_ = 0;
  int32_t adpcm_level_ = 0;
  int32_t adpcm_volume_ = 65536;  // 65536 = 0 dB
  int32_t adpcm_effective_ = 0;
  int32_t x_ = 0;
  int32_t d_ = 127;
  bool playing_ = false;
  int32_t counter_ = 0;
  int32_t previous_ = 0, current_ = 0, last_scaled_ = 0;
  uint8_t read_latch_ = 0;

 private:
  void AdpcmAccessDone();
  void WriteMemoryByte(uint32_t value);
  uint32_t ReadMemoryByte();
  int32_t DecodeNibble();
};

}  // namespace machine
