// Sound output: rate and buffer from the configuration, driver choice with
// its fallback.
#include "machine/host/sound_output.h"

#include <algorithm>

#include "machine/framework/config_record.h"

namespace machine {

namespace {
// The mixer runs at this rate from Init until the first ApplyConfig, with a buffer of zero frames.
constexpr uint32_t kInitialMixerRate = 8000;
constexpr uint32_t kMinMixerRate = 1000;  // below: no buffer
constexpr int kFrameGranule = 16;
}  // namespace

SoundOutput::SoundOutput(SoundDriverFactory* factory) : factory_(factory) {}

// The recording stops first so its file is completed. The driver's feeder goes next, since it
// pulls through the recorder from the mixer, and the mixer is cleaned up last.
SoundOutput::~SoundOutput() {
  recorder_.Stop();
  if (driver_) {
    driver_->Cleanup();
    driver_.reset();
  }
  SoundMixer::Cleanup();
}

bool SoundOutput::Init(EventScheduler* scheduler, MachineClock* clock, void* window) {
  scheduler_ = scheduler;
  clock_ = clock;
  window_ = window;
  // No entry of kRates is 100, so the first SetOutput never takes the early "unchanged" return.
  rate_ = kIdleMixerRate;
  ms_ = 0;
  wave_out_ = false;
  // The recorder reads the mixer's output and drivers are handed the recorder, so everything
  // played passes through it.
  recorder_.SetSource(Output());
  mixer_rate_ = kInitialMixerRate;
  mixer_frames_ = 0;
  return SoundMixer::Init(scheduler, clock, kInitialMixerRate, 0);
}

void SoundOutput::Restart() {
  // The mixer is rebuilt with the rate and frames SetMixerRate last recorded. Only Pause and Flags
  // of the interval are carried over, from what ApplyConfig saved.
  SoundMixer::Init(scheduler_, clock_, mixer_rate_, mixer_frames_);
  ConfigRecord interval;
  interval.Pause = paused_;
  interval.Flags = interval_flags_;
  SetInterval(interval);
}

bool SoundOutput::SetMixerRate(uint32_t rate, int frames) {
  mixer_rate_ = rate;
  mixer_frames_ = frames;
  return SetRate(rate, frames);
}

void SoundOutput::ApplyConfig(const ConfigRecord& record) {
  // This is read before SetOutput, which picks the driver kind from it. SoundMode is clamped so it
  // always indexes kRates.
  notify_ = (record.Flag2 & kFlag2NotifyThread) != 0;
  const int mode = std::clamp(record.SoundMode, 0, 3);
  SetOutput(kRates[mode], record.SoundBuffer, (record.Flag2 & kFlag2WaveOut) != 0);
  paused_ = record.Pause != 0;
  interval_flags_ = record.Flags;
  SetInterval(record);
}

int SoundOutput::BufferFrames(uint32_t rate, int ms, bool wave_out) {
  if (ms <= 0) return 0;
  // The 64-bit product keeps ms × rate from overflowing. At 44100 Hz and 100 ms, DirectSound gives
  // 2205, less 2205 % 16 = 13, so 2192. waveOut gives 4410, less 10, so 4400.
  int64_t frames = int64_t(ms) * rate / (wave_out ? 1000 : 2000);
  frames -= frames % kFrameGranule;
  // The cap is itself a multiple of 16.
  return int(std::min<int64_t>(frames, 0x7FFFFFF0));
}

std::unique_ptr<SoundDriver> SoundOutput::TryDriver(SoundDriverKind kind, uint32_t rate, int ms) {
  if (!factory_) return nullptr;
  // The driver gets the recorder as its stream, not the mixer.
  std::unique_ptr<SoundDriver> driver = factory_->Create(kind);
  // A driver that does not start is deleted, which cleans it up.
  if (driver && !driver->Init(&recorder_, window_, rate, kChannels, ms)) driver.reset();
  return driver;
}

bool SoundOutput::SetOutput(uint32_t rate, int ms, bool wave_out) {
  if (rate == rate_ && ms == ms_ && wave_out == wave_out_) return true;
  // The recording's header holds the rate it started with, so the format must not change under it.
  if (recorder_.State() != WavRecorder::kIdle) return false;
  rate_ = rate;
  ms_ = ms;
  wave_out_ = wave_out;

  uint32_t effective = rate;
  uint32_t mixer_rate = rate;
  // Below 8000 Hz, mode 0 included, the mixer idles at 100 Hz. That is under kMinMixerRate, so
  // frames become 0 and the call returns true with no driver.
  if (rate < kMinOutputRate) {
    effective = 0;
    mixer_rate = kIdleMixerRate;
  }
  int frames = BufferFrames(effective, ms, wave_out);

  // The feeder stops before the ring it drains is rebuilt.
  if (driver_) {
    driver_->Cleanup();
    driver_.reset();
  }
  effective_rate_ = 0;
  if (mixer_rate < kMinMixerRate) frames = 0;
  if (!SetMixerRate(mixer_rate, frames)) return false;
  if (!frames) return true;

  // waveOut has no fallback. A notify driver that will not start falls back to the timer driver
  // and clears notify_, so UsesNotifyDriver reports what actually runs.
  if (wave_out) {
    driver_ = TryDriver(SoundDriverKind::kWaveOut, effective, ms);
  } else if (notify_) {
    driver_ = TryDriver(SoundDriverKind::kNotify, effective, ms);
    if (!driver_) {
      notify_ = false;
      driver_ = TryDriver(SoundDriverKind::kTimer, effective, ms);
    }
  } else {
    driver_ = TryDriver(SoundDriverKind::kTimer, effective, ms);
  }
  if (!driver_) {
    // With no driver, the mixer keeps its rate but drops its buffer, and EffectiveRate stays 0;
    // the call still succeeds.
    SetMixerRate(mixer_rate, 0);
    return true;
  }
  effective_rate_ = effective;
  return true;
}

}  // namespace machine
