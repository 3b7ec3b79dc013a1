// The ADPCM-B unit: its registers, the sample memory in either layout
// (bytes, or eight bit planes) and the decoder with its interpolation.
#include "machine/sound/opn_core.h"

#include "machine/sound/sound_math.h"

namespace machine {

namespace {

// Volumes are in half-decibel steps, since the gain is 10^(volume/40). Above 20 the volume is
// capped: 20 gives 10^0.5 × 65536 ≈ 207243. Below -191 the gain is 0 and the unit is silent.
constexpr int kVolumeCap = 20;
constexpr int kVolumeFloor = -191;

// Control 1 (0x100).
constexpr uint32_t kStart = 0x80;
constexpr uint32_t kRecord = 0x40;
constexpr uint32_t kMemory = 0x20;
constexpr uint32_t kRepeat = 0x10;
constexpr uint32_t kReset = 0x01;
// Control 2 (0x101).
constexpr uint32_t kLeft = 0x80;
constexpr uint32_t kRight = 0x40;
constexpr uint32_t kBitPlanes = 0x02;
// Flag control (0x110).
constexpr uint32_t kClearFlags = 0x80;

constexpr uint32_t kByteMask = 0x3FFFF;   // byte layout: byte index
constexpr uint32_t kPlaneMask = 0x7FFF;   // bit-plane layout: byte within a plane
constexpr uint32_t kPlaneSize = 0x8000;

constexpr int32_t kStepTable[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
constexpr int32_t kScaleTable[8] = {57, 57, 57, 57, 77, 102, 128, 153};

constexpr int32_t kFrac = 8192;  // interpolation counter per decoded sample

}  // namespace

void OpnaCore::SetVolumeADPCM(int volume) {
  if (volume > kVolumeCap) volume = kVolumeCap;
  adpcm_volume_ = volume < kVolumeFloor
                      ? 0
                      : soundmath::ToInt32(soundmath::Trunc(soundmath::Pow10(volume / 40.0) * 65536));
  // The effective gain multiplies the level register by the 16.16 volume and shifts right by 12.
  // For example, level 255 at volume 0 (65536) gives 255 × 16 = 4080.
  adpcm_effective_ = int32_t(int64_t(adpcm_level_) * adpcm_volume_ >> 12);
}

void OpnaCore::WriteAdpcm(uint32_t reg, uint32_t value) {
  value &= 0xFF;
  reg &= 0x1F;
  // Only registers 0x00 to 0x0F are stored, which is what word() reads back.
  if (reg < 16) adpcm_reg_[reg] = uint8_t(value);
  auto word = [this](uint32_t r) { return uint32_t(adpcm_reg_[r]) | uint32_t(adpcm_reg_[r + 1]) << 8; };
  switch (reg) {
    case 0x00:  // control 1
      // A start bit is ignored while already playing. Otherwise playback restarts at the start
      // address with the predictor cleared and the step at its minimum of 127.
      if ((value & kStart) && !playing_) {
        position_ = start_;
        playing_ = true;
        x_ = 0;
        d_ = 127;
        counter_ = 0;
      }
      // Reset is checked after start, so a value with both bits set leaves the unit stopped.
      if (value & kReset) {
        // Stopped here, playback leaves no interpolation behind either.
        playing_ = false;
        counter_ = previous_ = current_ = last_scaled_ = 0;
      }
      control1_ = value;
      break;
    case 0x01: control2_ = value; break;  // control 2
    case 0x02: case 0x03:                 // start address
      // Addresses are in units of 64 position steps. In the byte layout a position advances 16 per
      // byte, so a unit is 4 bytes: start word 0x0010 gives position 0x400, which is byte 0x40.
      start_ = word(2) << 6;
      position_ = start_;
      break;
    // The stop address is exclusive: word 0 gives 64, the end of the first unit.
    case 0x04: case 0x05: stop_ = (word(4) + 1) << 6; break;  // stop address
    case 0x08:                                                // data
      // The CPU writes memory only when the memory and record bits are both set.
      if ((control1_ & (kMemory | kRecord)) == (kMemory | kRecord)) {
        WriteMemoryByte(value);
        AdpcmAccessDone();
        SetStatus(kStatusReady);
      }
      break;
    case 0x09: case 0x0A:  // delta-N
      // Delta-N is held at 256 or more, and the per-frame step derived from it scales with
      // step_scale_.
      delta_n_ = word(9) < 256 ? 256 : word(9);
      adpcm_step_ = int32_t(int64_t(delta_n_) * step_scale_ >> 16);
      break;
    case 0x0B:  // level
      adpcm_level_ = int32_t(value);
      adpcm_effective_ = int32_t(int64_t(adpcm_level_) * adpcm_volume_ >> 12);
      break;
    case 0x0C: case 0x0D: limit_ = (word(12) + 1) << 6; break;  // limit address
    case 0x10:                                                 // flag control
      if (value & kClearFlags) {
        status_ = 0;
        // Clearing the flags re-evaluates the interrupt through register 0x29 and the status mask.
        Intr((reg29_ & status_ & status_mask_) != 0);
      } else {
        // Set bits mask the matching status flags; the mask is kept inverted so it can be ANDed
        // with the status.
        status_mask_ = ~(value & 0x1F);
      }
      break;
    default: break;
  }
}

void OpnaCore::WriteMemoryByte(uint32_t value) {
  if (!adpcm_memory_) return;
  if (control2_ & kBitPlanes) {
    // In the bit-plane layout each byte is spread over eight planes at the same bit. Position 0x12
    // gives byte 1 of each plane and bit 1, and the position advances 2 per byte.
    uint32_t at = (position_ >> 4) & kPlaneMask;
    uint8_t bit = uint8_t(1u << ((position_ >> 1) & 7));
    for (int k = 0; k < 8; ++k) {
      uint8_t& b = adpcm_memory_[k * kPlaneSize + at];
      b = (value >> k) & 1 ? b | bit : b & ~bit;
    }
    position_ += 2;
  } else {
    adpcm_memory_[(position_ >> 4) & kByteMask] = uint8_t(value);
    position_ += 16;
  }
}

uint32_t OpnaCore::ReadMemoryByte() {
  if (!adpcm_memory_) return 0;
  uint32_t v = 0;
  if (control2_ & kBitPlanes) {
    uint32_t at = (position_ >> 4) & kPlaneMask;
    uint32_t bit = (position_ >> 1) & 7;
    for (int k = 0; k < 8; ++k) v |= ((adpcm_memory_[k * kPlaneSize + at] >> bit) & 1u) << k;
    position_ += 2;
  } else {
    v = adpcm_memory_[(position_ >> 4) & kByteMask];
    position_ += 16;
  }
  return v;
}

void OpnaCore::AdpcmAccessDone() {
  // Reaching stop raises end-of-data; reaching limit wraps the position to 0.
  if (position_ == stop_) {
    SetStatus(kStatusEndOfData);
    pending_status_ = kStatusEndOfData;
    position_ &= 0x3FFFFF;
  }
  if (position_ == limit_) position_ = 0;
}

// The read latch hands out the byte fetched before.
uint32_t OpnaCore::ReadAdpcmData() {
  // The caller receives the byte fetched on the previous read, so the first read after setting up
  // returns the old latch.
  uint32_t result = read_latch_;
  if ((control1_ & (kMemory | kRecord)) == kMemory) {
    read_latch_ = uint8_t(ReadMemoryByte());
    AdpcmAccessDone();
    if (position_ < stop_) SetStatus(kStatusReady);
  }
  return result;
}

int32_t OpnaCore::DecodeNibble() {
  uint32_t n = 0;
  bool low_done;
  if (!adpcm_memory_) {
    low_done = true;
  } else if (control2_ & kBitPlanes) {
    uint32_t at = (position_ >> 4) & kPlaneMask;
    uint32_t bit = (position_ >> 1) & 7;
    // The high nibble is at an even position in planes 4 to 7, the low nibble at an odd one in
    // planes 0 to 3; each nibble advances the position by 1.
    int base = (position_ & 1) ? 0 : 4;  // high nibble first
    for (int k = 0; k < 4; ++k) n |= ((adpcm_memory_[(base + k) * kPlaneSize + at] >> bit) & 1u) << k;
    low_done = position_ & 1;
    position_ += 1;
  } else {
    uint32_t b = adpcm_memory_[(position_ >> 4) & kByteMask];
    low_done = position_ & 8;
    n = low_done ? b & 15 : b >> 4;
    position_ += 8;
  }
  // For example, n = 7 with d = 127 adds 15 × 127 / 8 = 238 to x, and d becomes 127 × 153 / 64 =
  // 303.
  int32_t x = x_ + kStepTable[n] * d_ / 8;
  x_ = x < -32768 ? -32768 : x > 32767 ? 32767 : x;
  int32_t d = d_ * kScaleTable[n & 7] / 64;
  d_ = d < 127 ? 127 : d > 24576 ? 24576 : d;

  // Stop and limit are checked only after a low nibble, which is at a byte boundary. Repeat mode
  // restarts at the start address with the predictor cleared.
  if (low_done) {
    if (position_ == stop_) {
      if (control1_ & kRepeat) {
        position_ = start_;
        x_ = 0;
        d_ = 127;
      } else {
        position_ &= kByteMask;
        SetStatus(kStatusEndOfData);
        playing_ = false;
      }
    }
    if (position_ == limit_) position_ = 0;
  }
  return x_;
}

void OpnaCore::MixAdpcm(int32_t* frames, int count) {
  if (!playing_ || adpcm_step_ <= 0) return;
  bool left = control2_ & kLeft;
  bool right = control2_ & kRight;
  int i = 0;
  for (; i < count && playing_; ++i) {
    // The counter falls by adpcm_step_ each output frame and gains 8192 per decoded nibble, so
    // each nibble lasts 8192 / step frames.
    while (counter_ < 0 && playing_) {
      counter_ += kFrac;
      previous_ = current_;
      int32_t s = int32_t(int64_t(DecodeNibble()) * adpcm_effective_ >> 13);
      current_ = last_scaled_ + s;
      last_scaled_ = s;
    }
    if (!playing_) break;
    // This is linear interpolation between the two values. A counter of 2048 gives a quarter of
    // previous_ and three quarters of current_.
    int32_t out = int32_t((int64_t(counter_) * previous_ + int64_t(kFrac - counter_) * current_) >> 13);
    if (left) frames[2 * i] += out;
    if (right) frames[2 * i + 1] += out;
    counter_ -= adpcm_step_;
  }
  if (playing_) return;
  // The decode ended playback in frame i: the rest of the call ramps the
  // last value out, and then the interpolation starts afresh.
  for (; i < count && previous_ != 0; ++i) {
    if (counter_ < 0) {
      previous_ = current_;
      current_ = 0;
      counter_ += kFrac;
    }
    int32_t out = int32_t(int64_t(counter_) * current_ >> 13);
    if (left) frames[2 * i] += out;
    if (right) frames[2 * i + 1] += out;
    counter_ -= adpcm_step_;
  }
  // All interpolation state is zeroed, so the next start begins from silence.
  counter_ = previous_ = current_ = last_scaled_ = 0;
}

}  // namespace machine
