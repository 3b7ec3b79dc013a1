// The sound mixer: source list, time-driven updates, the mix.
#include "machine/sound/sound_mixer.h"

#include <algorithm>

#include "machine/framework/config_record.h"

namespace machine {

SoundMixer::SoundMixer() : ChipDevice(0) {}

SoundMixer::~SoundMixer() { Cleanup(); }

bool SoundMixer::Init(EventScheduler* scheduler, MachineClock* clock, uint32_t output_rate,
                      int buffer_frames) {
  scheduler_ = scheduler;
  clock_ = clock;
  last_update_ = clock_ ? clock_->GetCpuClock() : 0;
  enabled_ = false;
  min_interval_ = 16;
  if (!SetRate(output_rate, buffer_frames)) return false;
  if (scheduler_) {
    if (event_) scheduler_->DelEvent(event_);
    event_ = scheduler_->AddEvent(kUpdatePeriod, this, OnUpdateTimer, 0, true);
  }
  return true;
}

bool SoundMixer::SetRate(uint32_t output_rate, int buffer_frames) {
  {
    ScopedLock lock(&lock_);
    for (SoundSource* s : sources_) s->SetRate(kRenderRate);
  }
  ScopedLock timing(&timing_lock_);
  enabled_ = false;
  output_rate_ = output_rate;
  buffer_frames_ = buffer_frames;
  if (buffer_frames <= 0) {
    resampler_.Cleanup();
    return true;
  }
  // Connect frees the old ring in the same hold of the resampler's lock that
  // builds the new one: a feeder still pulling (a restart after a snapshot
  // load keeps the driver) finds the old ring or the new, never neither.
  if (!resampler_.Connect(this, buffer_frames, output_rate)) return false;
  remainder_ = 0;
  fine_remainder_ = 0;
  frame_factor_ = kRenderRate / 50;
  enabled_ = true;
  return true;
}

void SoundMixer::SetInterval(const ConfigRecord& record) {
  mute_ = record.Pause != 0;
  min_interval_ = (record.Flags & kFlagShortMixInterval) ? 100 : 2000;
}

void SoundMixer::Cleanup() {
  if (scheduler_ && event_) {
    scheduler_->DelEvent(event_);
    event_ = nullptr;
  }
  std::vector<SoundSource*> sources;
  {
    ScopedLock lock(&lock_);
    sources.swap(sources_);
  }
  // Sources still connected forget the mixer, so none calls it once it is gone.
  for (SoundSource* s : sources) s->Connect(nullptr);
  resampler_.Cleanup();
  enabled_ = false;
}

bool SoundMixer::Connect(SoundSource* source) {
  if (!source) return false;
  // The rate is set under the list lock too, so a mix on the feeder's thread
  // never renders the new source at whatever rate it started with.
  ScopedLock lock(&lock_);
  if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) return false;
  sources_.push_back(source);
  source->SetRate(kRenderRate);
  return true;
}

bool SoundMixer::Disconnect(SoundSource* source) {
  ScopedLock lock(&lock_);
  auto it = std::find(sources_.begin(), sources_.end(), source);
  if (it == sources_.end()) return false;
  sources_.erase(it);
  return true;
}

bool SoundMixer::Update(SoundSource*) {
  bool rendered = RenderToNow();
  HandOver();
  return rendered;
}

uint64_t SoundMixer::ClocksPerTick() {
  int32_t effective = clock_->GetEffectiveClock();
  return uint64_t(effective > 0 ? effective : 1);
}

// Renders every source up to the present emulated time. Elapsed time is in
// CPU clocks: divided by the clocks a tick after the speed setting, the sound
// of each emulated tick lasts one tick of output. The minimum interval is
// emulated time too, so it lasts as long at any clock and speed.
bool SoundMixer::RenderToNow() {
  int frames;
  {
    ScopedLock timing(&timing_lock_);
    if (!clock_) return false;
    uint32_t now = clock_->GetCpuClock();
    uint32_t elapsed = now - last_update_;
    if (!enabled_) return false;
    const uint64_t per = ClocksPerTick();
    if (elapsed <= min_interval_ * per) return false;
    last_update_ = now;
    // The part of a unit left over carries too, so many short updates render
    // exactly what one long one does.
    uint64_t scaled = uint64_t(elapsed) * uint64_t(frame_factor_) + fine_remainder_;
    uint64_t f = scaled / per + uint64_t(remainder_);
    fine_remainder_ = scaled % per;
    remainder_ = int(f % kFrameUnits);
    uint64_t whole = f / kFrameUnits;
    frames = whole > 0x7FFFFFFF ? 0x7FFFFFFF : int(whole);
  }
  resampler_.Fill(frames);
  return true;
}

void SoundMixer::HandOver() {
  ScopedLock lock(&lock_);
  for (SoundSource* s : sources_) s->HandOver();
}

int SoundMixer::GetUpdatePosition() {
  // Written by updates and rate changes, which may run on another thread.
  ScopedLock timing(&timing_lock_);
  return remainder_;
}

void SoundMixer::OnUpdateTimer(void* instance, int32_t) {
  auto* self = static_cast<SoundMixer*>(instance);
  if (!self->clock_) return;
  uint32_t elapsed = self->clock_->GetCpuClock() - self->last_update_;
  if (elapsed > kForcedUpdate * self->ClocksPerTick()) self->RenderToNow();
  self->HandOver();
}

int SoundMixer::Get(int32_t* buffer, int frames) {
  if (frames <= 0) return 0;
  std::fill(buffer, buffer + size_t(frames) * 2, 0);
  if (mute_) return frames;
  ScopedLock lock(&lock_);
  for (SoundSource* s : sources_) s->Mix(buffer, frames);
  return frames;
}

}  // namespace machine
