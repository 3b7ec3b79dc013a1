// The sound end of the machine host: the mixer, plus the output rate and
// buffer chosen from the configuration, the one sound driver that plays
// them (with a fallback when the first choice will not start), and the WAV
// recorder the driver pulls through.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/host/sound_driver.h"
#include "machine/host/wav_recorder.h"
#include "machine/sound/sound_mixer.h"

namespace machine {

struct ConfigRecord;

class SoundOutput : public SoundMixer {
 public:
  // Output rate by SoundMode 0..3.
  static constexpr uint32_t kRates[4] = {0, 11025, 22050, 44100};
  static constexpr uint32_t kMinOutputRate = 8000;  // below: sound off
  static constexpr uint32_t kIdleMixerRate = 100;   // the mixer's rate while off
  static constexpr int kChannels = 2;

  // `factory` makes the drivers; null leaves the sound off.
  explicit SoundOutput(SoundDriverFactory* factory);
  ~SoundOutput();

  // Nothing is output until the first ApplyConfig.
  bool Init(EventScheduler* scheduler, MachineClock* clock, void* window);
  void ApplyConfig(const ConfigRecord& record);
  // The same values as last time change nothing (true); refused (false)
  // while a recording runs.
  bool SetOutput(uint32_t rate, int ms, bool wave_out);
  // Starts the sound again from the present emulated time with an empty
  // buffer, after the machine's clock jumped (a snapshot was loaded).
  void Restart();

  // Frames of the mixer's buffer for an output rate and buffer length:
  // waveOut buffers the whole length, DirectSound half of it, in whole
  // multiples of 16 frames.
  static int BufferFrames(uint32_t rate, int ms, bool wave_out);

  WavRecorder& Recorder() { return recorder_; }
  SoundDriver* Driver() const { return driver_.get(); }
  uint32_t EffectiveRate() const { return effective_rate_; }
  bool UsesNotifyDriver() const { return notify_; }

 private:
  std::unique_ptr<SoundDriver> TryDriver(SoundDriverKind kind, uint32_t rate, int ms);
  bool SetMixerRate(uint32_t rate, int frames);

  SoundDriverFactory* factory_;
  EventScheduler* scheduler_ = nullptr;
  MachineClock* clock_ = nullptr;
  uint32_t mixer_rate_ = 0;  // what the mixer was last given
  int mixer_frames_ = 0;
  bool paused_ = false;      // what SetInterval was last given
  uint32_t interval_flags_ = 0;
  std::unique_ptr<SoundDriver> driver_;
  void* window_ = nullptr;
  uint32_t rate_ = kIdleMixerRate;  // last requested
  int ms_ = 0;
  bool wave_out_ = false;
  uint32_t effective_rate_ = 0;
  bool notify_ = true;
  WavRecorder recorder_;
};

}  // namespace machine
