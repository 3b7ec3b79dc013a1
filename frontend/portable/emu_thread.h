// The emulation thread: runs the machine frame by frame, paced against the
// time base at the chosen speed, decides which frames are drawn, and owns the
// emulation lock that every other thread takes before touching the machine.
#pragma once

#include <atomic>
#include <cstdint>

#include "frontend/portable/time_base.h"
#include "machine/framework/config_record.h"
#include "machine/framework/host_seams.h"
#include "machine/framework/lock.h"

namespace frontend {

// The host thread the loop runs on.
class WorkerThread {
 public:
  virtual ~WorkerThread() = default;
  virtual bool Start(void (*body)(void* arg), void* arg) = 0;
  // Waits at most `ms` for the body to return; true once it has.
  virtual bool Join(uint32_t ms) = 0;
  // Ends a thread that did not stop when asked.
  virtual void Terminate() = 0;
};

// The machine host's emulation thread.
class EmuThread final : public machine::EmulationThread {
 public:
  static constexpr int kLateFramesPerDraw = 20;
  static constexpr uint32_t kIdleSleepMs = 20;
  static constexpr uint32_t kStopWaitMs = 3000;
  static constexpr uint32_t kUnpacedBurst = 1000;  // units: 10 ms
  static constexpr int32_t kUnpacedSlice = 500;    // ticks: 5 ms
  static constexpr uint32_t kMaxSpeedEstimate = 10000;

  EmuThread(HostClock& clock, WorkerThread& thread);
  ~EmuThread();
  EmuThread(const EmuThread&) = delete;
  EmuThread& operator=(const EmuThread&) = delete;

  // Starts the (idle) thread with clock 1, speed 100 % and refresh interval 1.
  bool Start(machine::FrameMachine* machine) override;
  bool Stop() override;

  void SetRunning(bool running);
  void SetPause(const machine::ConfigRecord& record) override { pause_ = record.Pause != 0; }
  void SetClock(int32_t clock) override { clock_ = clock; }
  void SetSpeed(int32_t percent) override { speed_ = percent < 1 ? 1 : percent; }
  void SetRefreshInterval(int32_t interval) override { refresh_ = interval; }

  // One machine slice under the emulation lock.
  void Execute(int32_t clock, int32_t ticks, int32_t effective_clock);
  uint32_t TakeExecutedClocks();

  machine::CritSection& lock() override { return lock_; }
  TimeBase& time_base() { return time_; }

  // The thread body and its parts, callable from tests.
  void Loop();
  void BeginSchedule();
  void RunFrame();

  uint32_t speed_estimate() const { return speed_estimate_; }
  uint32_t frame_start() const { return t0_; }

 private:
  static void Body(void* self);
  void RunPacedFrame(int32_t clock);
  void RunUnpacedFrame(int32_t clock);
  // Machine::UpdateScreen under the emulation lock.
  void Draw();

  machine::FrameMachine* machine_ = nullptr;
  HostClock& clock_source_;
  TimeBase time_;
  machine::CritSection lock_;
  WorkerThread& thread_;
  bool thread_started_ = false;

  // Written by the UI thread, read once per frame.
  std::atomic<int32_t> clock_{1};
  std::atomic<int32_t> speed_{100};
  std::atomic<int32_t> refresh_{1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> pause_{false};

  uint32_t executed_clocks_ = 0;  // under the lock
  uint32_t speed_estimate_ = 100;
  uint32_t t0_ = 0;
  int late_frames_ = 0;
  uint32_t drawn_frames_ = 0;
  bool spare_time_ = false;
};

}  // namespace frontend
