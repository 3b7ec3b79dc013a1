// FM operator: phase and envelope generators and the output stage.
#include "machine/sound/fm_operator.h"

namespace machine {

namespace {

// TickEnvelope reloads the counter with this value after each envelope step.
constexpr int32_t kEnvelopeReload = 6141;
constexpr int kMaxLevel = 1023;
// A release that starts at or above this level goes straight to off.
constexpr int kOffLevel = 955;
constexpr int kSsgLimit = 512;

}  // namespace

// MUL 0 counts as half of MUL 1. With ratio 3: m=0 gives 3, m=1 gives 6, and m=5 gives 30.
void FmChipState::SetRatio(int new_ratio) {
  if (new_ratio == ratio) return;
  ratio = new_ratio;
  for (int m = 0; m < 16; ++m) multiplier[m] = ratio * (m ? 2 * m : 1);
}

// tables_ must be set before Reset, since later parameter updates read from it.
FmOperator::FmOperator() : tables_(&fm::GetTables()) {
  amplitude_lfo_row_ = tables_->amplitude_lfo[0];
  Reset();
}

void FmOperator::Reset() {
  // Register 0x28 is not rewritten by a reset: a key left on would swallow
  // the next key-on.
  key_on_ = false;
  tl_ = tl_pending_ = 127;
  ShiftPhase(kOff);
  changed_ = true;
  step_count_ = 0;
  phase_acc_ = 0;
  out_[0] = out_[1] = 0;
  env_counter_ = 0;
}

// Bits 0-10 of the word are the F-number and bits 11-13 the block. For word 0x2400: block is 4,
// F-number is 0x400, and fnum_base_ is 0x4000.
void FmOperator::SetFrequency(uint32_t word) {
  uint32_t block = (word >> 11) & 7;
  fnum_base_ = (word & 0x7FF) << block;
  key_code_ = fm::KeyCode(word);
  changed_ = true;
}

void FmOperator::SetDetuneMultiple(uint32_t value) {
  // dt_ is stored times 32 so that UpdateParameters can index the detune table with dt_ +
  // key_code_.
  dt_ = int((value >> 4) & 7) * 32;
  mul_ = int(value & 15);
  changed_ = true;
}

void FmOperator::SetTotalLevel(uint32_t tl, bool pending_only) {
  // When only pending, the new level waits in tl_pending_ until the next attack starts.
  tl_pending_ = int(tl & 0x7F);
  if (!pending_only) tl_ = tl_pending_;
  changed_ = true;
}

void FmOperator::SetKeyScaleAttack(uint32_t value) {
  ks_ = int((value >> 6) & 3);
  ar_ = int(value & 0x1F) * 2;
  changed_ = true;
}

void FmOperator::SetDecay(uint32_t value) {
  am_ = (value & 0x80) != 0;
  dr_ = int(value & 0x1F) * 2;
  changed_ = true;
}

void FmOperator::SetSustainRate(uint32_t value) {
  sr_ = int(value & 0x1F) * 2;
  changed_ = true;
}

void FmOperator::SetSustainRelease(uint32_t value) {
  sl_ = fm::kSustainLevel[(value >> 4) & 15];
  // The 4-bit RR maps onto the same scale as the doubled 5-bit rates: RR 0 gives 2 and RR 15 gives
  // 62.
  rr_ = int(value & 15) * 4 + 2;
  changed_ = true;
}

// Takes effect at the next parameter update, like the hardware's latch.
void FmOperator::SetSsgType(uint32_t value) { ssg_type_ = (value & 8) ? int(value & 15) : 0; }

void FmOperator::SetLfoSensitivity(uint32_t value) {
  lfo_reg_ = value;
  changed_ = true;
}

void FmOperator::SetMute(bool mute) {
  mute_ = mute;
  changed_ = true;
}

// A zero base rate stays 0 whatever the key scaling. Otherwise the rate is capped at 63, so ar_ 60
// with ks_value_ 5 gives 63.
int FmOperator::RateFor(int base) const {
  if (!base) return 0;
  int r = base + ks_value_;
  return r < 63 ? r : 63;
}

void FmOperator::SetRate(int rate) {
  rate_ = rate;
  env_step_ = tables_->envelope_step[rate >> 2];
}

// The sustain level is in level units times 8. With SSG, limits above 504 are clamped to 512.
int FmOperator::DecayLimit() const {
  int limit = sl_ * 8;
  if (ssg_type_ && limit > 504) limit = kSsgLimit;
  return limit;
}

void FmOperator::LoadSsgPair() {
  int type = ssg_type_ & 7;
  bool fast = (ssg_type_ == 8 || ssg_type_ == 12) ? ar_ < 56 : ar_ < 60;
  // Type 2 (ssg_type_ 10) at step 0 with ar_ 40 counts as fast, since 40 < 60, giving index 3 + 12
  // + 0 - 3 = 12.
  int index = 3 + 6 * type + ssg_step_ - (fast ? 3 : 0);
  // Step -1 (a type set after the key-on) is a valid index for every type
  // but type 8 with the fast attack, which would fall before the table.
  if (index < 0) index = 0;
  const fm::SsgEnvelopeStep& s = tables_->ssg_envelope[index];
  ssg_offset_ = s.offset * 512;
  ssg_direction_ = s.direction;
}

void FmOperator::UpdateParameters() {
  // Only setters that set changed_ trigger this recomputation.
  if (!changed_) return;
  changed_ = false;

  int32_t base = int32_t(fnum_base_) + tables_->detune[dt_ + key_code_];
  // Without a chip, the multiplier falls back to the values for ratio 1.
  phase_step_ = uint32_t(base) * uint32_t(chip_ ? chip_->multiplier[mul_] : (mul_ ? 2 * mul_ : 1));
  phase_step_lfo_ = phase_step_ >> 11;
  // KS 0 shifts the key code right by 3 and KS 3 uses it whole. Key code 20 with KS 1 gives 5.
  ks_value_ = key_code_ >> (3 - ks_);
  tl_out_ = mute_ ? kMaxLevel : tl_ * 8;

  // The current phase's rate is refreshed so that rate or KS changes apply in the middle of a
  // note.
  switch (phase_) {
    case kAttack: SetRate(RateFor(ar_)); break;
    case kDecay:
      SetRate(RateFor(dr_));
      limit_ = DecayLimit();
      break;
    case kSustain: SetRate(RateFor(sr_)); break;
    case kRelease: SetRate(RateFor(rr_)); break;
    default: break;
  }
  // In release, ShiftPhase has already folded the SSG pair into level_, so the pair is not
  // reloaded.
  if (ssg_type_ && phase_ != kRelease) LoadSsgPair();

  amplitude_lfo_row_ = tables_->amplitude_lfo[am_ ? (lfo_reg_ >> 4) & 3 : 0];
  ComputeOutputLevel();
}

void FmOperator::ComputeOutputLevel() {
  // With SSG, a direction of -1 makes the envelope run downward from the offset. The level times 8
  // is later added to the sine entry to index the amplitude table.
  int v = ssg_type_ ? tl_out_ + ssg_offset_ + ssg_direction_ * level_ : tl_out_ + level_;
  // A descending SSG envelope may overshoot its limit by one step.
  if (v < 0) v = 0;
  if (v > kMaxLevel) v = kMaxLevel;
  out_level_ = v * 8;
}

void FmOperator::ShiftPhase(Phase target) {
  switch (target) {
    case kAttack: {
      // A TL held back in CSM mode is heard from this key-on on, not from
      // whatever parameter update happens to come next.
      tl_ = tl_pending_;
      tl_out_ = mute_ ? kMaxLevel : tl_ * 8;
      if (ssg_type_) {
        // A first key-on sets the step to -1, which becomes 0 here. Attacks repeated from sustain
        // then alternate between steps 1 and 2.
        ssg_step_ = ssg_step_ == 2 ? 1 : ssg_step_ + 1;
        LoadSsgPair();
      }
      // If ar_ plus ks_value_ reaches 62 or more, the attack is skipped and decay starts at level
      // 0.
      if (ar_ + ks_value_ < 62) {
        SetRate(ar_ ? ar_ + ks_value_ : 0);
        phase_ = kAttack;
        return;
      }
      [[fallthrough]];  // instant attack
    }
    case kDecay:
      // A zero sustain level leaves nothing to decay, so the envelope goes straight to sustain.
      if (sl_) {
        level_ = 0;
        limit_ = DecayLimit();
        SetRate(RateFor(dr_));
        phase_ = kDecay;
        return;
      }
      [[fallthrough]];
    case kSustain:
      level_ = sl_ * 8;
      limit_ = ssg_type_ ? kSsgLimit : 1024;
      SetRate(RateFor(sr_));
      phase_ = kSustain;
      return;
    case kRelease:
      if (ssg_type_) {
        // The level as heard becomes the plain level, so the release continues from the current
        // output.
        level_ = ssg_offset_ + ssg_direction_ * level_;
        ssg_offset_ = 0;
        ssg_direction_ = 1;
      }
      // A release from attack always runs. From any other phase, a level at or above kOffLevel
      // ends in off.
      if (phase_ == kAttack || level_ < kOffLevel) {
        limit_ = 1024;
        SetRate(RateFor(rr_));
        phase_ = kRelease;
        return;
      }
      [[fallthrough]];
    case kOff:
    default:
      level_ = limit_ = kOffLevel;
      phase_ = kOff;
      ComputeOutputLevel();
      // In off, StepEnvelope changes nothing, so a step of 1 only keeps the counter turning.
      env_step_ = 1;
      rate_ = 0;
      return;
  }
}

void FmOperator::KeyOn() {
  if (key_on_) return;
  key_on_ = true;
  // Only a note in release or off restarts. Phase and feedback history are cleared so that each
  // note starts at phase 0.
  if (phase_ == kRelease || phase_ == kOff) {
    ssg_step_ = -1;
    ShiftPhase(kAttack);
    ComputeOutputLevel();
    phase_acc_ = 0;
    out_[0] = out_[1] = 0;
  }
}

void FmOperator::KeyOff() {
  if (!key_on_) return;
  key_on_ = false;
  ShiftPhase(kRelease);
}

// With env_step_ 2000 after a reload, the counter goes 4141, 2141, 141, -1859, so the envelope
// steps on every fourth call.
inline void FmOperator::TickEnvelope() {
  env_counter_ -= env_step_;
  if (env_counter_ > 0) return;
  StepEnvelope();
  env_counter_ = kEnvelopeReload;
}

void FmOperator::StepEnvelope() {
  // i cycles from 0 to 7 and picks this step's column in the rate's attack_shift or increment row.
  int i = int(step_count_ & 7);
  ++step_count_;
  switch (phase_) {
    case kAttack: {
      int shift = tables_->attack_shift[rate_][i];
      if (shift != fm::kNoShift) {
        // Each step takes at least 1 off the level. At level 955 with shift 4, the level drops by
        // 60 to 895.
        level_ -= (level_ >> shift) + 1;
        if (level_ <= 0) ShiftPhase(kDecay);
      }
      break;
    }
    case kDecay:
    case kSustain:
    case kRelease:
      level_ += tables_->increment[rate_][i] * (ssg_type_ ? 4 : 1);
      if (level_ >= limit_) {
        // In sustain, SSG envelopes restart the attack; all others go to release.
        if (phase_ == kDecay) ShiftPhase(kSustain);
        else if (phase_ == kSustain) ShiftPhase(ssg_type_ ? kAttack : kRelease);
        else ShiftPhase(kOff);
      }
      break;
    default:
      break;
  }
  ComputeOutputLevel();
}

int32_t FmOperator::ComputeOutput(int32_t modulation) {
  TickEnvelope();
  uint32_t p = phase_acc_;
  phase_acc_ += phase_step_;
  // The phase before advancing, plus half the modulation, indexes the 1024-entry sine table. Sums
  // at or beyond kAmplitudeEntries produce silence.
  uint32_t index = out_level_ + uint32_t(tables_->sine[((p >> 12) + uint32_t(modulation >> 1)) & 1023]);
  int32_t out = index < fm::kAmplitudeEntries ? tables_->amplitude[index] : 0;
  out_[1] = out_[0];
  out_[0] = out;
  return out;
}

int32_t FmOperator::ComputeFeedback(int shift) {
  // Shift 31 means no feedback. The offset is doubled because ComputeOutput halves its modulation.
  int32_t offset = shift == 31 ? 0 : ((int32_t(uint32_t(out_[0] + out_[1]) << 10)) >> shift) >> 12;
  return ComputeOutput(offset * 2);
}

int32_t FmOperator::ComputeOutputLfo(int32_t modulation) {
  TickEnvelope();
  uint32_t p = phase_acc_;
  // 64 bits: a phase step that wrapped below zero keeps 21 bits after >> 11.
  phase_acc_ += phase_step_ + uint32_t((int64_t(chip_->pitch_value) * int64_t(phase_step_lfo_)) >> 5);
  uint32_t index = out_level_ + uint32_t(tables_->sine[((p >> 12) + uint32_t(modulation >> 1)) & 1023]) +
                   uint32_t(amplitude_lfo_row_[chip_->amplitude_level & 0xFF]);
  int32_t out = index < fm::kAmplitudeEntries ? tables_->amplitude[index] : 0;
  out_[1] = out_[0];
  out_[0] = out;
  return out;
}

int32_t FmOperator::ComputeFeedbackLfo(int shift) {
  int32_t offset = shift == 31 ? 0 : ((int32_t(uint32_t(out_[0] + out_[1]) << 10)) >> shift) >> 12;
  return ComputeOutputLfo(offset * 2);
}

}  // namespace machine
