// Meeting point of the emulated sound sources and the output side. Sources
// render at 55467 Hz (the YM2608's own rate, 7987200 / 144) into 32-bit stereo
// frames; the mixer sums them when the resampler pulls, and renders up to the
// present emulated time whenever a source is about to change and at least
// every 5000 ticks.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "machine/framework/chip_device.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/lock.h"
#include "machine/framework/machine_clock.h"
#include "machine/sound/resampling_stream.h"
#include "machine/sound/sample_stream.h"
#include "machine/sound/sound_source.h"

namespace machine {

struct ConfigRecord;

class SoundMixer : public ChipDevice, public SoundControl, public MixSampleStream {
 public:
  static constexpr uint32_t kRenderRate = 55467;
  static constexpr int32_t kUpdatePeriod = 5000;   // ticks between update checks
  static constexpr uint32_t kForcedUpdate = 40000;  // ticks (400 ms) without an update
  static constexpr int kFrameUnits = 2000;          // the remainder's units a frame

  SoundMixer();
  ~SoundMixer();

  // Times are the main processor's clocks, read through `clock`; the
  // scheduler carries the repeating update event.
  bool Init(EventScheduler* scheduler, MachineClock* clock, uint32_t output_rate, int buffer_frames);
  // 0 buffer frames: sound off.
  bool SetRate(uint32_t output_rate, int buffer_frames);
  void SetInterval(const ConfigRecord& record);
  void Cleanup();

  // SoundControl.
  bool Connect(SoundSource* source) override;
  bool Disconnect(SoundSource* source) override;
  bool Update(SoundSource* source) override;
  int GetUpdatePosition() override;

  // The mix the resampler pulls.
  int Get(int32_t* buffer, int frames) override;
  uint32_t GetRate() override { return kRenderRate; }
  int GetChannels() override { return 2; }
  int GetAvail() override { return 0x7FFFFFFF; }

  // The resampled output the output side pulls.
  SampleStream* Output() { return &resampler_; }
  ResamplingStream& resampler() { return resampler_; }
  bool IsEnabled() const { return enabled_.load(); }
  // In ticks: 100 (1 ms) or 2000 (20 ms) of emulated time.
  uint32_t MinimumInterval() const { return min_interval_; }

 private:
  static void OnUpdateTimer(void* instance, int32_t argument);
  bool RenderToNow();
  // CPU clocks a tick of emulated time lasts at the present speed.
  uint64_t ClocksPerTick();
  // Lets every source pass on what mixing on the feeder's thread left for
  // the machine; on the emulation side only.
  void HandOver();

  ResamplingStream resampler_;
  EventScheduler* scheduler_ = nullptr;
  MachineClock* clock_ = nullptr;
  ScheduledEvent* event_ = nullptr;
  uint32_t output_rate_ = 0;
  int buffer_frames_ = 0;
  int32_t frame_factor_ = kRenderRate / 50;

  // Guards the update bookkeeping against a rate change from another thread.
  CritSection timing_lock_;
  uint32_t last_update_ = 0;  // CPU clock
  int remainder_ = 0;          // 1/2000 frame
  uint64_t fine_remainder_ = 0;  // below one remainder unit
  std::atomic<uint32_t> min_interval_{16};  // ticks
  std::atomic<bool> enabled_{false};
  std::atomic<bool> mute_{false};

  // The source-list lock: sources render under it.
  CritSection lock_;
  std::vector<SoundSource*> sources_;
};

}  // namespace machine
