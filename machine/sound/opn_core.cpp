// Timers, prescaler, operator register decoding, LFO, status and the FM mix
// of the YM2608 core.
#include "machine/sound/opn_core.h"

#include "machine/sound/sound_math.h"

namespace machine {

namespace {

// Implements the register core in three layers. OpnTimers counts timers A and B in 1/65536
// microsecond and reports expiries through SetStatus and OnTimerA. OpnCore derives the timer step,
// FM ratio, SSG clock and LFO steps from clock, rate and prescaler, and routes operator registers
// to the channels. OpnaCore decodes the FM register map into six FmChannel objects, keeps status
// and the interrupt line, and mixes the channels into interleaved stereo frames. SetPrescaler does
// nothing with rates while rate_ is zero, so SetRateCore must set the rate before those values
// take effect.
constexpr int kVolumeCap = 20;
constexpr int kVolumeFloor = -191;

// Clamp to a 16-bit sample.
inline int32_t Clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// The LFO's amplitude wave (a triangle 252 ... 0 ... 252); its pitch wave is
// the position itself.
struct LfoWaves {
  int32_t amplitude[256];
  LfoWaves() {
    // The low two bits are cleared: i = 0 gives 252, i = 127 and i = 128 give 0, and i = 255 gives
    // 252.
    for (int i = 0; i < 256; ++i) amplitude[i] = (i < 128 ? 255 - 2 * i : 2 * i - 256) & ~3;
  }
};
const LfoWaves& Waves() {
  static const LfoWaves waves;
  return waves;
}

}  // namespace

// --- Timers -----------------------------------------------------------------

void OpnTimers::ResetTimers() {
  timer_control_ = 0;
  timer_a_value_ = 0;
  period_a_ = period_b_ = 0;
  counter_a_ = counter_b_ = 0;
}

void OpnTimers::SetTimerAHigh(uint32_t value) {
  // Register bits 0-7 become bits 2-9 of the 10-bit value. A value of 0x3FF gives a period of one
  // timer step.
  timer_a_value_ = (timer_a_value_ & 3) | (value & 0xFF) << 2;
  period_a_ = int64_t(1024 - timer_a_value_) * timer_step_;
}

void OpnTimers::SetTimerALow(uint32_t value) {
  timer_a_value_ = (timer_a_value_ & ~3u) | (value & 3);
  period_a_ = int64_t(1024 - timer_a_value_) * timer_step_;
}

// Timer B counts 256 - value steps. Count subtracts 4096 per microsecond from B instead of 65536,
// so each B step lasts 16 times as long as an A step.
void OpnTimers::SetTimerB(uint32_t value) { period_b_ = int64_t(256 - (value & 0xFF)) * timer_step_; }

void OpnTimers::SetTimerControl(uint32_t value) {
  // changed picks out the load bits that toggled. Setting a load bit starts its counter from the
  // full period, and clearing it stops the counter at 0.
  uint32_t changed = timer_control_ ^ value;
  timer_control_ = value;
  if (value & kResetA) ResetStatus(kStatusTimerA);
  if (value & kResetB) ResetStatus(kStatusTimerB);
  // A write that keeps a load bit set does not restart its timer.
  if (changed & kLoadA) counter_a_ = (value & kLoadA) ? period_a_ : 0;
  if (changed & kLoadB) counter_b_ = (value & kLoadB) ? period_b_ : 0;
}

bool OpnTimers::Count(int64_t microseconds) {
  bool expired = false;
  // 64-bit: a count of more than 32 ms would overflow 32 bits.
  if (counter_a_ > 0) {
    counter_a_ -= microseconds * 65536;
    if (counter_a_ <= 0) {
      expired = true;
      // OnTimerA runs on every overflow of A, whether or not its status bit is enabled.
      OnTimerA();
      int64_t period = period_a_ > 0 ? period_a_ : 1;
      // Adds whole periods until the counter is positive again, keeping the overshoot. With period
      // 100 and counter -250, 3 periods are added, leaving 50. A period that is not positive is
      // treated as 1 to avoid division by zero.
      counter_a_ += (-counter_a_ / period + 1) * period;
      if (timer_control_ & kEnableA) SetStatus(kStatusTimerA);
    }
  }
  if (counter_b_ > 0) {
    counter_b_ -= microseconds * 4096;
    if (counter_b_ <= 0) {
      expired = true;
      int64_t period = period_b_ > 0 ? period_b_ : 1;
      counter_b_ += (-counter_b_ / period + 1) * period;
      if (timer_control_ & kEnableB) SetStatus(kStatusTimerB);
    }
  }
  return expired;
}

uint32_t OpnTimers::GetNextEvent() const {
  int64_t next = 0;
  // Both counters are converted to microseconds with ceiling division, each by its own scale. The
  // smaller running one is kept, and the result is capped at 32 bits.
  if (counter_a_ > 0) next = (counter_a_ + 65535) / 65536;
  if (counter_b_ > 0) {
    int64_t b = (counter_b_ + 4095) / 4096;
    if (!next || b < next) next = b;
  }
  return next > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(next);
}

// --- OpnCore ----------------------------------------------------------------

OpnCore::OpnCore() {}

void OpnCore::ResetCore() {
  ResetTimers();
  prescaler_ = 0;
  ForcePrescaler();
  ssg_.Reset();
}

void OpnCore::ForcePrescaler() {
  // Setting prescaler_ to 255 defeats SetPrescaler's equality check, so the derived values are
  // rebuilt even for an unchanged divider. Stored values above 2 fall back to 0.
  uint32_t p = prescaler_ > 2 ? 0 : prescaler_;
  prescaler_ = 255;
  SetPrescaler(p);
}

void OpnCore::SetPrescaler(uint32_t p) {
  // prescaler_ is stored even while rate_ is zero, so a later ForcePrescaler applies it once a
  // rate exists.
  if (p == prescaler_ || p > 2) return;
  prescaler_ = p;
  if (!rate_) return;
  static constexpr uint32_t kFmDivider[3] = {6, 3, 2};
  static constexpr uint32_t kSsgDivider[3] = {4, 2, 1};
  static constexpr int32_t kLfoDivider[8] = {108, 77, 71, 67, 62, 44, 8, 5};
  // With chip_clock_ = 3,600,000 and p = 0: 3,600,000 / 6 / 12 = 50,000. timer_step_ is then
  // 1,310,720, or 20 microseconds. At rate 8000 the rounded ratio is 54,000 / 8000 = 6.
  uint32_t fm_rate = chip_clock_ / kFmDivider[p] / 12;
  if (!fm_rate) fm_rate = 1;
  timer_step_ = int64_t(65536) * 1000000 / fm_rate;
  int ratio = int((fm_rate + rate_ / 2) / rate_);
  chip_.SetRatio(ratio);
  ssg_.SetClock(chip_clock_ / kSsgDivider[p], rate_);
  // Per-sample LFO increment. A ratio of 6 with divider 108 gives 393,216 / 108 = 3640.
  for (int i = 0; i < 8; ++i) lfo_step_table_[i] = ratio * 65536 / kLfoDivider[i];
}

void OpnCore::SetVolumeFM(int volume) {
  if (volume > kVolumeCap) volume = kVolumeCap;
  // 16384 times 10^(volume/40). Volume 0 gives 16384, -40 gives 1638, and the cap of 20 gives
  // about 51,810. Anything below -191 mutes.
  fm_volume_ = volume < kVolumeFloor
                   ? 0
                   : soundmath::ToInt32(soundmath::Trunc(soundmath::Pow10(volume / 40.0) * 16384));
}

void OpnCore::OnTimerA() {
  // CSM: every overflow of timer A keys channel 3 off and on again.
  if (!(timer_control_ & kCsm) || !channels_) return;
  channels_[2].KeyOnOff(0);
  channels_[2].KeyOnOff(15);
}

void OpnCore::WriteOperator(uint32_t address, uint32_t value) {
  // Low bits 3 name no channel. Bit 8 selects channels 4-6.
  if ((address & 3) == 3 || !channels_) return;
  int channel = int(address & 3) + ((address & 0x100) ? 3 : 0);
  static constexpr int kOperator[4] = {0, 2, 1, 3};  // operators 1, 3, 2, 4
  FmOperator& op = channels_[channel].op[kOperator[(address >> 2) & 3]];
  switch ((address >> 4) & 15) {
    case 3: op.SetDetuneMultiple(value); break;  // DT, MUL
    case 4:                                      // TL
      // The flag is true only for channel 3 while CSM is on.
      op.SetTotalLevel(value, (timer_control_ & kCsm) && channel == 2);
      break;
    case 5: op.SetKeyScaleAttack(value); break;  // KS, AR
    case 6: op.SetDecay(value); break;           // AM, DR
    case 7: op.SetSustainRate(value); break;     // SR
    case 8: op.SetSustainRelease(value); break;  // SL, RR
    case 9: op.SetSsgType(value); break;         // SSG-EG
    default: break;
  }
}

// --- OpnaCore ---------------------------------------------------------------

OpnaCore::OpnaCore() {
  channels_ = ch_;
  for (FmChannel& c : ch_) c.SetChip(&chip_);
}

bool OpnaCore::InitCore() {
  ForcePrescaler();
  ResetOpna();
  SetVolumeFM(0);
  ssg_.SetVolume(0);
  SetChannelMask(0);
  return true;
}

void OpnaCore::SetRateCore(uint32_t clock, uint32_t rate) {
  if (!rate) return;
  chip_clock_ = clock / 2;
  rate_ = rate;
  // FM steps per output sample in 1/8192 units. The ADPCM step is then rescaled from delta_n_.
  step_scale_ = soundmath::ToInt32(soundmath::Trunc(double(chip_clock_) / 72 * 8192 / rate));
  adpcm_step_ = int32_t(int64_t(step_scale_) * delta_n_ >> 16);
  ForcePrescaler();
  // ForcePrescaler rebuilt lfo_step_table_, so the LFO step is picked again from it.
  lfo_step_ = (lfo_reg_ & 8) ? lfo_step_table_[lfo_reg_ & 7] : 0;
}

void OpnaCore::ResetOpna() {
  ResetCore();
  // Zeroes the registers through WriteFm so the derived timer, channel and LFO state follows. The
  // key-on register 0x28 lies outside these ranges.
  for (uint32_t a = 0x20; a < 0x28; ++a) WriteFm(a, 0);
  for (uint32_t a = 0x30; a < 0xC0; ++a) WriteFm(a, 0);
  for (uint32_t a = 0x130; a < 0x1C0; ++a) WriteFm(a, 0);
  for (int c = 0; c < 6; ++c) {
    pan_[c] = 3;
    ch_[c].Reset();
  }
  status_ = 0;
  pending_status_ = 0;
  lfo_position_ = 0;
  position_ = 0;
  x_ = 0;
  counter_ = 0;
  d_ = 127;
  adpcm_step_ = 256;
  playing_ = false;
  previous_ = current_ = last_scaled_ = 0;
  // Masks out bits 0x1C (end of data, ready, zero), so SetStatus cannot set them.
  status_mask_ = ~uint32_t(0x1C);
  Intr(false);
}

void OpnaCore::SetStatus(uint32_t bits) {
  // Returns with nothing changed when any of the requested bits is already set.
  if (status_ & bits) return;
  status_ |= bits & status_mask_;
  // The line is high while any status bit is both enabled in register 0x29 and allowed by the
  // mask.
  Intr((reg29_ & status_ & status_mask_) != 0);
}

void OpnaCore::ResetStatus(uint32_t bits) {
  status_ &= ~bits;
  Intr((reg29_ & status_ & status_mask_) != 0);
}

void OpnaCore::SetChannelMask(uint32_t mask) {
  for (int c = 0; c < 6; ++c) ch_[c].SetMute((mask >> c) & 1);
  ssg_.SetChannelMask((mask >> 6) & 7);
}

void OpnaCore::WriteLfo(uint32_t value) {
  // Toggling enable bit 3 restarts the wave from position 0.
  if ((lfo_reg_ ^ value) & 8) lfo_position_ = 0;
  lfo_reg_ = value;
  lfo_step_ = (value & 8) ? lfo_step_table_[value & 7] : 0;
}

// The FM part of the register map (both halves); other addresses are ignored.
void OpnaCore::WriteFm(uint32_t address, uint32_t value) {
  value &= 0xFF;
  uint32_t low = address & 0xFF;
  int half = (address & 0x100) ? 3 : 0;
  if (low < 0x30) {
    if (half) return;
    switch (low) {
      case 0x22: WriteLfo(value); break;         // LFO
      case 0x24: SetTimerAHigh(value); break;    // timer A, high 8 bits
      case 0x25: SetTimerALow(value); break;     // timer A, low 2 bits
      case 0x26: SetTimerB(value); break;        // timer B
      case 0x27: SetTimerControl(value); break;  // timer control, channel 3 mode
      case 0x28: {                               // key on/off
        // A channel field of 3 is ignored. Bit 2 selects channels 4-6, and bits 4-7 are the
        // operator key bits.
        if ((value & 3) == 3) break;
        int c = int(value & 3) + ((value & 4) ? 3 : 0);
        ch_[c].KeyOnOff(value >> 4);
        break;
      }
      case 0x29: reg29_ = value; break;
      case 0x2D: case 0x2E: case 0x2F:  // prescaler (the value is ignored)
        // 0x2D, 0x2E and 0x2F select prescaler 0, 1 and 2.
        SetPrescaler(low - 0x2D);
        break;
      default: break;
    }
    return;
  }
  if (low < 0xA0) {
    WriteOperator(address, value);
    return;
  }
  int i = int(low & 3);
  if (i == 3) return;
  switch (low & 0xFC) {
    case 0xA0: {  // F-number low
      int c = i + half;
      // Combines the value latched by 0xA4 with this low byte, so 0xA4 must be written first.
      fnum_[c] = value | uint32_t(fnum_latch_[c]) << 8;
      ch_[c].SetFrequency(fnum_[c]);
      break;
    }
    case 0xA4: fnum_latch_[i + half] = uint8_t(value); break;  // block, F-number high
    case 0xA8:                                                 // channel 3 special
      if (!half) special_fnum_[i] = value | uint32_t(special_latch_[i]) << 8;
      break;
    case 0xAC:
      if (!half) special_latch_[i] = uint8_t(value);
      break;
    case 0xB0:  // feedback, algorithm
      ch_[i + half].SetFeedback(int((value >> 3) & 7));
      ch_[i + half].SetAlgorithm(int(value & 7));
      break;
    case 0xB4:  // pan, AMS, PMS
      pan_[i + half] = uint8_t(value >> 6);
      ch_[i + half].SetLfoSensitivity(value);
      break;
    default: break;
  }
}

void OpnaCore::MixFm(int32_t* frames, int count) {
  // A zero volume skips mixing and the frequency updates with it.
  if (fm_volume_ <= 0) return;
  // Channel 3 in its special mode: one F-number per operator.
  FmChannel& c3 = ch_[2];
  // Either bit of kChannel3Mode enables per-operator frequencies.
  if (timer_control_ & kChannel3Mode) {
    c3.op[0].SetFrequency(special_fnum_[1]);  // 0xA9
    c3.op[1].SetFrequency(special_fnum_[2]);  // 0xAA
    c3.op[2].SetFrequency(special_fnum_[0]);  // 0xA8
    c3.op[3].SetFrequency(fnum_[2]);          // 0xA2
  } else {
    c3.SetFrequency(fnum_[2]);
  }
  int channels = (reg29_ & kSixChannels) ? 6 : 3;
  int active = 0;
  bool lfo = false;
  for (int c = 0; c < channels; ++c) {
    int r = ch_[c].UpdateParameters();
    // With the LFO disabled, no channel asks for the LFO path.
    if (!(lfo_reg_ & 8)) r &= ~FmChannel::kNeedsLfo;
    if (r & FmChannel::kSounding) active |= 1 << c;
    if (r & FmChannel::kNeedsLfo) lfo = true;
  }
  if (active) RenderFm(frames, count, active, lfo);
}

void OpnaCore::RenderFm(int32_t* frames, int count, int active, bool lfo) {
  const LfoWaves& waves = Waves();
  for (int n = 0; n < count; ++n) {
    int32_t out[4] = {};  // by pan: none, right, left, both
    if (lfo) {
      // Bits 15-22 of the position select one of 256 wave steps, and the position advances by
      // lfo_step_ each sample.
      uint32_t w = (lfo_position_ >> 15) & 0xFF;
      chip_.amplitude_level = waves.amplitude[w];
      chip_.pitch_position = int(w);
      lfo_position_ += lfo_step_;
      for (int c = 0; c < 6; ++c)
        if (active & (1 << c)) out[pan_[c] & 3] += ch_[c].ComputeSampleLfo();
    } else {
      for (int c = 0; c < 6; ++c)
        if (active & (1 << c)) out[pan_[c] & 3] += ch_[c].ComputeSample();
    }
    // out is indexed by pan: 2 is left only, 1 right only, 3 both, and 0 reaches neither output.
    int32_t left = Clamp16(out[2] + out[3]);
    int32_t right = Clamp16(out[1] + out[3]);
    // Scales by fm_volume_ / 16384 after clamping, so 0 dB adds the clamped sample unchanged.
    frames[2 * n] += (left * fm_volume_) >> 14;
    frames[2 * n + 1] += (right * fm_volume_) >> 14;
  }
}

}  // namespace machine
