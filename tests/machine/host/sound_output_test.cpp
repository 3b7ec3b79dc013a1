// Sound output: the mixer's buffer for each rate and length, one driver for
// a configuration applied twice, the fallback from the notification driver
// to the timer driver, sound off without a driver, no changes while a
// recording runs, and a restart that keeps the feeder out of the rebuild.
#include "machine/host/sound_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host_test_util.h"
#include "machine/framework/config_record.h"

namespace machine {
namespace {

// Makes drivers that note what happens to them in one shared log.
class FakeFactory : public SoundDriverFactory {
 public:
  class Driver : public SoundDriver {
   public:
    Driver(FakeFactory* f, const char* name) : f_(f), name_(name) {}
    ~Driver() override { Cleanup(); }
    bool Init(SampleStream* stream, void* window, uint32_t rate, int channels, int ms) override {
      f_->stream = stream;
      f_->window = window;
      f_->log.push_back(std::string("init ") + name_ + " " + std::to_string(rate) + " " +
                        std::to_string(channels) + " " + std::to_string(ms));
      started_ = !f_->failing[name_];
      return started_;
    }
    bool Cleanup() override {
      if (started_) f_->log.push_back(std::string("cleanup ") + name_);
      started_ = false;
      return true;
    }

   private:
    FakeFactory* f_;
    std::string name_;
    bool started_ = false;
  };

  std::unique_ptr<SoundDriver> Create(SoundDriverKind kind) override {
    const char* name = kind == SoundDriverKind::kTimer ? "timer" : kind == SoundDriverKind::kNotify ? "notify" : "waveout";
    return std::make_unique<Driver>(this, name);
  }

  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  std::map<std::string, bool> failing;
  SampleStream* stream = nullptr;
  void* window = nullptr;
};

ConfigRecord Sound(int mode, int ms, uint32_t flag2 = kFlag2NotifyThread) {
  ConfigRecord r;
  r.SoundMode = mode;
  r.SoundBuffer = ms;
  r.Flag2 = flag2;
  return r;
}

struct SoundOutputTest : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(out.Init(nullptr, nullptr, &window)); }
  FakeFactory factory;
  SoundOutput out{&factory};
  int window = 0;
};

TEST(SoundOutputFrames, HalfTheBufferForDirectSoundAllOfItForWaveOut) {
  struct Case {
    uint32_t rate;
    int ms;
    bool wave_out;
    int frames;
  } cases[] = {
      {44100, 200, false, 4400},  // 4410 down to a multiple of 16
      {44100, 200, true, 8816},   // 8820
      {22050, 50, false, 544},    // 551.25
      {11025, 1000, true, 11024},
      {11025, 50, false, 272},    // 275.6
      {44100, 0, false, 0},
      {44100, -100, true, 0},
      {0, 200, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SoundOutput::BufferFrames(c.rate, c.ms, c.wave_out), c.frames)
        << c.rate << " Hz " << c.ms << " ms " << (c.wave_out ? "waveOut" : "DirectSound");
}

TEST_F(SoundOutputTest, NothingIsOutputBeforeTheFirstConfiguration) {
  EXPECT_EQ(out.Driver(), nullptr);
  EXPECT_FALSE(out.IsEnabled());
  EXPECT_TRUE(factory.log.empty());
}

TEST_F(SoundOutputTest, SameConfigurationTwiceKeepsOneDriver) {
  out.ApplyConfig(Sound(3, 200));
  out.ApplyConfig(Sound(3, 200));
  EXPECT_EQ(factory.Take(), std::vector<std::string>{"init notify 44100 2 200"});
  EXPECT_EQ(factory.stream, &out.Recorder()) << "the driver pulls through the recorder";
  EXPECT_EQ(factory.window, &window);
  EXPECT_EQ(out.EffectiveRate(), 44100u);
  EXPECT_TRUE(out.IsEnabled());
  EXPECT_EQ(out.resampler().Capacity(), 4400);

  // A new length replaces the driver, the old one stopped first.
  out.ApplyConfig(Sound(3, 400));
  EXPECT_EQ(factory.Take(), (std::vector<std::string>{"cleanup notify", "init notify 44100 2 400"}));
  // Other settings of the record change nothing here.
  ConfigRecord r = Sound(3, 400);
  r.Flags = kFlagShortMixInterval;
  out.ApplyConfig(r);
  EXPECT_TRUE(factory.Take().empty());
  EXPECT_EQ(out.MinimumInterval(), 100u);
}

TEST_F(SoundOutputTest, DriverChoiceAndFallback) {
  // waveOut buffers the whole length.
  out.ApplyConfig(Sound(2, 200, kFlag2WaveOut | kFlag2NotifyThread));
  EXPECT_EQ(factory.Take(), std::vector<std::string>{"init waveout 22050 2 200"});
  EXPECT_EQ(out.resampler().Capacity(), 4400);

  // The timer driver without the notification bit.
  out.ApplyConfig(Sound(2, 200, 0));
  EXPECT_EQ(factory.Take(), (std::vector<std::string>{"cleanup waveout", "init timer 22050 2 200"}));

  // A notification driver that fails falls back to the timer driver once,
  // and is not tried again.
  factory.failing["notify"] = true;
  out.ApplyConfig(Sound(3, 200));
  EXPECT_EQ(factory.Take(), (std::vector<std::string>{"cleanup timer", "init notify 44100 2 200",
                                                      "init timer 44100 2 200"}));
  EXPECT_FALSE(out.UsesNotifyDriver());
  EXPECT_NE(out.Driver(), nullptr);
  EXPECT_EQ(out.EffectiveRate(), 44100u);
}

TEST_F(SoundOutputTest, DriverThatFailsLeavesTheSoundOffAndTheProgramRunning) {
  factory.failing["waveout"] = true;
  EXPECT_TRUE(out.SetOutput(44100, 200, true));
  EXPECT_EQ(factory.Take(), std::vector<std::string>{"init waveout 44100 2 200"});
  EXPECT_EQ(out.Driver(), nullptr);
  EXPECT_EQ(out.EffectiveRate(), 0u);
  EXPECT_FALSE(out.IsEnabled()) << "no buffer while nothing plays";

  factory.failing["notify"] = factory.failing["timer"] = true;
  out.ApplyConfig(Sound(1, 100));
  EXPECT_EQ(factory.Take(), (std::vector<std::string>{"init notify 11025 2 100", "init timer 11025 2 100"}));
  EXPECT_EQ(out.Driver(), nullptr);

  SoundOutput no_drivers(nullptr);
  ASSERT_TRUE(no_drivers.Init(nullptr, nullptr, nullptr));
  no_drivers.ApplyConfig(Sound(3, 200));
  EXPECT_EQ(no_drivers.Driver(), nullptr);
  EXPECT_FALSE(no_drivers.IsEnabled());
}

TEST_F(SoundOutputTest, SoundOffStopsTheDriverAndTheBuffer) {
  out.ApplyConfig(Sound(3, 200));
  factory.Take();
  out.ApplyConfig(Sound(0, 200));
  EXPECT_EQ(factory.Take(), std::vector<std::string>{"cleanup notify"});
  EXPECT_EQ(out.Driver(), nullptr);
  EXPECT_EQ(out.EffectiveRate(), 0u);
  EXPECT_FALSE(out.IsEnabled());
  // Out-of-range modes are clamped: 7 is the highest rate, -1 is off.
  out.ApplyConfig(Sound(7, 200));
  EXPECT_EQ(out.EffectiveRate(), 44100u);
  out.ApplyConfig(Sound(-1, 200));
  EXPECT_EQ(out.EffectiveRate(), 0u);
}

TEST_F(SoundOutputTest, SettingsAreRefusedWhileRecording) {
  hosttest::ScratchDir dir("sound_output_rec");
  out.ApplyConfig(Sound(3, 200));
  factory.Take();
  ASSERT_TRUE(out.Recorder().Start((dir / "rec.wav").c_str()));
  EXPECT_TRUE(out.SetOutput(44100, 200, false)) << "the same values are no change";
  EXPECT_FALSE(out.SetOutput(22050, 200, false));
  EXPECT_TRUE(factory.Take().empty());
  EXPECT_EQ(out.EffectiveRate(), 44100u);
  out.Recorder().Stop();
  EXPECT_TRUE(out.SetOutput(22050, 200, false));
  EXPECT_EQ(out.EffectiveRate(), 22050u);
}

TEST_F(SoundOutputTest, RestartKeepsTheRateTheDriverAndTheInterval) {
  ConfigRecord r = Sound(3, 200);
  r.Flags = kFlagShortMixInterval;
  out.ApplyConfig(r);
  factory.Take();
  out.Restart();
  EXPECT_TRUE(factory.Take().empty()) << "the driver plays on";
  EXPECT_TRUE(out.IsEnabled());
  EXPECT_EQ(out.resampler().Capacity(), 4400);
  EXPECT_EQ(out.MinimumInterval(), 100u);

  out.ApplyConfig(Sound(0, 200));  // sound off stays off
  out.Restart();
  EXPECT_FALSE(out.IsEnabled());
}

// A driver whose feeder pulls through the recorder on its own thread without
// pause, as a real one does when its buffer runs low.
class FeederFactory : public SoundDriverFactory {
 public:
  class Driver : public SoundDriver {
   public:
    explicit Driver(FeederFactory* f) : f_(f) {}
    ~Driver() override { Cleanup(); }
    bool Init(SampleStream* stream, void*, uint32_t, int channels, int) override {
      run_ = true;
      feeder_ = std::thread([this, stream, channels] {
        std::vector<int16_t> buffer(size_t(64) * channels);
        while (run_) {
          std::fill(buffer.begin(), buffer.end(), int16_t(0x5555));
          stream->Get(buffer.data(), 64);
          // Nothing sounds: every sample handed to the card is silence, none
          // is left over from before.
          if (std::any_of(buffer.begin(), buffer.end(), [](int16_t v) { return v != 0; })) ++f_->stale;
          ++f_->pulls;
        }
      });
      return true;
    }
    bool Cleanup() override {
      run_ = false;
      if (feeder_.joinable()) feeder_.join();
      return true;
    }

   private:
    FeederFactory* f_;
    std::thread feeder_;
    std::atomic<bool> run_{false};
  };

  std::unique_ptr<SoundDriver> Create(SoundDriverKind) override { return std::make_unique<Driver>(this); }

  std::atomic<int> stale{0};
  std::atomic<int> pulls{0};
};

// A snapshot loaded while a recording runs rebuilds the resampler while the
// driver plays on; the feeder must never see the ring half made.
TEST(SoundOutputThreads, RestartWhileTheFeederRecords) {
  hosttest::ScratchDir dir("sound_output_restart");
  FeederFactory factory;
  SoundOutput out(&factory);
  ASSERT_TRUE(out.Init(nullptr, nullptr, nullptr));
  out.ApplyConfig(Sound(3, 200));
  ASSERT_TRUE(out.Recorder().Start((dir / "rec.wav").c_str()));
  for (int i = 0; i < 30; ++i) {
    const int before = factory.pulls;
    while (factory.pulls < before + 2) std::this_thread::yield();
    out.Restart();
  }
  EXPECT_EQ(factory.stale, 0);
  EXPECT_EQ(out.Recorder().State(), WavRecorder::kWaiting) << "the recording runs on";
  EXPECT_TRUE(out.IsEnabled());
  out.Recorder().Stop();
}

TEST(SoundOutputLifetime, DestructionStopsTheRecordingAndTheDriver) {
  hosttest::ScratchDir dir("sound_output_end");
  FakeFactory factory;
  const std::string path = dir / "rec.wav";
  {
    SoundOutput out(&factory);
    ASSERT_TRUE(out.Init(nullptr, nullptr, nullptr));
    out.ApplyConfig(Sound(3, 200));
    ASSERT_TRUE(out.Recorder().Start(path.c_str()));
  }
  EXPECT_EQ(factory.log.back(), "cleanup notify");
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace machine
