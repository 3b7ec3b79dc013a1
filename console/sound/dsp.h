// The sound DSP: 128 registers, eight BRR sample voices, echo with an 8-tap
// FIR, rendered straight at the host's rate. Register writes of the sound
// processor are queued with their sound-clock stamps and applied at the
// output frame they fall into.
#pragma once

#include <array>
#include <cstdint>

#include "console/core/host.h"
#include "console/core/types.h"

namespace console {

class Bus;

// Register addresses (voice registers: voice << 4 | offset).
enum DspRegister : uint8_t {
  kDspVolL = 0x0, kDspVolR = 0x1, kDspPitchL = 0x2, kDspPitchH = 0x3, kDspSrcn = 0x4,
  kDspAdsr1 = 0x5, kDspAdsr2 = 0x6, kDspGain = 0x7, kDspEnvx = 0x8, kDspOutx = 0x9,
  kDspMvolL = 0x0C, kDspMvolR = 0x1C, kDspEvolL = 0x2C, kDspEvolR = 0x3C,
  kDspKon = 0x4C, kDspKof = 0x5C, kDspFlg = 0x6C, kDspEndx = 0x7C,
  kDspEfb = 0x0D, kDspPmon = 0x2D, kDspNon = 0x3D, kDspEon = 0x4D,
  kDspDir = 0x5D, kDspEsa = 0x6D, kDspEdl = 0x7D, kDspFir = 0x0F,
};

// Register address fields: voice registers are voice << 4 | offset; 0x80-0xFF
// are no registers (they read 0, writes are lost).
constexpr uint8_t kDspRegisterCount = 0x80;
constexpr int kDspVoiceShift = 4;
constexpr uint8_t kDspOffsetField = 0x0F;
constexpr uint8_t kDspVoiceField = 0xF0;

// Register bits.
constexpr uint8_t kDspPitchHighBits = 0x3F;   // P(H): pitch bits 8-13
constexpr uint8_t kAdsr1Enable = 0x80;        // ADSR(1): ADSR, not GAIN
constexpr int kAdsr1DecayShift = 4;           //   decay rate, bits 4-6
constexpr uint8_t kAdsr1DecayRate = 0x07;
constexpr uint8_t kAdsr1AttackRate = 0x0F;
constexpr int kAdsr2SustainLevelShift = 5;    // ADSR(2): sustain level, bits 5-7
constexpr uint8_t kAdsr2SustainRate = 0x1F;
constexpr uint8_t kGainMode = 0x80;           // GAIN: clear, a direct level in bits 0-6
constexpr uint8_t kGainIncrease = 0x40;       //   set: up, else down
constexpr uint8_t kGainCurve = 0x20;          //   up: bent line; down: exponential
constexpr uint8_t kGainRate = 0x1F;
constexpr uint8_t kFlgEchoOff = 0x20;         // FLG: echo buffer writes off
constexpr uint8_t kFlgNoiseRate = 0x1F;
constexpr uint8_t kEdlDelay = 0x0F;           // EDL: 16 ms steps

// A BRR block: a header byte, then 16 four-bit samples.
constexpr int kBrrBlockBytes = 9;
constexpr int kBrrShiftShift = 4;             // header bits 4-7: the shift
constexpr int kBrrFilterShift = 2;            // header bits 2-3: the filter
constexpr uint8_t kBrrFilter = 0x03;
constexpr uint8_t kBrrLoop = 0x02;
constexpr uint8_t kBrrEnd = 0x01;

// Envelope levels are 16-bit; GAIN's direct level and ENVX are its top 7 bits.
constexpr int kEnvLevelShift = 9;

// Why a voice is silent (DspVoice::stopFlags).
constexpr int kStopBlockEnd = 1;   // ended at a block without loop
constexpr int kStopEnvelope = 2;   // the envelope ran out

// Envelope states.
enum DspEnvState {
  kEnvStart, kEnvAttack, kEnvDecay, kEnvSustain, kEnvRelease, kEnvLinearUp,
  kEnvBentUp, kEnvLinearDown, kEnvExpDown, kEnvHold, kEnvEnded,
};

struct DspVoice {
  int volume[2];
  uint16_t pitch;
  int step;                 // sample positions per output frame, 14 fraction bits
  uint8_t source, adsr1, adsr2, gain;
  bool noiseOn, echoOn, modulatesNext, modulated, adsrMode;
  int attackRate, decayRate, sustainRate, sustainLevel;
  int attackStep, decayStep, sustainStep, sustainThreshold, releaseStep;
  int position;             // sample index << kPositionShift | fraction; noise phase for noise voices
  int envAccumulator, envState, envLevel;  // level 0..0xFF00
  int modulationInput;
  int stopFlags;            // kStopBlockEnd, kStopEnvelope
  bool blockEnd, blockLoop;
  int brrAddress;
  int32_t history1, history2;
  int16_t samples[17];      // [0] last sample of the previous block, [1..16] this block
};

// Sample positions carry 14 fraction bits.
constexpr int kPositionShift = 14;
constexpr int kPositionFraction = (1 << kPositionShift) - 1;

class Dsp {
 public:
  static constexpr int kQueueSize = 10000;
  static constexpr int kCatchUpFrames = 10000;
  static constexpr int kEchoFrames = 12000;
  static constexpr int kNoiseSize = 32768;
  // Requests outside these rates get no samples (the shell asks 44100).
  static constexpr int kMinRate = 1000;
  static constexpr int kMaxRate = 384000;

  explicit Dsp(Bus& bus);

  void Reset();
  // Reset, then every register rewritten from `file`, KON once more at the end.
  void Restore(const uint8_t* file);
  void QueueWrite(uint8_t reg, uint8_t value, SoundClock time);
  void Write(uint8_t reg, uint8_t value);
  uint8_t Read(uint8_t reg, SoundClock time);
  void Render(AudioRequest& request);
  void SetTime(SoundClock time);
  void SetClock(uint32_t rate) { clockRate_ = rate; }

  // The register file as it will be once every queued write is applied.
  void PendingRegisters(uint8_t* out) const;

  int Queued() const { return queued_; }
  SoundClock RenderTime() const { return renderTime_; }
  const DspVoice& Voice(int n) const { return voices_[n & 7]; }
  int EchoDelayFrames() const { return echoDelayFrames_; }
  bool FirActive() const { return firActive_; }
  uint8_t EndFlags() const { return endFlags_; }

 private:
  struct QueuedWrite {
    SoundClock time;
    uint16_t reg;
    uint8_t value;
    uint8_t spare;
  };

  void ApplyOldest();
  void ApplyAll();
  void Mix(int frames, int16_t* out);
  void KeyOn(int n);
  void SetEnvelope(DspVoice& v);
  void StepEnvelope(DspVoice& v);
  void DecodeBrr(DspVoice& v);
  int SampleOutput(DspVoice& v);
  int NoiseOutput(DspVoice& v);
  uint16_t DirectoryEntry(int source, int offset) const;
  void FillNoiseTable();

  Bus& bus_;
  uint8_t* soundRam_;
  uint8_t* registers_;
  int outputRate_ = 48000;
  int envelopePeriod_ = 196608000;
  std::array<QueuedWrite, kQueueSize> writeQueue_{};
  int writePos_ = 0, readPos_ = 0, queued_ = 0;
  SoundClock renderTime_ = 0;
  SoundClock lastSetTime_ = 0;
  uint32_t clockRate_ = 43008000;
  DspVoice voices_[8]{};
  uint8_t noiseRate_ = 0;
  uint8_t sampleDirectory_ = 0x1E;
  uint8_t endFlags_ = 0;
  int mainVolume_[2] = {127, 127};
  int echoVolume_[2] = {0, 0};
  uint8_t echoStart_ = 0;
  int echoDelay_ = 0;
  int echoDelayFrames_ = 0;
  int8_t echoFeedback_ = 0;
  bool echoEnabled_ = false;
  int firCoefficients_[8] = {};
  bool firActive_ = false;
  int catchUpCount_ = 0;
  std::array<int16_t, 2 * kCatchUpFrames> catchUp_{};
  int lastRequestFrames_ = 0;
  std::array<int32_t, kEchoFrames> echoBuffer_[2]{};
  int echoPos_ = 0;
  std::array<int16_t, kNoiseSize> noiseTable_{};
};

}  // namespace console
