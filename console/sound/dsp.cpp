/*
 * Emulates the sound unit's DSP: eight voices mixed to stereo with echo, FIR and noise, rendered
 * on demand at the host's rate. Register writes carry a sound-clock stamp and wait in a ring
 * queue. Mix applies each write at the first frame past its stamp, Read and Restore apply them
 * all, and SetTime applies those already due. Reads ahead of the rendered time mix frames early
 * into a catch-up buffer, which the next Render hands out first.
 */
#include "console/sound/dsp.h"

#include <algorithm>
#include <cstring>

#include "console/core/bus.h"
#include "console/sound/dsp_tables.h"

namespace console {

static_assert(kDspRegisterCount == Bus::kDspRegisterSize, "the DSP's registers are the bus's array");

namespace {

// FIR histories: module-wide, never cleared.
int32_t firHistory[2][8];
int firIndex = 0;

// Echo arithmetic is unclamped by design; it wraps like 32-bit registers
// instead of overflowing.
inline int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

inline int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// Stamps are compared by their difference, so the order holds across the
// 32-bit wrap of the sound clock.
inline bool Before(SoundClock a, SoundClock b) { return int32_t(a - b) < 0; }

}  // namespace

Dsp::Dsp(Bus& bus)
    : bus_(bus), soundRam_(bus.soundRam.data()), registers_(bus.dspRegisters.data()) {
  ComputeEnvelopeConstants();
  Reset();
}

void Dsp::Reset() {
  writePos_ = readPos_ = queued_ = 0;
  renderTime_ = 0;
  lastSetTime_ = 0;
  for (DspVoice& v : voices_) {
    v = DspVoice{};
    v.stopFlags = kStopBlockEnd;
  }
  catchUpCount_ = 0;
  lastRequestFrames_ = 0;
  catchUp_.fill(0);
  FillNoiseTable();
  noiseRate_ = 0;
  echoPos_ = 0;
  echoBuffer_[0].fill(0);
  echoBuffer_[1].fill(0);
  mainVolume_[0] = mainVolume_[1] = 127;
  echoVolume_[0] = echoVolume_[1] = 0;
  echoFeedback_ = 0;
  echoDelay_ = 0;
  echoDelayFrames_ = 0;
  echoStart_ = 0;
  echoEnabled_ = false;
  std::fill(std::begin(firCoefficients_), std::end(firCoefficients_), 0);
  firActive_ = false;
  endFlags_ = 0;
  sampleDirectory_ = 0x1E;
}

void Dsp::Restore(const uint8_t* file) {
  // The source may be registers_ itself, since the sound unit passes the bus's array, and the
  // writes below store into that array; the saved values are therefore copied first.
  uint8_t copy[kDspRegisterCount];
  std::memcpy(copy, file, sizeof copy);
  Reset();
  for (int r = 0; r < kDspRegisterCount; ++r) Write(uint8_t(r), copy[r]);
  // KON is written again last, so voices key on after every voice's pitch, source and envelope
  // registers are in place.
  Write(kDspKon, copy[kDspKon]);
}

void Dsp::QueueWrite(uint8_t reg, uint8_t value, SoundClock time) {
  // A full queue makes room by applying its oldest write early: late is
  // better than lost (a lost key-off is a stuck note).
  if (queued_ == kQueueSize) ApplyOldest();
  writeQueue_[writePos_] = {time, reg, value, 0};
  writePos_ = (writePos_ + 1) % kQueueSize;
  ++queued_;
}

void Dsp::ApplyOldest() {
  const QueuedWrite& w = writeQueue_[readPos_];
  readPos_ = (readPos_ + 1) % kQueueSize;
  --queued_;
  Write(uint8_t(w.reg), w.value);
}

void Dsp::ApplyAll() {
  while (queued_) ApplyOldest();
}

void Dsp::PendingRegisters(uint8_t* out) const {
  std::memcpy(out, registers_, kDspRegisterCount);
  // Queued writes are folded oldest first, so the latest write to a register wins. Writes to
  // out-of-range registers are skipped.
  for (int i = 0, p = readPos_; i < queued_; ++i, p = (p + 1) % kQueueSize)
    if (writeQueue_[p].reg < kDspRegisterCount) out[writeQueue_[p].reg] = writeQueue_[p].value;
}

void Dsp::Write(uint8_t reg, uint8_t value) {
  if (reg >= kDspRegisterCount) return;
  registers_[reg] = value;
  const int n = reg >> kDspVoiceShift;
  DspVoice& v = voices_[n];
  switch (reg & kDspOffsetField) {
    case kDspVolL: v.volume[0] = int8_t(value); return;
    case kDspVolR: v.volume[1] = int8_t(value); return;
    case kDspPitchL:
    case kDspPitchH:
      v.pitch = uint16_t((registers_[(reg & kDspVoiceField) | kDspPitchH] & kDspPitchHighBits) << 8 |
                         registers_[(reg & kDspVoiceField) | kDspPitchL]);
      // The step is computed from the output rate at the time of the write. Pitch 0x1000 at 32000
      // Hz goes 32000, 65536000, 2048, then 16384.
      v.step = int(((((uint32_t(v.pitch) * 32000) >> 12) << 11) / uint32_t(outputRate_)) << 3);
      return;
    case kDspSrcn: v.source = value; return;
    case kDspAdsr1:
      v.adsr1 = value;
      v.attackRate = value & kAdsr1AttackRate;
      v.decayRate = (value >> kAdsr1DecayShift) & kAdsr1DecayRate;
      SetEnvelope(v);
      return;
    case kDspAdsr2:
      v.adsr2 = value;
      v.sustainRate = value & kAdsr2SustainRate;
      v.sustainLevel = value >> kAdsr2SustainLevelShift;
      SetEnvelope(v);
      return;
    case kDspGain:
      v.gain = value;
      SetEnvelope(v);
      return;
    case kDspFir: {  // C0-C7 at 0x0F, 0x1F, ... 0x7F
      firCoefficients_[n] = int8_t(value);
      bool identity = firCoefficients_[0] == 127;
      // The filter is skipped only for the pass-through set: C0 = 127 and C1-C7 = 0.
      for (int k = 1; k < 8; ++k) identity = identity && firCoefficients_[k] == 0;
      firActive_ = !identity;
      return;
    }
    default: break;
  }
  switch (reg) {
    case kDspMvolL: mainVolume_[0] = int8_t(value); break;
    case kDspMvolR: mainVolume_[1] = int8_t(value); break;
    case kDspEvolL: echoVolume_[0] = int8_t(value); break;
    case kDspEvolR: echoVolume_[1] = int8_t(value); break;
    case kDspKon:
      for (int k = 0; k < 8; ++k)
        if (value & (1 << k)) KeyOn(k);
      break;
    case kDspKof:
      for (int k = 0; k < 8; ++k)
        if (value & (1 << k)) voices_[k].envState = kEnvRelease;
      break;
    case kDspFlg:
      echoEnabled_ = !(value & kFlgEchoOff);
      noiseRate_ = value & kFlgNoiseRate;
      break;
    case kDspEndx: endFlags_ = 0; break;
    case kDspEfb: echoFeedback_ = int8_t(value); break;
    case kDspPmon:
      // Bit k (1-7) makes voice k take its input from voice k - 1. Bit 0 is ignored, so voice 7
      // never modulates, and Mix's n + 1 stays in range.
      for (int k = 1; k < 8; ++k) {
        const bool on = value & (1 << k);
        voices_[k - 1].modulatesNext = on;
        voices_[k].modulated = on;
      }
      break;
    case kDspNon:
      for (int k = 0; k < 8; ++k) voices_[k].noiseOn = value & (1 << k);
      break;
    case kDspEon:
      for (int k = 0; k < 8; ++k) voices_[k].echoOn = value & (1 << k);
      break;
    case kDspDir: sampleDirectory_ = value; break;
    case kDspEsa: echoStart_ = value; break;
    case kDspEdl:
      echoDelay_ = value & kEdlDelay;
      // The 64-bit product keeps rate * delay from overflowing. At 32000 Hz a delay of 5 gives
      // 32000 * 80 / 1000 = 2560 frames. A delay of 0 gives 0 frames, and Mix then reuses slot 0
      // every frame.
      echoDelayFrames_ = std::min(int(int64_t(outputRate_) * echoDelay_ * 16 / 1000), kEchoFrames);
      break;
    default: break;
  }
}

uint8_t Dsp::Read(uint8_t reg, SoundClock time) {
  if (reg >= kDspRegisterCount) return 0;
  // A time behind the rendered one renders nothing.
  const int32_t ahead = int32_t(time - renderTime_);
  const int frames =
      ahead <= 0 ? 0
                 : int(std::min<uint64_t>(uint64_t(outputRate_) * uint32_t(ahead) / clockRate_,
                                          kCatchUpFrames));
  // Frames are mixed early only while the caught-up total stays below the last request's size and
  // fits the buffer. Before the first Render the last request is 0, so nothing is mixed.
  if (frames != 0 && catchUpCount_ + frames < lastRequestFrames_ &&
      catchUpCount_ + frames <= kCatchUpFrames) {
    Mix(frames, &catchUp_[2 * catchUpCount_]);
    renderTime_ = time;
    catchUpCount_ += frames;
  }
  // Every queued write is applied before the read, whatever its stamp, so the read sees all writes
  // made so far.
  ApplyAll();
  if ((reg & kDspOffsetField) == kDspEnvx || (reg & kDspOffsetField) == kDspOutx) {
    const DspVoice& v = voices_[reg >> kDspVoiceShift];
    return (v.stopFlags & kStopBlockEnd) ? 0 : uint8_t(v.envLevel >> kEnvLevelShift);
  }
  if (reg == kDspEndx) return endFlags_;
  return registers_[reg];
}

void Dsp::Render(AudioRequest& request) {
  // Only 16-bit blocks at a usable rate are filled; anything else is left as it is.
  if (request.bitsPerSample != 16 || !request.samples || request.frames <= 0 ||
      request.rate < kMinRate || request.rate > kMaxRate)
    return;
  outputRate_ = request.rate;
  int n = request.frames;
  lastRequestFrames_ = n;
  int16_t* out = request.samples;
  if (catchUpCount_ > 0) {
    // Frames are stereo pairs of 16-bit samples, 4 bytes each. With 100 frames caught up and 800
    // requested, the 100 are copied and 700 mixed. With 900 caught up, 800 are copied and the
    // other 100 moved to the front.
    if (catchUpCount_ > n) {
      std::memcpy(out, catchUp_.data(), size_t(n) * 4);
      std::memmove(catchUp_.data(), &catchUp_[2 * n], size_t(catchUpCount_ - n) * 4);
      catchUpCount_ -= n;
      return;
    }
    std::memcpy(out, catchUp_.data(), size_t(catchUpCount_) * 4);
    out += 2 * catchUpCount_;
    n -= catchUpCount_;
    catchUpCount_ = 0;
  }
  Mix(n, out);
}

void Dsp::SetTime(SoundClock time) {
  renderTime_ = time;
  if (Before(time, lastSetTime_)) {
    ApplyAll();  // the clock went back (reset or load): nothing queued can wait for it
  } else {
    // Writes stamped before the new render time would all land on the next
    // block's first frame; applying them now is the same, and keeps them
    // from ageing past the half-range of the clock.
    while (queued_ && Before(writeQueue_[readPos_].time, time)) ApplyOldest();
  }
  lastSetTime_ = time;
}

void Dsp::Mix(int frames, int16_t* out) {
  // Each output frame spans step sound-clock units. A write is applied before the first frame
  // whose end time is past its stamp.
  const uint32_t step = clockRate_ / uint32_t(outputRate_);
  SoundClock t = renderTime_;
  for (int f = 0; f < frames; ++f) {
    t += step;
    while (queued_ && Before(writeQueue_[readPos_].time, t)) ApplyOldest();

    int32_t mainL = 0, mainR = 0, echoInL = 0, echoInR = 0;
    for (int n = 0; n < 8; ++n) {
      DspVoice& v = voices_[n];
      if (v.stopFlags) continue;
      const int o = v.noiseOn ? NoiseOutput(v) : SampleOutput(v);
      // The output is handed to voice n + 1, which is mixed later in this same pass.
      if (v.modulatesNext) voices_[n + 1].modulationInput = o;
      const int32_t l = v.volume[0] * o / 128, r = v.volume[1] * o / 128;
      mainL += l;
      mainR += r;
      if (v.echoOn) {
        echoInL += l;
        echoInR += r;
      }
    }

    int32_t outL, outR;
    if (echoEnabled_) {
      // The slot at echoPos_ holds input written echoDelayFrames_ frames earlier. It is read as
      // the echo, then overwritten with this frame's echo input plus feedback.
      int32_t e[2] = {echoBuffer_[0][echoPos_], echoBuffer_[1][echoPos_]};
      if (firActive_) {
        for (int s = 0; s < 2; ++s) {
          firHistory[s][firIndex] = e[s];
          int32_t sum = 0;
          for (int k = 0; k < 8; ++k)
            sum = WrapAdd(sum, WrapMul(firCoefficients_[k], firHistory[s][(firIndex - k) & 7]));
          e[s] = sum / 128;
        }
        firIndex = (firIndex + 1) & 7;
      }
      echoBuffer_[0][echoPos_] = WrapAdd(echoInL, WrapMul(echoFeedback_, e[0]) / 128);
      echoBuffer_[1][echoPos_] = WrapAdd(echoInR, WrapMul(echoFeedback_, e[1]) / 128);
      if (++echoPos_ >= echoDelayFrames_) echoPos_ = 0;
      outL = WrapAdd(WrapMul(mainVolume_[0], mainL), WrapMul(echoVolume_[0], e[0])) / 128;
      outR = WrapAdd(WrapMul(mainVolume_[1], mainR), WrapMul(echoVolume_[1], e[1])) / 128;
    } else {
      outL = mainVolume_[0] * mainL / 128;
      outR = mainVolume_[1] * mainR / 128;
    }
    // Only the final sums are clamped to 16 bits; voice sums and the echo buffer keep their full
    // 32-bit range.
    out[2 * f] = Clamp16(outL);
    out[2 * f + 1] = Clamp16(outR);
  }
  renderTime_ = t;
}

}  // namespace console
