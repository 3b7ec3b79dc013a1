// FM channel: four operators wired by one of eight algorithms. Operators
// run in the order 3, 2, 4, 1, so some inputs are last sample's outputs.
#include "machine/sound/fm_operator.h"

namespace machine {

// Row 0 of the pitch-LFO table is used until UpdateParameters picks the row from the channel's PMS
// bits.
FmChannel::FmChannel() { pitch_row_ = fm::GetTables().pitch_lfo[0]; }

// ComputeSampleLfo dereferences chip_, so a chip must be set before it runs.
void FmChannel::SetChip(FmChipState* chip) {
  chip_ = chip;
  for (FmOperator& o : op) o.SetChip(chip);
}

void FmChannel::Reset() {
  for (FmOperator& o : op) o.Reset();
}

void FmChannel::SetFrequency(uint32_t word) {
  for (FmOperator& o : op) o.SetFrequency(word);
}

void FmChannel::SetLfoSensitivity(uint32_t value) {
  lfo_reg_ = value;
  for (FmOperator& o : op) o.SetLfoSensitivity(value);
}

void FmChannel::SetMute(bool mute) {
  for (FmOperator& o : op) o.SetMute(mute);
}

// Bit i keys op[i]: keys 0x05 keys on op[0] and op[2] and keys off the other two.
void FmChannel::KeyOnOff(uint32_t keys) {
  for (int i = 0; i < 4; ++i) {
    if (keys & (1u << i))
      op[i].KeyOn();
    else
      op[i].KeyOff();
  }
}

// kSounding is set when any operator is not off. kNeedsLfo is set when PMS is nonzero, or when AMS
// is nonzero and at least one operator has its AM bit set. With 0xB4 value 0x30 (PMS 0, AMS 3),
// the LFO is needed only if some operator's AM bit is set.
int FmChannel::UpdateParameters() {
  int result = 0;
  bool am = false;
  for (FmOperator& o : op) {
    o.UpdateParameters();
    if (o.phase() != FmOperator::kOff) result |= kSounding;
    am |= o.am_enabled();
  }
  int pms = int(lfo_reg_ & 7);
  int ams = int((lfo_reg_ >> 4) & 3);
  pitch_row_ = fm::GetTables().pitch_lfo[pms];
  if (pms || (ams && am)) result |= kNeedsLfo;
  return result;
}

template <bool kLfo>
int32_t FmChannel::Compute() {
  auto out = [](FmOperator& o, int32_t m) {
    return kLfo ? o.ComputeOutputLfo(m) : o.ComputeOutput(m);
  };
  FmOperator& o1 = op[0];
  FmOperator& o2 = op[1];
  FmOperator& o3 = op[2];
  FmOperator& o4 = op[3];
  // Operators 1 and 2 are read here before they are recomputed, so p1 and p2 are the previous
  // sample's outputs.
  int32_t p1 = o1.last_output();
  int32_t p2 = o2.last_output();
  int32_t a, b, c, d;
  int32_t result = 0;
  switch (algorithm_) {
    case 0:
      c = out(o3, p2);
      // Operator 2's output is not summed here; it reaches operator 3 as p2 on the next sample.
      b = out(o2, p1);
      result = out(o4, c);
      break;
    case 1:
      c = out(o3, p1 + p2);
      b = out(o2, 0);
      result = out(o4, c);
      break;
    case 2:
      c = out(o3, p2);
      b = out(o2, 0);
      result = out(o4, p1 + c);
      break;
    case 3:
      c = out(o3, 0);
      b = out(o2, p1);
      result = out(o4, b + c);
      break;
    case 4:
      c = out(o3, 0);
      b = out(o2, p1);
      d = out(o4, c);
      result = b + d;
      break;
    case 5:
      c = out(o3, p1);
      b = out(o2, p1);
      d = out(o4, p1);
      result = b + c + d;
      break;
    case 6:
      c = out(o3, 0);
      b = out(o2, p1);
      d = out(o4, 0);
      result = b + c + d;
      break;
    // Algorithm 7 sums all four operators, with operator 1 under feedback.
    default:
      c = out(o3, 0);
      b = out(o2, 0);
      d = out(o4, 0);
      a = kLfo ? o1.ComputeFeedbackLfo(feedback_shift_) : o1.ComputeFeedback(feedback_shift_);
      return a + b + c + d;
  }
  // Operator 1 runs last so that its output becomes p1 for the next sample; the value it returns
  // is not needed here.
  kLfo ? o1.ComputeFeedbackLfo(feedback_shift_) : o1.ComputeFeedback(feedback_shift_);
  return result;
}

int32_t FmChannel::ComputeSample() { return Compute<false>(); }

int32_t FmChannel::ComputeSampleLfo() {
  // Each channel writes its own pitch-LFO value into the shared state before its operators read it
  // in ComputeOutputLfo.
  chip_->pitch_value = pitch_row_[chip_->pitch_position & 0xFF];
  return Compute<true>();
}

}  // namespace machine
