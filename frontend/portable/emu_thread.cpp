// Frame pacing of the emulation thread. Paced frames sleep out whatever the
// frame's real-time budget leaves and keep the sub-millisecond rest in the
// schedule; unpaced frames run in 10 ms bursts.
#include "frontend/portable/emu_thread.h"

#include <algorithm>
#include <limits>

namespace frontend {

namespace {

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

EmuThread::EmuThread(HostClock& clock, WorkerThread& thread)
    : clock_source_(clock), time_(clock), thread_(thread) {}

EmuThread::~EmuThread() { Stop(); }

bool EmuThread::Start(machine::FrameMachine* machine) {
  machine_ = machine;
  clock_ = 1;
  refresh_ = 1;
  speed_ = 100;
  executed_clocks_ = 0;
  stop_ = false;
  running_ = false;
  pause_ = false;
  late_frames_ = 0;
  drawn_frames_ = 0;
  if (!thread_started_) thread_started_ = thread_.Start(&Body, this);
  return thread_started_;
}

bool EmuThread::Stop() {
  if (thread_started_) {
    stop_ = true;
    if (!thread_.Join(kStopWaitMs)) thread_.Terminate();
    thread_started_ = false;
  }
  return true;
}

void EmuThread::SetRunning(bool running) {
  machine::ScopedLock hold(&lock_);
  running_ = running;
}

void EmuThread::Execute(int32_t clock, int32_t ticks, int32_t effective_clock) {
  machine::ScopedLock hold(&lock_);
  int32_t done = machine_->Proceed(ticks, clock, effective_clock);
  executed_clocks_ += uint32_t(done) * uint32_t(clock);
}

void EmuThread::Draw() {
  // A reset or snapshot load on the UI thread changes the devices the draw
  // reads, the text geometry among them.
  machine::ScopedLock hold(&lock_);
  machine_->UpdateScreen(false);
}

uint32_t EmuThread::TakeExecutedClocks() {
  machine::ScopedLock hold(&lock_);
  uint32_t clocks = executed_clocks_;
  executed_clocks_ = 0;
  return clocks;
}

void EmuThread::Body(void* self) { static_cast<EmuThread*>(self)->Loop(); }

void EmuThread::BeginSchedule() {
  t0_ = time_.Now();
  speed_estimate_ = 100;
}

void EmuThread::Loop() {
  BeginSchedule();
  while (!stop_) {
    if (!running_ || pause_) {
      clock_source_.Sleep(kIdleSleepMs);
      t0_ = time_.Now();
    } else {
      RunFrame();
    }
  }
}

void EmuThread::RunFrame() {
  int32_t clock = clock_;
  if (clock > 0) {
    RunPacedFrame(clock);
  } else {
    RunUnpacedFrame(clock);
  }
}

void EmuThread::RunPacedFrame(int32_t clock) {
  int32_t speed = speed_;
  int32_t budget;
  {
    // The UI thread resets the machine and loads snapshots under the lock,
    // and the frame signal is an OUT on the main bus.
    machine::ScopedLock hold(&lock_);
    int32_t period = machine_->GetFramePeriod();
    // The real time this frame may take.
    budget = Saturate(int64_t(period) * 100 / speed);
    machine_->SignalFrameStart();
    if (!machine_->IsLogoRunning()) Execute(clock, period, Saturate(int64_t(speed) * clock / 100));
  }

  int32_t elapsed = int32_t(time_.Now() - t0_);
  if (elapsed < budget) {
    // Draw only after a frame that left time to spare, every refresh-th one.
    if (spare_time_ && ++drawn_frames_ >= uint32_t(refresh_.load())) {
      Draw();
      late_frames_ = 0;
      drawn_frames_ = 0;
    }
    elapsed = int32_t(time_.Now() - t0_);
    if (elapsed > budget) {
      t0_ += budget;
      spare_time_ = false;
    } else {
      int32_t ms = (budget - elapsed) / int32_t(TimeBase::kUnitsPerMillisecond);
      if (ms > 0) clock_source_.Sleep(uint32_t(ms));
      t0_ += budget;
      spare_time_ = true;
    }
  } else {
    t0_ += budget;
    if (++late_frames_ >= kLateFramesPerDraw) {
      // The host cannot keep up: show a frame and give up the lost time.
      Draw();
      late_frames_ = 0;
      t0_ = time_.Now();
    }
  }
}

void EmuThread::RunUnpacedFrame(int32_t clock) {
  t0_ = time_.Now();
  {
    machine::ScopedLock hold(&lock_);
    machine_->SignalFrameStart();
  }
  uint32_t emulated_ms = 0;
  while (time_.Now() - t0_ < kUnpacedBurst) {
    {
      // Between two slices the UI thread may take the lock.
      machine::ScopedLock hold(&lock_);
      if (!machine_->IsLogoRunning()) {
        int32_t estimate = int32_t(speed_estimate_);
        if (clock < 0) {
          Execute(Saturate(-int64_t(clock)), kUnpacedSlice, estimate);
        } else {
          Execute(estimate, Saturate(int64_t(speed_.load()) * 5), estimate);
        }
      }
    }
    emulated_ms += 5;
  }
  Draw();
  uint32_t span = time_.Now() - t0_;
  uint32_t estimate = std::min(emulated_ms, 1000u) * speed_estimate_ * 100 / span + 1;
  speed_estimate_ = std::min(estimate, kMaxSpeedEstimate);
}

}  // namespace frontend
