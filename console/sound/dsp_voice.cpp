// The eight DSP voices: BRR decoding, pitch, noise, modulation, envelopes.
#include <cmath>

#include "console/core/types.h"
#include "console/sound/dsp.h"
#include "console/sound/dsp_tables.h"

namespace console {

uint32_t decayBase = 0;
uint32_t sustainBase = 0;
uint32_t noiseSeed = 1;

// Counts how many 255/256 steps take a level from full to 1/8 (decayBase) and to 1/10
// (sustainBase), times 1000. ln(1/8) / ln(255/256) is about 531.3, so decayBase is about 531300;
// sustainBase comes out near 588300.
void ComputeEnvelopeConstants() {
  const long double step = std::log(255.0L / 256.0L);
  decayBase = uint32_t(1000.0L * std::log(1.0L / 8.0L) / step);
  sustainBase = uint32_t(1000.0L * std::log(0.1L) / step);
}

// The noise table's generator: a C run time's rand(), written out.
constexpr uint32_t kRandMax = 0x7FFF;
// Sound RAM addresses wrap at 64 KB.
constexpr uint32_t kSoundRamMask = 0xFFFF;
// GAIN's bent line climbs at a quarter of the rate above this level.
constexpr int kBentLineKnee = 0xC000;

// Each call continues from the current noiseSeed, so a second Dsp gets a different table than the
// first.
void Dsp::FillNoiseTable() {
  for (int k = 0; k < kNoiseSize; ++k) {
    noiseSeed = noiseSeed * 214013u + 2531011u;
    const int r = int((noiseSeed >> 16) & kRandMax);
    // This maps r from 0..32767 to -16384..16384. For example, 0 gives -16384 and 32767 gives
    // 16384.
    noiseTable_[k] = int16_t(r * 32768 / 32767 - 16384);
  }
}

uint16_t Dsp::DirectoryEntry(int source, int offset) const {
  // Each source has a 4-byte entry at page sampleDirectory_: offset 0 holds the start address and
  // offset 2 the loop address. For example, directory 0x1E and source 3 give 0x1E0C. Both bytes
  // are masked, so an entry at 0xFFFF takes its high byte from address 0.
  const uint32_t at = uint32_t(sampleDirectory_ * 256 + source * 4 + offset);
  return uint16_t(soundRam_[at & kSoundRamMask] | soundRam_[(at + 1) & kSoundRamMask] << 8);
}

void Dsp::KeyOn(int n) {
  DspVoice& v = voices_[n];
  v.stopFlags &= ~(kStopBlockEnd | kStopEnvelope);
  v.position = 0;
  endFlags_ &= uint8_t(~(1 << n));
  if (v.adsrMode) {
    v.envState = kEnvStart;
  } else if (!(v.gain & kGainMode)) {
    v.envLevel = v.gain << kEnvLevelShift;
    v.envState = kEnvHold;
  }  // a GAIN ramp carries on as it stands
  v.brrAddress = DirectoryEntry(v.source, 0);
  v.history1 = v.history2 = 0;
  // Decodes the first block at once so samples[] is valid before the first SampleOutput.
  // samples[0] still receives the previous note's last sample.
  DecodeBrr(v);
}

void Dsp::DecodeBrr(DspVoice& v) {
  const uint8_t header = soundRam_[v.brrAddress & kSoundRamMask];
  int shift = header >> kBrrShiftShift;
  // Shifts 13-15 become 9-11. For example, header 0xD0 gives 13, which becomes 9.
  if (shift > 12) shift -= 4;
  const int filter = (header >> kBrrFilterShift) & kBrrFilter;
  v.blockLoop = header & kBrrLoop;
  v.blockEnd = header & kBrrEnd;
  v.samples[0] = v.samples[16];
  for (int i = 0; i < 16; ++i) {
    const uint8_t byte = soundRam_[(v.brrAddress + 1 + i / 2) & kSoundRamMask];
    // The high nibble comes first. (nibble ^ 8) - 8 sign-extends it, so 0xF gives -1 and 0x8 gives
    // -8.
    const int nibble = (i & 1) ? (byte & 0x0F) : (byte >> 4);
    // 64-bit sums, wrapped back to 32 bits: the history is unclamped.
    int64_t s = int64_t((nibble ^ 8) - 8) * (1 << shift);
    const int64_t p1 = v.history1, p2 = v.history2;
    switch (filter) {
      case 0:
        v.history2 = int32_t(p1);
        break;
      case 1: {
        // Filter 1 uses the previous sample cut to 16 bits, and filter 2 clears its low bits
        // first.
        const int16_t q = int16_t(p1);
        s += q * 15 / 16;
        v.history2 = q;
        break;
      }
      case 2:
        s += (122 * (p1 & ~int64_t(3)) - 60 * (p2 & ~int64_t(1))) / 64;
        v.history2 = int16_t(p1 & ~int64_t(3));
        break;
      default:
        s += (115 * p1 - 52 * p2) / 64;
        v.history2 = int16_t(p1);
        break;
    }
    // history1 keeps 32 wrapped bits for the next step, while the stored sample keeps only the low
    // 16.
    v.history1 = int32_t(uint32_t(uint64_t(s)));
    v.samples[1 + i] = int16_t(uint16_t(uint64_t(s)));
  }
  v.brrAddress = (v.brrAddress + kBrrBlockBytes) & kSoundRamMask;
}

int Dsp::SampleOutput(DspVoice& v) {
  // step 0x4000 advances one source sample per frame. With modulation, d is scaled by 1 +
  // modulationInput/32768.
  int d = v.step;
  if (v.modulated) d += int(int64_t(d) * v.modulationInput / 32768);
  v.position += d;
  int j = v.position >> kPositionShift;
  // Each whole block passed decodes the next one. An end block sets this voice's END bit, then
  // either reloads the loop address or stops with j wrapped into the block.
  while (j > 15) {
    j -= 16;
    if (v.blockEnd) {
      endFlags_ |= uint8_t(1 << (&v - voices_));
      if (v.blockLoop) {
        v.brrAddress = DirectoryEntry(v.source, 2);
        DecodeBrr(v);
      } else {
        v.stopFlags |= kStopBlockEnd;
        j &= 15;
        break;
      }
    } else {
      DecodeBrr(v);
    }
  }
  v.position = (v.position & kPositionFraction) | (j << kPositionShift);
  const int f = v.position & kPositionFraction;
  // This is linear interpolation between samples[j] and samples[j+1], where j is at most 15. For
  // example, f = 8192 gives their average.
  const int s = (v.samples[j] * (16384 - f) + v.samples[j + 1] * f) / 16384;
  StepEnvelope(v);
  return int(int64_t(v.envLevel) * s / 65536);
}

int Dsp::NoiseOutput(DspVoice& v) {
  // At 32000 Hz and 48000 frames, the phase advances by 10922, about 2/3 of an entry per frame.
  // Rate 0 freezes the index.
  v.position += (DspNoiseRates[noiseRate_] << kPositionShift) / outputRate_;
  int k = v.position >> kPositionShift;
  while (k >= kNoiseSize) {
    k -= kNoiseSize;
    // Wrapping drops the fraction bits.
    v.position = k << kPositionShift;
  }
  const int s = noiseTable_[k];
  StepEnvelope(v);
  return (v.envLevel * s) >> 16;
}

void Dsp::SetEnvelope(DspVoice& v) {
  v.releaseStep = kReleaseStep;
  if (v.adsr1 & kAdsr1Enable) {
    v.adsrMode = true;
    const uint32_t t = DspAttackTimes[v.attackRate];
    const uint32_t rate = uint32_t(outputRate_);
    // For 10 ms at 48000, attackStep is 2176. Attack uses acc >> 4, so the level rises 136 per
    // frame and reaches 0xFF00 in 480 frames, which is 10 ms. A time of 0 uses the 1 ms formula.
    v.attackStep = int(t ? 1044480000u / t / rate : 1044480000u / rate);
    // For sustain level 3 this gives 127 << 8 = 32512; sustain level 7 gives 0xFF00.
    v.sustainThreshold = (((v.sustainLevel + 1) * 255) / 8) << 8;
    v.decayStep = int((decayBase << 12) / DspDecayTimes[v.decayRate]);
    // A sustain rate of 0 gives step 0, which leaves the level unchanged.
    v.sustainStep = v.sustainRate ? int((sustainBase << 12) / DspSustainTimes[v.sustainRate]) : 0;
    return;
  }
  v.adsrMode = false;
  const uint8_t g = v.gain;
  const int rate = g & kGainRate;
  if (!(g & kGainMode)) {
    // A direct level does not revive a releasing or ended voice.
    if (v.envState != kEnvRelease && v.envState != kEnvEnded) {
      v.envState = kEnvHold;
      v.envLevel = g << kEnvLevelShift;
    }
  } else if (g & kGainIncrease) {
    // For 64 ms the step is 16384000. With the default period, that is one +256 step every 12
    // frames, so 255 steps take 3060 frames, about 64 ms. Rate 0 freezes the level.
    v.attackStep = rate ? int(1048576000u / DspGainTimes[rate]) : 0;
    v.envState = (g & kGainCurve) ? kEnvBentUp : kEnvLinearUp;
  } else if (!(g & kGainCurve)) {
    v.decayStep = rate ? int(1048576000u / DspGainTimes[rate]) : 0;
    v.envState = kEnvLinearDown;
  } else {
    v.decayStep = rate ? int((sustainBase << 12) / DspExpDecreaseTimes[rate]) : 0;
    v.envState = kEnvExpDown;
  }
}

void Dsp::StepEnvelope(DspVoice& v) {
  const int period = envelopePeriod_;
  int& acc = v.envAccumulator;
  int& level = v.envLevel;
  switch (v.envState) {
    // The voice outputs one frame at level 0 before the attack starts.
    case kEnvStart:
      acc = 0;
      level = 0;
      v.envState = kEnvAttack;
      break;
    case kEnvAttack:
      acc += v.attackStep;
      level = acc >> 4;
      if (level > kEnvFull) {
        level = kEnvFull;
        acc = period;
        v.envState = kEnvDecay;
      }
      break;
    case kEnvDecay:
      // Sustain level 7 skips the decay and holds at full.
      if (v.sustainLevel == 7) {
        v.envState = kEnvSustain;
        level = kEnvFull;
        acc = period;
      }
      // Each time acc goes below zero, the level is multiplied by 255/256 and acc is refilled by
      // one period. This makes the decay reach 1/8 in the table's time.
      for (acc -= v.decayStep; acc < 0; acc += period) level -= level >> 8;
      if (level <= v.sustainThreshold) {
        level = v.sustainThreshold;
        acc = period;
        v.envState = kEnvSustain;
      }
      break;
    case kEnvSustain:
      for (acc -= v.sustainStep; acc < 0; acc += period) level -= level >> 8;
      // Sustain drops to release once the level falls under kSustainFloor.
      if (level < kSustainFloor) v.envState = kEnvRelease;
      break;
    case kEnvRelease:
      // Against the default period this gives about 0.66 steps of 256 per frame. Going from full
      // to end takes about 384 frames, which is 8 ms at 48000.
      for (acc -= v.releaseStep; acc < 0; acc += period) {
        level -= 256;
        if (level <= 256) {
          level = 0;
          v.envState = kEnvEnded;
          break;
        }
      }
      break;
    case kEnvLinearUp:
    case kEnvBentUp:
      for (acc -= v.attackStep; acc < 0; acc += period) {
        // Once past full, further crossings still drain acc but add nothing.
        if (level > kEnvFull) continue;
        level += (v.envState == kEnvBentUp && level >= kBentLineKnee) ? 64 : 256;
      }
      if (level > kEnvFull) {
        level = kEnvFull;
        v.envState = kEnvHold;
      }
      break;
    case kEnvLinearDown:
      for (acc -= v.decayStep; acc < 0; acc += period)
        if (level >= 0) level -= 256;
      if (level <= 0) {
        level = 0;
        v.envState = kEnvHold;
      }
      break;
    case kEnvExpDown:
      for (acc -= v.decayStep; acc < 0; acc += period) level -= level >> 8;
      if (level < 256) {
        level = 0;
        v.envState = kEnvHold;
      }
      break;
    case kEnvHold:
      break;
    default:  // ended
      // The ended state marks kStopEnvelope on every call.
      level = 0;
      v.stopFlags |= kStopEnvelope;
      break;
  }
}

}  // namespace console
