// SSG tone, noise and envelope generators.
#include "machine/sound/ssg_generator.h"

#include <algorithm>

#include "machine/sound/sound_math.h"

namespace machine {

namespace {

constexpr int kNoiseWords = 2048;
constexpr uint32_t kEnvelopeEnd = 0x3FFFFFFF;
constexpr uint32_t kEnvelopeSecondHalf = 0x20000000;
constexpr uint32_t kToneLimit = 0x1000000;  // faster steps are heard as silence
// +10 dB, as for the other parts' volumes: a wild setting would otherwise
// push 10^(v/40) past what the volume table's ints hold.
constexpr int kVolumeCap = 20;
// Register 7: a set bit disables that source.
constexpr uint32_t kToneOff = 0x07;
constexpr uint32_t kNoiseOff = 0x38;
constexpr uint32_t kEnvelopeMode = 0x10;  // volume registers

const uint32_t* BuildNoise() {
  static uint32_t table[kNoiseWords];
  uint32_t reg = 14321;
  for (uint32_t& word : table) {
    uint32_t w = 0;
    for (int b = 0; b < 32; ++b) {
      w = (w << 1) | (reg & 1);
      reg = (reg >> 1) | (((reg >> 2) ^ reg) & 1) << 16;
    }
    word = w;
  }
  return table;
}

// Halves of an envelope shape.
enum Half { kFall, kRise, kLow, kHigh };

}  // namespace

const uint32_t* SsgGenerator::NoiseTable() {
  static const uint32_t* table = BuildNoise();
  return table;
}

SsgGenerator::SsgGenerator() {
  shape_ = shapes_[0];
  SetVolume(0);
  NoiseTable();
  Reset();
}

void SsgGenerator::Reset() {
  for (uint32_t r = 0; r < 14; ++r) SetReg(r, 0);
  SetReg(7, 0xFF);
  SetReg(14, 0xFF);
  SetReg(15, 0xFF);
}

void SsgGenerator::SetClock(uint32_t clock, uint32_t rate) {
  if (!rate) return;
  tone_base_ = soundmath::ToUint32(double(clock) * 4194304.0 / rate);
  envelope_base_ = soundmath::ToUint32(double(clock) * 1048576.0 / rate);
  noise_base_ = soundmath::ToUint32(double(clock) * 4096.0 / rate);
  for (int c = 0; c < 3; ++c) UpdateToneStep(c);
  // The clock change halves the noise step until register 6 is written again.
  uint32_t np = regs_[6] & 0x1F;
  noise_step_ = (np ? noise_base_ / np : noise_base_) / 2;
  UpdateEnvelopeStep();
}

void SsgGenerator::UpdateToneStep(int c) {
  uint32_t period = regs_[2 * c] | (regs_[2 * c + 1] & 0x0F) << 8;
  tone_step_[c] = period ? tone_base_ / period : tone_base_;
}

void SsgGenerator::UpdateEnvelopeStep() {
  uint32_t period = regs_[11] | uint32_t(regs_[12]) << 8;
  envelope_step_ = period ? envelope_base_ / period : envelope_base_ * 2;
}

void SsgGenerator::UpdateLevel(int c) {
  level_[c] = (mask_ & (1u << c)) ? 0 : volume_table_[2 * (regs_[8 + c] & 0x0F) + 1];
}

void SsgGenerator::SetReg(uint32_t reg, uint32_t value) {
  if (reg >= 16) return;
  regs_[reg] = uint8_t(value);
  switch (reg) {
    case 0: case 1:  // tone period A
    case 2: case 3:  // tone period B
    case 4: case 5:  // tone period C
      UpdateToneStep(int(reg / 2));
      break;
    case 6: {  // noise period
      uint32_t np = value & 0x1F;
      noise_step_ = np ? noise_base_ / np : noise_base_;
      break;
    }
    case 8: case 9: case 10:  // volume A-C
      UpdateLevel(int(reg - 8));
      break;
    case 11: case 12:  // envelope period
      UpdateEnvelopeStep();
      break;
    case 13:  // envelope shape: restarts it
      envelope_counter_ = 0;
      shape_ = shapes_[value & 0x0F];
      break;
    default:  // 7 mixer, 14-15 I/O ports: read by the mix or the port device
      break;
  }
}

void SsgGenerator::SetVolume(int volume) {
  if (volume > kVolumeCap) volume = kVolumeCap;
  double x = soundmath::Pow10(volume / 40.0) * 5461.333;
  volume_table_[0] = volume_table_[1] = 0;
  for (int k = 2; k < 32; ++k)
    volume_table_[k] = soundmath::ToInt32(soundmath::Trunc(x * soundmath::PowInt(0.8408964, 31 - k)));

  static constexpr Half kShapes[16][2] = {
      {kFall, kLow},  {kFall, kLow}, {kFall, kLow},  {kFall, kLow},
      {kRise, kLow},  {kRise, kLow}, {kRise, kLow},  {kRise, kLow},
      {kFall, kFall}, {kFall, kLow}, {kFall, kRise}, {kFall, kHigh},
      {kRise, kRise}, {kRise, kHigh}, {kRise, kFall}, {kRise, kLow}};
  for (int s = 0; s < 16; ++s)
    for (int h = 0; h < 2; ++h)
      for (int i = 0; i < 32; ++i) {
        int k = 0;
        switch (kShapes[s][h]) {
          case kFall: k = 31 - i; break;
          case kRise: k = i; break;
          case kLow: k = 0; break;
          case kHigh: k = 31; break;
        }
        shapes_[s][h * 32 + i] = volume_table_[k];
      }
  SetChannelMask(mask_);
}

void SsgGenerator::SetChannelMask(uint32_t mask) {
  mask_ = mask & 7;
  for (int c = 0; c < 3; ++c) UpdateLevel(c);
}

// Rendered in blocks: the noise bits and envelope levels of a block first,
// then each channel on its own, which keeps the loops short and plain.
void SsgGenerator::Mix(int32_t* frames, int count) {
  uint32_t mixer = regs_[7];
  if (!((regs_[8] | regs_[9] | regs_[10]) & 0x1F) && (mixer & (kToneOff | kNoiseOff)) == (kToneOff | kNoiseOff))
    return;

  bool tone_on[3], noise_on[3], uses_env[3];
  bool any_noise = false;
  for (int c = 0; c < 3; ++c) {
    tone_on[c] = !(mixer & (1u << c)) && tone_step_[c] <= kToneLimit;
    noise_on[c] = !(mixer & (8u << c));
    uses_env[c] = (regs_[8 + c] & kEnvelopeMode) && !(mask_ & (1u << c));
    any_noise |= noise_on[c];
  }
  // Shapes 10 and 14 repeat whole; the others repeat their second half.
  bool whole = (regs_[13] & 0x0B) == 0x0A;
  const uint32_t* noise = NoiseTable();

  constexpr int kBlock = 128;
  constexpr int kSubs = 4 * kBlock;
  uint32_t noise_bits[kSubs];
  int32_t sums[kBlock];
  // The envelope loop reads the bits even for channels without noise.
  if (!any_noise) std::fill(noise_bits, noise_bits + kSubs, 0u);

  for (int done = 0; done < count; done += kBlock) {
    int n = count - done < kBlock ? count - done : kBlock;
    int subs = 4 * n;
    if (any_noise) {
      uint32_t nc = noise_counter_;
      const uint32_t ns = noise_step_;
      for (int j = 0; j < subs; ++j) {
        noise_bits[j] = (noise[nc >> 22] >> ((nc >> 17) & 31)) & 1;
        nc += ns;
      }
      noise_counter_ = nc;
    } else {
      noise_counter_ += noise_step_ * uint32_t(subs);
    }
    for (int i = 0; i < n; ++i) sums[i] = 0;
    uint32_t env_end = envelope_counter_;

    for (int c = 0; c < 3; ++c) {
      uint32_t tc = tone_counter_[c];
      const uint32_t ts = tone_step_[c];
      tone_counter_[c] = tc + ts * uint32_t(subs);
      const int32_t level = level_[c];
      if (!uses_env[c] && level == 0) continue;
      const uint32_t t_on = tone_on[c] ? 1 : 0;
      const uint32_t n_on = noise_on[c] ? 1 : 0;
      // +amplitude while a sounding source is high, else -amplitude.
      if (uses_env[c]) {
        // Every enveloped channel walks the same envelope from the block's start.
        uint32_t ec = envelope_counter_;
        const uint32_t es = envelope_step_;
        const int32_t* shape = shape_;
        for (int i = 0, j = 0; i < n; ++i) {
          int32_t s = 0;
          for (int k = 0; k < 4; ++k, ++j) {
            int32_t e = shape[ec >> 24];
            ec += es;
            if (ec > kEnvelopeEnd)
              ec = whole ? ec & kEnvelopeEnd : (ec & (kEnvelopeSecondHalf - 1)) | kEnvelopeSecondHalf;
            int32_t high = int32_t(((tc >> 26) & t_on) | (noise_bits[j] & n_on));
            tc += ts;
            s += e * (2 * high - 1);  // no branch: the bits are random
          }
          sums[i] += s;
        }
        env_end = ec;
      } else if (!t_on && !n_on) {
        for (int i = 0; i < n; ++i) sums[i] -= 4 * level;
      } else if (!n_on) {  // tone alone, the usual case
        for (int i = 0; i < n; ++i) {
          int32_t highs = 0;
          for (int k = 0; k < 4; ++k) {
            highs += int32_t((tc >> 26) & 1);
            tc += ts;
          }
          sums[i] += level * (2 * highs - 4);
        }
      } else {
        for (int i = 0, j = 0; i < n; ++i) {
          int32_t highs = 0;
          for (int k = 0; k < 4; ++k, ++j) {
            highs += int32_t(((tc >> 26) & t_on) | noise_bits[j]);
            tc += ts;
          }
          sums[i] += level * (2 * highs - 4);
        }
      }
    }
    // The envelope advances only while a channel uses it.
    envelope_counter_ = env_end;
    int32_t* f = frames + 2 * done;
    for (int i = 0; i < n; ++i) {
      int32_t v = sums[i] / 4;
      f[2 * i] += v;
      f[2 * i + 1] += v;
    }
  }
}

}  // namespace machine
