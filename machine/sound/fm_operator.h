// The FM synthesis engine: one operator (phase generator, envelope generator
// with SSG-type envelopes, log-sine output), one channel of four operators
// with its eight algorithms, feedback and LFO, and the state a chip shares
// with its channels. Integer arithmetic only; one sample per call.
#pragma once

#include <cstdint>

#include "machine/sound/fm_tables.h"

namespace machine {

// What a chip shares with its channels and operators.
struct FmChipState {
  int ratio = 0;                 // chip rate / rendering rate, rounded
  int32_t multiplier[16] = {};   // by MUL
  int amplitude_level = 0;       // current amplitude-LFO level, 0-252
  int pitch_position = 0;        // current pitch-LFO position, 0-255
  int32_t pitch_value = 0;       // pitch-LFO value of the channel being computed

  FmChipState() { SetRatio(1); }
  void SetRatio(int new_ratio);
};

class FmOperator {
 public:
  enum Phase : uint8_t { kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4, kOff = 5 };

  FmOperator();

  void SetChip(FmChipState* chip) { chip_ = chip; }
  void Reset();
  void SetFrequency(uint32_t word);
  void UpdateParameters();

  // Register fields, as the chip's register decoding delivers them.
  void SetDetuneMultiple(uint32_t value);    // 0x30: DT bits 4-6, MUL bits 0-3
  void SetTotalLevel(uint32_t tl, bool pending_only);  // 0x40
  void SetKeyScaleAttack(uint32_t value);    // 0x50: KS bits 6-7, AR bits 0-4
  void SetDecay(uint32_t value);             // 0x60: AM bit 7, DR bits 0-4
  void SetSustainRate(uint32_t value);       // 0x70
  void SetSustainRelease(uint32_t value);    // 0x80: SL bits 4-7, RR bits 0-3
  void SetSsgType(uint32_t value);           // 0x90
  void SetLfoSensitivity(uint32_t value);    // 0xB4 of the channel
  void SetMute(bool mute);

  void KeyOn();
  void KeyOff();

  int32_t ComputeOutput(int32_t modulation);
  int32_t ComputeFeedback(int shift);
  int32_t ComputeOutputLfo(int32_t modulation);
  int32_t ComputeFeedbackLfo(int shift);

  Phase phase() const { return phase_; }
  bool keyed() const { return key_on_; }
  bool am_enabled() const { return am_; }
  int level() const { return level_; }
  int32_t last_output() const { return out_[0]; }

 private:
  void ShiftPhase(Phase target);
  void TickEnvelope();
  void StepEnvelope();
  void LoadSsgPair();
  void ComputeOutputLevel();
  int RateFor(int base) const;  // base ? min(base + ks, 63) : 0
  int DecayLimit() const;
  void SetRate(int rate);

  FmChipState* chip_ = nullptr;
  const fm::Tables* tables_;

  // Registers.
  uint32_t fnum_base_ = 0;  // (F-number & 0x7FF) << block
  int key_code_ = 0;
  int dt_ = 0;              // DT x 32
  int mul_ = 0;
  int tl_ = 127;
  int tl_pending_ = 127;
  int ks_ = 0;
  int ar_ = 0;              // x 2
  int dr_ = 0;              // x 2
  int sr_ = 0;              // x 2
  int sl_ = 0;              // from the sustain-level table
  int rr_ = 2;              // x 4 + 2
  int ssg_type_ = 0;        // 8-15 when on, else 0
  bool am_ = false;
  uint32_t lfo_reg_ = 0;    // the channel's 0xB4 value
  bool changed_ = true;
  bool mute_ = false;

  // Derived.
  uint32_t phase_step_ = 0;
  uint32_t phase_step_lfo_ = 0;  // phase step >> 11
  int ks_value_ = 0;
  int tl_out_ = 127 * 8;
  int out_level_ = 0;
  const int32_t* amplitude_lfo_row_;

  // Envelope.
  Phase phase_ = kOff;
  int level_ = 955;
  int limit_ = 955;
  int rate_ = 0;
  int32_t env_step_ = 1;
  int32_t env_counter_ = 0;
  uint32_t step_count_ = 0;
  int ssg_step_ = 0;       // -1 until the first key-on's attack
  int ssg_offset_ = 0;     // x 512
  int ssg_direction_ = 1;

  uint32_t phase_acc_ = 0;
  bool key_on_ = false;
  int32_t out_[2] = {};
};

class FmChannel {
 public:
  // Bits of UpdateParameters' result.
  static constexpr int kSounding = 1;
  static constexpr int kNeedsLfo = 2;

  FmChannel();
  void SetChip(FmChipState* chip);

  void Reset();
  void SetFrequency(uint32_t word);
  void SetAlgorithm(int algorithm) { algorithm_ = algorithm & 7; }
  void SetFeedback(int fb) { feedback_shift_ = fm::kFeedbackShift[fb & 7]; }
  void SetLfoSensitivity(uint32_t value);
  void KeyOnOff(uint32_t keys);
  int UpdateParameters();
  void SetMute(bool mute);

  int32_t ComputeSample();
  int32_t ComputeSampleLfo();

  FmOperator op[4];  // op[0] is operator 1, the feedback operator

 private:
  template <bool kLfo>
  int32_t Compute();

  FmChipState* chip_ = nullptr;
  int feedback_shift_ = 31;
  int algorithm_ = 0;
  uint32_t lfo_reg_ = 0;
  const int32_t* pitch_row_;
};

}  // namespace machine
