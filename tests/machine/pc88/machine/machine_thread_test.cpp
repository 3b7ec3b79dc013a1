// The machine on the emulation thread while the user-interface thread
// resets it, loads device records and switches the text layout between
// frames, as the menu commands and snapshot loads do. The draws and the
// changes take turns under the emulation lock; the sanitizers watch every
// write into the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "frontend/portable/emu_thread.h"
#include "machine/pc88/crt_controller.h"
#include "machine_fixture.h"
#include "tests/frontend/portable/fake_clock.h"

namespace machine {
namespace {

using pc88test::MachineBench;

// What the emulation thread runs, straight onto the machine.
class Frames : public FrameMachine {
 public:
  explicit Frames(Machine& m) : m_(m) {}
  int32_t GetFramePeriod() override { return m_.GetFramePeriod(); }
  void SignalFrameStart() override { m_.SignalFrameStart(); }
  int32_t Proceed(int32_t ticks, int32_t clock, int32_t effective) override {
    return m_.Proceed(ticks, clock, effective);
  }
  bool IsLogoRunning() override { return m_.IsLogoRunning(); }
  void UpdateScreen(bool full) override {
    m_.UpdateScreen(full);
    ++draws;
  }
  std::atomic<int> draws{0};

 private:
  Machine& m_;
};

// The test runs the frames itself, on a thread of its own.
class NoThread : public frontend::WorkerThread {
 public:
  bool Start(void (*)(void*), void*) override { return true; }
  bool Join(uint32_t) override { return true; }
  void Terminate() override {}
};

std::vector<uint8_t> Record(ChipDevice& d) {
  std::vector<uint8_t> r(d.GetStatusSize());
  d.SaveStatus(r.data());
  return r;
}

TEST(MachineThread, ResetsAndLoadsOnTheUiThreadNeverTearADraw) {
  MachineBench b;
  ASSERT_TRUE(b.ok);
  b.PastLogo();
  b.Frames(10);
  CrtController& crtc = *b.m.Crtc();
  const auto text16 = Record(crtc);
  const auto memory = Record(*b.m.Memory());
  // The same screen with rows 20 lines tall.
  b.m.MainBus().Out(0x51, 0x00);
  for (uint8_t p : {0xCE, 0x98, 0x73, 0x58, 0x53}) b.m.MainBus().Out(0x50, p);
  b.m.MainBus().Out(0x51, 0x21);
  ASSERT_EQ(crtc.LinesPerRow(), 20);
  const auto text20 = Record(crtc);

  frontend::testing::FakeClock clock;
  clock.record_sleeps = false;
  NoThread worker;
  frontend::EmuThread thread(clock, worker);
  Frames frames(b.m);
  ASSERT_TRUE(thread.Start(&frames));
  thread.SetClock(b.config.Clock);
  thread.BeginSchedule();

  // The user-interface side makes a fixed number of changes, each followed by
  // at least one draw; the emulation side keeps drawing until it is done, so
  // neither depends on the other's speed (a reset brings the logo back, and
  // frames then take almost no time). The frame bound only ends a hang.
  const int kChanges = 200;
  const int kMaxFrames = 20000000;
  std::atomic<bool> ui_done{false}, emulation_done{false};
  std::thread emulation([&] {
    for (int n = 0; n < kMaxFrames && !(ui_done && frames.draws > 0); ++n) thread.RunFrame();
    emulation_done = true;
  });
  int changes = 0;
  while (changes < kChanges && !emulation_done) {
    {
      ScopedLock hold(&thread.lock());
      switch (changes % 8) {
        case 0: b.m.Reset(); break;  // 40 then 80 columns, the geometry reset
        case 1: case 5: crtc.LoadStatus(text20.data()); break;
        case 2: b.m.MainBus().Out(0x30, 0x00); break;  // 40 columns
        case 3: case 7: crtc.LoadStatus(text16.data()); break;
        case 4: crtc.SetPcgEnabled(changes & 8); break;
        case 6: b.m.Memory()->LoadStatus(memory.data()); break;
      }
    }
    ++changes;
    const int seen = frames.draws;
    while (frames.draws == seen && !emulation_done) std::this_thread::yield();
  }
  ui_done = true;
  emulation.join();
  thread.Stop();
  EXPECT_EQ(changes, kChanges);
  EXPECT_GE(frames.draws, kChanges);
}

}  // namespace
}  // namespace machine
