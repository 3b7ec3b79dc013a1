// Frame pacing of the emulation thread against a fake clock: the frame
// budget at each speed, which frames are drawn, late frames, the logo, the
// unpaced bursts with their speed estimate, and the thread's start and stop.
#include "frontend/portable/emu_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/frontend/portable/fake_clock.h"

namespace frontend {
namespace {

using testing::FakeClock;

constexpr int32_t kPeriod = 1666;

// A machine whose slices cost a chosen amount of (fake) real time.
class FakeMachine : public machine::FrameMachine {
 public:
  explicit FakeMachine(FakeClock& clock) : clock_(clock) {}
  int32_t GetFramePeriod() override { return kPeriod; }
  void SignalFrameStart() override { ++frames; }
  int32_t Proceed(int32_t ticks, int32_t clock, int32_t effective) override {
    ++slices;
    last_ticks = ticks;
    last_clock = clock;
    last_effective = effective;
    clock_.AdvanceUnits(cost_units);
    return ticks;
  }
  bool IsLogoRunning() override { return logo; }
  void UpdateScreen(bool) override { ++draws; }

  std::atomic<int> frames{0};
  int slices = 0, draws = 0;
  int32_t last_ticks = 0, last_clock = 0, last_effective = 0;
  uint32_t cost_units = 0;
  bool logo = false;

 private:
  FakeClock& clock_;
};

// Runs the body on a real thread; Join waits for it like WaitForSingleObject.
class StdThread : public WorkerThread {
 public:
  ~StdThread() override {
    if (thread_.joinable()) thread_.join();
  }
  bool Start(void (*body)(void*), void* arg) override {
    thread_ = std::thread([=, this] {
      body(arg);
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
      ended_.notify_all();
    });
    return true;
  }
  bool Join(uint32_t ms) override {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!ended_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return done_; })) return false;
    hold.unlock();
    thread_.join();
    return true;
  }
  void Terminate() override { ++terminated; }
  int terminated = 0;

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

// A thread that never runs and never ends: Stop must give up on it.
class StuckThread : public WorkerThread {
 public:
  bool Start(void (*)(void*), void*) override { return true; }
  bool Join(uint32_t ms) override {
    waited = ms;
    return false;
  }
  void Terminate() override { ++terminated; }
  uint32_t waited = 0;
  int terminated = 0;
};

struct Paced : ::testing::Test {
  void SetUp() override {
    thread.Start(&machine);
    thread.SetClock(40);
    thread.BeginSchedule();
  }
  void TearDown() override { thread.Stop(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) thread.RunFrame();
  }
  uint32_t Elapsed() { return thread.time_base().Now() - start; }

  FakeClock clock;
  FakeMachine machine{clock};
  StuckThread worker;
  EmuThread thread{clock, worker};
  uint32_t start = 0;
};

TEST_F(Paced, SpeedSetsTheFrameBudgetAndTheEffectiveClock) {
  struct Case {
    int32_t speed;
    uint32_t budget;  // units per frame
    int32_t effective;
  };
  const Case cases[] = {{50, 2 * kPeriod, 20}, {100, kPeriod, 40}, {500, kPeriod / 5, 200}};
  for (const Case& c : cases) {
    thread.SetSpeed(c.speed);
    thread.BeginSchedule();
    start = thread.time_base().Now();
    Frames(100);
    // Whole-millisecond sleeps never run ahead, and the rest is kept.
    EXPECT_LE(Elapsed(), 100 * c.budget) << c.speed;
    EXPECT_GT(Elapsed(), 100 * c.budget - 100) << c.speed;
    EXPECT_EQ(machine.last_ticks, kPeriod);
    EXPECT_EQ(machine.last_clock, 40);
    EXPECT_EQ(machine.last_effective, c.effective);
  }
}

TEST_F(Paced, RefreshIntervalThinsTheDrawnFrames) {
  // The first frame has no spare time before it; the 64 after it do.
  const std::pair<int32_t, int> cases[] = {{0, 64}, {1, 64}, {2, 32}, {8, 8}};
  for (auto [interval, draws] : cases) {
    FakeClock c;
    FakeMachine m(c);
    StuckThread w;
    EmuThread t(c, w);
    t.Start(&m);
    t.SetClock(40);
    t.SetRefreshInterval(interval);
    t.BeginSchedule();
    for (int i = 0; i < 65; ++i) t.RunFrame();
    EXPECT_EQ(m.draws, draws) << "interval " << interval;
  }
}

TEST_F(Paced, TwentyLateFramesDrawOnceAndGiveUpTheLostTime) {
  machine.cost_units = 2 * kPeriod;
  Frames(19);
  EXPECT_EQ(machine.draws, 0);
  Frames(1);
  EXPECT_EQ(machine.draws, 1);
  EXPECT_EQ(thread.frame_start(), thread.time_base().Now());
  Frames(20);
  EXPECT_EQ(machine.draws, 2);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(Paced, AnOverrunIsCaughtUpWithoutSleeping) {
  Frames(1);
  size_t sleeps = clock.sleeps.size();
  machine.cost_units = kPeriod * 7 / 2;  // one frame takes 3.5 frames
  Frames(1);
  machine.cost_units = 0;
  Frames(2);  // 2.5 and 1.5 frames behind: no sleep
  EXPECT_EQ(clock.sleeps.size(), sleeps);
  Frames(1);  // half a frame behind: sleeps the other half
  ASSERT_EQ(clock.sleeps.size(), sleeps + 1);
  EXPECT_EQ(clock.sleeps.back(), uint32_t(kPeriod / 2 / 100));
  EXPECT_EQ(int32_t(thread.frame_start() - thread.time_base().Now()) / 100, 0);
}

TEST_F(Paced, WhileTheLogoRunsFramesArePacedAndDrawnButNotRun) {
  machine.logo = true;
  Frames(10);
  EXPECT_EQ(machine.slices, 0);
  EXPECT_EQ(machine.frames, 10);
  EXPECT_EQ(machine.draws, 9);
  EXPECT_EQ(clock.sleeps.size(), 10u);
}

TEST_F(Paced, UnpacedBurstsAdaptTheClockUpToTheCap) {
  thread.SetClock(0);
  machine.cost_units = 10;  // each 5 ms slice takes 0.1 ms: 100 slices a burst
  Frames(1);
  EXPECT_EQ(machine.slices, 100);
  EXPECT_EQ(machine.last_ticks, 500);  // speed 100 % x 5
  EXPECT_EQ(machine.last_clock, 100);
  EXPECT_EQ(machine.last_effective, 100);
  EXPECT_EQ(machine.draws, 1);
  // 500 emulated ms in 10 real ms: 100 x 50 + 1.
  EXPECT_EQ(thread.speed_estimate(), 5001u);
  Frames(1);
  EXPECT_EQ(machine.last_clock, 5001);
  EXPECT_EQ(thread.speed_estimate(), 10000u);

  thread.SetClock(-80);  // unpaced with the configured clock
  Frames(1);
  EXPECT_EQ(machine.last_clock, 80);
  EXPECT_EQ(machine.last_ticks, 500);
  EXPECT_EQ(machine.last_effective, 10000);
}

// Every call into the machine is made while a second thread asks for the
// emulation lock, as the user interface does for a reset or a snapshot: each
// must hold it out.
class LockProbe : public FakeMachine {
 public:
  LockProbe(FakeClock& clock, EmuThread& thread) : FakeMachine(clock), thread_(thread) {}
  ~LockProbe() { Join(); }
  int32_t GetFramePeriod() override {
    Probe("GetFramePeriod");
    return FakeMachine::GetFramePeriod();
  }
  void SignalFrameStart() override {
    Probe("SignalFrameStart");
    FakeMachine::SignalFrameStart();
  }
  bool IsLogoRunning() override {
    Probe("IsLogoRunning");
    return FakeMachine::IsLogoRunning();
  }
  void UpdateScreen(bool full) override {
    Probe("UpdateScreen");
    FakeMachine::UpdateScreen(full);
  }
  // Once the frame is over the lock is free again.
  void Join() {
    for (std::thread& ui : ui_) ui.join();
    ui_.clear();
  }
  std::string unlocked;  // the calls the other thread got in during

 private:
  void Probe(const char* call) {
    auto entered = std::make_shared<std::atomic<bool>>(false);
    ui_.emplace_back([this, entered] {
      thread_.lock().Enter();
      *entered = true;
      thread_.lock().Leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (*entered && unlocked.find(call) == std::string::npos) unlocked += std::string(call) + " ";
  }

  EmuThread& thread_;
  std::vector<std::thread> ui_;
};

TEST(EmuThread, FramesRunAndDrawUnderTheEmulationLock) {
  struct Case {
    const char* what;
    int32_t clock;
    uint32_t cost_units;
    int frames;
  } cases[] = {
      {"paced, on time", 40, 0, 2},
      {"paced, 20 late frames", 40, 2 * kPeriod, 20},
      {"unpaced", 0, 500, 1},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    StuckThread worker;
    EmuThread thread(clock, worker);
    LockProbe machine(clock, thread);
    machine.cost_units = c.cost_units;
    thread.Start(&machine);
    thread.SetClock(c.clock);
    thread.BeginSchedule();
    for (int i = 0; i < c.frames; ++i) {
      thread.RunFrame();
      machine.Join();
    }
    EXPECT_EQ(machine.draws, 1) << c.what;
    EXPECT_EQ(machine.unlocked, "") << c.what;
  }
}

TEST(EmuThread, ClockForAConfiguration) {
  struct Case {
    uint32_t flags;
    int32_t clock;
  };
  const Case cases[] = {{0, 80},
                        {machine::kFlagUnpacedAdaptive, 0},
                        {machine::kFlagUnpacedConfigured, -80},
                        {machine::kFlagUnpacedAdaptive | machine::kFlagUnpacedConfigured, 0}};
  for (const Case& c : cases) {
    machine::ConfigRecord record;
    record.Clock = 80;
    record.Flags = c.flags;
    EXPECT_EQ(EmuThread::ClockFor(record), c.clock) << c.flags;
  }
}

TEST(EmuThread, RunsOnlyWhileRunningAndUnpausedAndStops) {
  FakeClock clock;
  clock.record_sleeps = false;
  clock.yield_on_sleep = true;
  FakeMachine machine(clock);
  StdThread worker;
  EmuThread thread(clock, worker);
  ASSERT_TRUE(thread.Start(&machine));
  thread.SetClock(40);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(machine.frames, 0);  // idle until set running

  thread.SetRunning(true);
  while (machine.frames < 5) std::this_thread::yield();
  machine::ConfigRecord paused;
  paused.Pause = 1;
  thread.SetPause(paused);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int frames = machine.frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(machine.frames, frames);

  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(worker.terminated, 0);
}

TEST(EmuThread, AThreadThatDoesNotEndIsTerminatedAfterThreeSeconds) {
  FakeClock clock;
  FakeMachine machine(clock);
  StuckThread worker;
  {
    EmuThread thread(clock, worker);
    ASSERT_TRUE(thread.Start(&machine));
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(worker.waited, 3000u);
    EXPECT_EQ(worker.terminated, 1);
  }
  EXPECT_EQ(worker.terminated, 1);  // the destructor has nothing left to stop
}

}  // namespace
}  // namespace frontend
