// The mixer: pause, the minimum interval, exact carry of fractions, and the
// sound of N emulated frames lasting N frames; a board's register writes
// taking effect at their emulated time.
#include "machine/sound/sound_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "machine/framework/config_record.h"
#include "machine/sound/opn_port.h"
#include "sound_test_util.h"

namespace machine {
namespace {

// Adds a constant and counts the frames it was asked for.
class Counter : public SoundSource {
 public:
  bool Connect(SoundControl*) override { return true; }
  bool SetRate(uint32_t r) override {
    rate = r;
    return true;
  }
  void Mix(int32_t* frames, int count) override {
    for (int i = 0; i < 2 * count; ++i) frames[i] += 1000;
    mixed += count;
  }
  uint32_t rate = 0;
  int64_t mixed = 0;
};

struct Mixing {
  void Start(int capacity, uint32_t rate = 44100) {
    ASSERT_TRUE(mixer.Init(&m, &m, rate, capacity));
    ASSERT_TRUE(mixer.Connect(&source));
    ConfigRecord r;
    r.Flags = kFlagShortMixInterval;
    mixer.SetInterval(r);
  }
  // Drains the ring down to its window so that updates have room.
  void Drain() {
    std::vector<int16_t> out(2 * 65536);
    int avail = mixer.resampler().GetAvail();
    int frames = int((avail - 200) * 331.0 / 416);
    mixer.Output()->Get(out.data(), frames);
  }
  // Frames one update renders, seen as the ring's growth.
  int UpdateFrames() {
    int before = mixer.resampler().GetAvail();
    mixer.Update(nullptr);
    return mixer.resampler().GetAvail() - before;
  }

  soundtest::TimeOnlyMachine m;
  SoundMixer mixer;
  Counter source;
};

struct MixerFixture : ::testing::Test, Mixing {};

TEST_F(MixerFixture, PauseGivesZerosButStillProducesFrames) {
  Start(2048);
  std::vector<int32_t> buffer(200, 7);
  EXPECT_EQ(mixer.Get(buffer.data(), 100), 100);
  EXPECT_EQ(buffer[0], 1000);
  ConfigRecord r;
  r.Pause = 1;
  mixer.SetInterval(r);
  EXPECT_EQ(mixer.Get(buffer.data(), 100), 100);
  EXPECT_EQ(buffer, std::vector<int32_t>(200, 0));
  EXPECT_EQ(mixer.GetAvail(), 0x7FFFFFFF);
}

// The minimum interval is emulated time: 1 ms (100 ticks) with the short
// interval, else 20 ms, whatever the clock and the speed.
TEST(MixerInterval, UpdatesInsideTheMinimumIntervalRenderNothing) {
  struct Case {
    int32_t clock, effective;
    bool short_interval;
    int32_t interval;  // ticks
  } cases[] = {
      {40, 40, true, 100}, {80, 80, true, 100}, {40, 200, true, 100},  // 4 MHz, 8 MHz, 4 MHz at x5
      {40, 40, false, 2000}, {80, 20, false, 2000},                   // 8 MHz at x0.25
  };
  for (const Case& c : cases) {
    Mixing f;
    f.m.clock = c.clock;
    f.m.effective = c.effective;
    f.Start(16384);
    ConfigRecord r;
    r.Flags = c.short_interval ? uint32_t(kFlagShortMixInterval) : 0u;
    f.mixer.SetInterval(r);
    EXPECT_EQ(f.mixer.MinimumInterval(), uint32_t(c.interval));
    f.Drain();
    f.UpdateFrames();  // the start of the measure
    // The clocks of the interval itself at the speed: still too soon.
    f.m.Proceed(c.interval * c.effective / c.clock);
    EXPECT_EQ(f.UpdateFrames(), 0) << c.clock << " " << c.effective << " " << c.interval;
    // Past it: everything since the last update that rendered.
    f.m.Proceed(c.interval * c.effective / c.clock);
    int64_t ticks = int64_t(2) * c.interval;  // of output time
    EXPECT_NEAR(f.UpdateFrames(), double(ticks * 1109 / 2000), 1.0) << c.clock << " " << c.effective;
  }
}

TEST_F(MixerFixture, ManyShortUpdatesRenderWhatOneLongOneDoes) {
  for (int32_t effective : {40, 37}) {
    Mixing a, b;
    for (Mixing* f : {&a, &b}) {
      f->m.effective = effective;
      f->Start(32768);
      f->Drain();
    }
    int a0 = a.mixer.resampler().GetAvail(), b0 = b.mixer.resampler().GetAvail();
    for (int i = 0; i < 90; ++i) {
      a.m.Proceed(101);  // just past the 1 ms minimum at this speed
      a.mixer.Update(nullptr);
    }
    b.m.Proceed(9090);
    b.mixer.Update(nullptr);
    EXPECT_EQ(a.mixer.resampler().GetAvail() - a0, b.mixer.resampler().GetAvail() - b0)
        << "effective clock " << effective;
  }
}

// The reading of the elapsed time that makes the sound last as long as the
// emulated time: CPU clocks, divided by the clocks a tick.
TEST_F(MixerFixture, TheSoundOfNFramesLastsNFrames) {
  for (int32_t clock : {40, 80}) {
    Mixing f;
    f.m.clock = clock;
    f.Start(4096);
    f.Drain();
    int64_t mixed_before = f.source.mixed;
    std::vector<int16_t> out(2 * 735);
    int64_t rendered = 0;
    const int kFrames = 120;  // two seconds at 60 frames a second
    for (int n = 0; n < kFrames; ++n) {
      f.m.Proceed(1666);
      rendered += f.UpdateFrames();
      f.mixer.Output()->Get(out.data(), 735);  // a consumer in real time
    }
    double expected = kFrames * 1666 * 10e-6 * soundtest::kChipRate;
    EXPECT_NEAR(double(rendered), expected, expected * 0.001) << "clock " << clock;
    // The consumer never ran the ring dry: every frame came from the updates.
    EXPECT_EQ(f.source.mixed - mixed_before, rendered) << "clock " << clock;
  }
}

// The update position is read on the emulation thread while an update on
// another thread is part way through its bookkeeping: the read waits for it.
TEST(MixerThreads, TheUpdatePositionWaitsForAnUpdateUnderWay) {
  struct GatedClock : soundtest::TimeOnlyMachine {
    int32_t GetEffectiveClock() override {
      if (gate) {
        inside = true;
        while (!open) std::this_thread::yield();
      }
      return TimeOnlyMachine::GetEffectiveClock();
    }
    std::atomic<bool> gate{false}, inside{false}, open{false};
  } m;
  SoundMixer mixer;
  ASSERT_TRUE(mixer.Init(&m, &m, 44100, 4096));
  ConfigRecord r;
  r.Flags = kFlagShortMixInterval;
  mixer.SetInterval(r);
  m.Proceed(107);  // past the 1 ms minimum, a fraction of a frame left over
  m.gate = true;
  std::thread update([&] { mixer.Update(nullptr); });
  while (!m.inside) std::this_thread::yield();
  std::atomic<bool> read{false};
  int position = -1;
  std::thread reader([&] {
    position = mixer.GetUpdatePosition();
    read = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(read) << "read the position in the middle of an update";
  m.open = true;
  update.join();
  reader.join();
  EXPECT_EQ(position, mixer.GetUpdatePosition());
  EXPECT_NE(position, 0);
}

// A source connecting while the feeder mixes is never mixed before it has
// learnt the rendering rate: the mix waits for the whole connection.
TEST(MixerThreads, AConnectingSourceIsMixedOnlyAtTheRenderingRate) {
  struct SlowToLearn : SoundSource {
    bool Connect(SoundControl*) override { return true; }
    bool SetRate(uint32_t r) override {
      // The feeder mixes while this source is on its way in.
      feeder = std::thread([this] {
        std::vector<int32_t> buffer(2 * 16);
        mixer->Get(buffer.data(), 16);
        mixed = true;
      });
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (!mixed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      rate = r;
      return true;
    }
    void Mix(int32_t*, int) override {
      if (!rate) mixed_without_rate = true;
    }
    SoundMixer* mixer = nullptr;
    std::thread feeder;
    std::atomic<uint32_t> rate{0};
    std::atomic<bool> mixed{false}, mixed_without_rate{false};
  } source;
  soundtest::TimeOnlyMachine m;
  SoundMixer mixer;
  ASSERT_TRUE(mixer.Init(&m, &m, 44100, 4096));
  source.mixer = &mixer;
  EXPECT_TRUE(mixer.Connect(&source));
  source.feeder.join();
  EXPECT_TRUE(source.mixed);
  EXPECT_FALSE(source.mixed_without_rate);
  mixer.Disconnect(&source);
}

// Without writes, the repeating event renders once 400 ms of emulated time
// have passed since the last update.
TEST_F(MixerFixture, TheRepeatingEventRendersWithoutWrites) {
  Start(65536);
  Drain();
  int before = mixer.resampler().GetAvail();
  m.Proceed(40000);  // the event at 40000 ticks finds exactly 400 ms: not more
  EXPECT_EQ(mixer.resampler().GetAvail() - before, 0);
  m.Proceed(5000);  // the next one renders all 45000 ticks
  EXPECT_NEAR(mixer.resampler().GetAvail() - before, 45000 * 1109 / 2000, 3);
}

TEST_F(MixerFixture, SourcesConnectOnceAndLearnTheRateEvenWithSoundOff) {
  ASSERT_TRUE(mixer.Init(&m, &m, 44100, 0));  // sound off
  EXPECT_FALSE(mixer.IsEnabled());
  Counter late;
  EXPECT_TRUE(mixer.Connect(&late));
  EXPECT_EQ(late.rate, 55467u);
  EXPECT_FALSE(mixer.Connect(&late));
  EXPECT_TRUE(mixer.Disconnect(&late));
  EXPECT_FALSE(mixer.Disconnect(&late));
}

TEST(MixerWithBoard, AMixerGoingFirstLeavesNoBoardPointingAtIt) {
  soundtest::TimeOnlyMachine m;
  PortBus bus;
  bus.Init(PortBus::kMainPorts, nullptr);
  OpnPort opn(MakeDeviceID("OPN1"));
  ASSERT_TRUE(opn.Init(&bus, 0x104, 0x10C, 0x80, &m));
  {
    SoundMixer mixer;
    ASSERT_TRUE(mixer.Init(&m, &m, 44100, 4096));
    ASSERT_TRUE(opn.Connect(&mixer));
  }
  // The board's own end (and a rate change meanwhile) must not reach the old mixer.
  SoundMixer next;
  ASSERT_TRUE(next.Init(&m, &m, 44100, 4096));
  EXPECT_TRUE(opn.Connect(&next));
}

// A board on the mixer: a note keyed for three emulated frames sounds for
// three frames' worth of output.
// A sound board on the mixer, written through its ports.
struct BoardOnMixer {
  explicit BoardOnMixer(int32_t clock = 40) { m.clock = clock; }
  void Start(int capacity) {
    bus.Init(PortBus::kMainPorts, nullptr);
    ASSERT_TRUE(mixer.Init(&m, &m, 44100, capacity));
    opn.SetPresent(true);
    opn.SetOpnaMode(true);
    ASSERT_TRUE(opn.Init(&bus, 0x104, 0x10C, 0x80, &m));
    ASSERT_TRUE(bus.Connect(&opn, OpnPort::kOpn1Connectors));
    ASSERT_TRUE(opn.Connect(&mixer));
    bus.Out(0x108, 0);
  }
  void W(uint32_t address, uint32_t value) {
    bus.Out(0x44, address);
    bus.Out(0x45, value);
  }

  soundtest::TimeOnlyMachine m;
  PortBus bus;
  SoundMixer mixer;
  OpnPort opn{MakeDeviceID("OPN1")};
};

TEST(MixerWithBoard, RegisterWritesTakeEffectAtTheirEmulatedTime) {
  BoardOnMixer b;
  ASSERT_NO_FATAL_FAILURE(b.Start(8192));
  soundtest::TimeOnlyMachine& m = b.m;
  SoundMixer& mixer = b.mixer;
  auto w = [&](uint32_t a, uint32_t v) { b.W(a, v); };
  std::vector<int16_t> all, out(2 * 735);
  auto frame = [&] {
    m.Proceed(1666);
    mixer.Update(nullptr);
    mixer.Output()->Get(out.data(), 735);
    all.insert(all.end(), out.begin(), out.end());
  };
  // Past the ring's first silence.
  std::vector<int16_t> skip(2 * 8192);
  mixer.Output()->Get(skip.data(), 6000);
  frame();
  w(0x07, 0x3E);
  w(0x00, 100);
  w(0x08, 0x0F);
  for (int i = 0; i < 3; ++i) frame();
  w(0x08, 0x00);
  for (int i = 0; i < 10; ++i) frame();
  size_t first = all.size(), last = 0;
  for (size_t i = 0; i < all.size(); i += 2)
    if (std::abs(all[i]) > 500) {
      first = std::min(first, i / 2);
      last = i / 2;
    }
  ASSERT_LT(first, last);
  double duration = double(last - first) / 44100;
  EXPECT_NEAR(duration, 3 * 1666 * 10e-6, 0.001);
}

// The host's road: the sound output's ring starts with its silence, the
// feeder plays through the start-up logo while the machine stands still,
// then pulls what each frame lasts; the machine renders only at register
// writes and at its own update event. Notes of many lengths keep their
// places and lengths to a fraction of a millisecond, at 4 and 8 MHz.
TEST(MixerWithBoard, OnTheHostsRoadNotesKeepStepWithTheEmulatedTime) {
  for (int32_t clock : {40, 80}) {
    BoardOnMixer b(clock);
    ASSERT_NO_FATAL_FAILURE(b.Start(4400));  // the default 200 ms buffer's ring
    soundtest::TimeOnlyMachine& m = b.m;
    SoundMixer& mixer = b.mixer;
    ConfigRecord r;
    r.Flags = kFlagShortMixInterval;
    mixer.SetInterval(r);
    auto w = [&](uint32_t a, uint32_t v) { b.W(a, v); };
    constexpr int32_t kFrame = 1666;
    std::vector<int16_t> all, out(2 * 1024);
    int64_t ticks = 0, pulled = 0;
    auto play = [&] {  // the feeder: what the frame lasts
      ticks += kFrame;
      const int n = int(ticks * 44100 / 100000 - pulled);
      pulled += n;
      mixer.Output()->Get(out.data(), n);
      return n;
    };
    for (int i = 0; i < 255; ++i) play();  // the logo
    ticks = pulled = 0;
    int frame = 0;
    auto run = [&](int frames) {
      for (int i = 0; i < frames; ++i, ++frame) {
        m.Proceed(kFrame);
        const int n = play();
        all.insert(all.end(), out.begin(), out.begin() + 2 * n);
      }
    };
    w(0x07, 0x3E);
    w(0x00, 100);
    run(120);  // two seconds without a write
    std::vector<std::pair<int, int>> notes;  // first frame, frames held
    for (int k = 0; k < 40; ++k) {
      const int held = k == 0 ? 30 : 2 + k % 5;
      notes.push_back({frame, held});
      w(0x08, 0x0F);
      run(held);
      w(0x08, 0x00);
      run(k == 0 ? 30 : 3 + k % 7);
    }
    // The recording's notes: runs of loud samples.
    std::vector<std::pair<double, double>> heard;  // seconds
    for (size_t i = 0; i < all.size() / 2;) {
      if (std::abs(all[2 * i]) <= 500) {
        ++i;
        continue;
      }
      size_t start = i, quiet = 0;
      for (; i < all.size() / 2 && quiet < 100; ++i) quiet = std::abs(all[2 * i]) > 500 ? 0 : quiet + 1;
      heard.push_back({start / 44100.0, (i - quiet) / 44100.0});
    }
    ASSERT_EQ(heard.size(), notes.size()) << "clock " << clock;
    const double frame_s = kFrame * 10e-6;
    for (size_t i = 0; i < notes.size(); ++i) {
      const double onset = notes[i].first * frame_s - notes[0].first * frame_s;
      EXPECT_NEAR(heard[i].first - heard[0].first, onset, 0.0005) << "clock " << clock << " note " << i;
      EXPECT_NEAR(heard[i].second - heard[i].first, notes[i].second * frame_s, 0.0005)
          << "clock " << clock << " note " << i;
    }
  }
}

}  // namespace
}  // namespace machine
