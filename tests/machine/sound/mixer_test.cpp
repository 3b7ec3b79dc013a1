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

TEST_F(MixerFixture, UpdatesInsideTheMinimumIntervalRenderNothing) {
  Start(16384);
  Drain();
  m.Proceed(2);  // 80 clocks: below 100
  EXPECT_EQ(UpdateFrames(), 0);
  m.Proceed(98);  // 4000 clocks since the last update that rendered
  EXPECT_EQ(UpdateFrames(), 4000 * 1109 / 40 / 2000);

  ConfigRecord r;  // without bit 30: 2000 clocks
  mixer.SetInterval(r);
  EXPECT_EQ(mixer.MinimumInterval(), 2000u);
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
    for (int i = 0; i < 3000; ++i) {
      a.m.Proceed(3);
      a.mixer.Update(nullptr);
    }
    b.m.Proceed(9000);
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
  m.Proceed(7);  // 280 clocks: a fraction of a frame left over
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

TEST_F(MixerFixture, TheRepeatingEventRendersWithoutWrites) {
  Start(16384);
  Drain();
  int before = mixer.resampler().GetAvail();
  m.Proceed(20000);
  EXPECT_NEAR(mixer.resampler().GetAvail() - before, 20000 * 1109 / 2000, 3);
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
TEST(MixerWithBoard, RegisterWritesTakeEffectAtTheirEmulatedTime) {
  soundtest::TimeOnlyMachine m;
  PortBus bus;
  bus.Init(PortBus::kMainPorts, nullptr);
  SoundMixer mixer;
  ASSERT_TRUE(mixer.Init(&m, &m, 44100, 8192));
  OpnPort opn(MakeDeviceID("OPN1"));
  opn.SetPresent(true);
  opn.SetOpnaMode(true);
  ASSERT_TRUE(opn.Init(&bus, 0x104, 0x10C, 0x80, &m));
  ASSERT_TRUE(bus.Connect(&opn, OpnPort::kOpn1Connectors));
  ASSERT_TRUE(opn.Connect(&mixer));
  bus.Out(0x108, 0);
  auto w = [&](uint32_t a, uint32_t v) {
    bus.Out(0x44, a);
    bus.Out(0x45, v);
  };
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

}  // namespace
}  // namespace machine
