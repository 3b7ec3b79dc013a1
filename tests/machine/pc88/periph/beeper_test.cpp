// The beeper as the mixer hears it: levels, the 2400 Hz tone, where in a
// frame a change lands, and the mask of the speaker bit.
#include "machine/pc88/beeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"

namespace machine {
namespace {

constexpr uint32_t kRate = 55467;

// Renders its one source on demand and reports a position the test sets.
class FakeMixer final : public SoundControl {
 public:
  bool Connect(SoundSource* s) override {
    if (source) return false;
    source = s;
    s->SetRate(kRate);
    return true;
  }
  bool Disconnect(SoundSource* s) override {
    if (source != s) return false;
    source = nullptr;
    return true;
  }
  bool Update(SoundSource*) override {
    ++updates;
    Render(frames_per_update);
    return true;
  }
  int GetUpdatePosition() override { return position; }

  // Left channel of n frames (the right one must match).
  std::vector<int32_t> Render(int n, int32_t fill = 0) {
    std::vector<int32_t> frames(2 * size_t(n), fill);
    if (source) source->Mix(frames.data(), n);
    std::vector<int32_t> left(n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(frames[2 * i], frames[2 * i + 1]);
      left[i] = frames[2 * i];
    }
    rendered.insert(rendered.end(), left.begin(), left.end());
    return left;
  }

  SoundSource* source = nullptr;
  int updates = 0;
  int frames_per_update = 0;
  int position = 0;
  std::vector<int32_t> rendered;
};

TEST(Beeper, StepIsTheToneOfSixteenSubStepsPerCycleUnit) {
  FakeMixer mixer;
  Beeper beeper;
  ASSERT_TRUE(beeper.Connect(&mixer));
  // 2400 * 16384 / 55467 = 708.9: multiplied before the division, truncated.
  EXPECT_EQ(beeper.Step(), 708u);
  {
    Beeper other;
    EXPECT_FALSE(other.Connect(&mixer));  // the fake holds one source
  }
  EXPECT_EQ(mixer.source, &beeper);
}

TEST(Beeper, LevelsOfEachBitAndTheMask) {
  struct Case {
    uint32_t value, mask;
    bool tone;
    int32_t level;  // constant level when not a tone
  } cases[] = {
      {0x80, 0xA0, false, 8192}, {0xA0, 0xA0, false, 8192}, {0x20, 0xA0, true, 0},
      {0x80, 0x20, false, 0},    {0x5F, 0xA0, false, 0},     {0xA0, 0x20, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " mask " << c.mask);
    FakeMixer mixer;
    Beeper beeper;
    ASSERT_TRUE(beeper.Init());
    beeper.SetMask(c.mask);
    beeper.Connect(&mixer);
    beeper.Out40(c.value);
    std::vector<int32_t> second = mixer.Render(kRate);
    if (!c.tone) {
      for (int32_t v : second) ASSERT_EQ(v, c.level);
      continue;
    }
    int rises = 0;
    int64_t sum = 0;
    for (size_t i = 0; i < second.size(); ++i) {
      ASSERT_GE(second[i], 0);
      ASSERT_LE(second[i], 8192);
      sum += second[i];
      if (i && second[i - 1] < 4096 && second[i] >= 4096) ++rises;
    }
    // The truncated step sounds at 708 x 8 x 55467 / 2^17 = 2396.9 Hz.
    EXPECT_NEAR(rises, 2397, 1);
    EXPECT_NEAR(double(sum) / kRate, 4096, 40);
  }
}

TEST(Beeper, ChangeRendersWhatWentBeforeAndLandsAtItsPositionInTheNextFrame) {
  // Positions count 500 to an eighth of a frame, so the mixer's 0-1999
  // reach into the first half of the frame.
  struct Case {
    int position;
    int32_t first_on, first_off;
  } cases[] = {{0, 8192, 0}, {499, 8192, 0}, {500, 7168, 1024}, {1000, 6144, 2048}, {1999, 5120, 3072}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    FakeMixer mixer;
    Beeper beeper;
    beeper.Connect(&mixer);
    mixer.frames_per_update = 3;
    mixer.position = c.position;
    beeper.Out40(0x80);
    EXPECT_EQ(mixer.updates, 1);
    EXPECT_EQ(mixer.rendered, (std::vector<int32_t>{0, 0, 0}));  // before the change
    EXPECT_EQ(mixer.Render(2, 100), (std::vector<int32_t>{100 + c.first_on, 100 + 8192}));

    beeper.Out40(0x00);
    EXPECT_EQ(mixer.updates, 2);
    EXPECT_EQ(mixer.Render(2), (std::vector<int32_t>{c.first_off, 0}));
  }
}

TEST(Beeper, ABitThatChangesTwiceBeforeTheNextBlockStillSounds) {
  // The mixer renders nothing between the two writes (they fall within its
  // minimum interval), so the block sees only the second change, at 1500:
  // before it the bit held the opposite of its final value.
  struct Case {
    uint32_t start, first, second;
    int lead_in;  // frames rendered at the start value
    std::vector<int32_t> block;
  } cases[] = {
      // The speaker pulses for three eighths of the frame.
      {0x00, 0x80, 0x00, 0, {3 * 1024, 0}},
      // The gate closes and opens again while the tone is high (phase bit
      // 16 is set after 12 frames): silent for three eighths.
      {0x20, 0x00, 0x20, 12, {5 * 1024, 8192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    FakeMixer mixer;
    Beeper beeper;
    beeper.Connect(&mixer);
    beeper.Out40(c.start);
    mixer.Render(c.lead_in);
    mixer.position = 500;
    beeper.Out40(c.first);
    mixer.position = 1500;
    beeper.Out40(c.second);
    EXPECT_EQ(mixer.Render(2), c.block);
  }
}

TEST(Beeper, TheSoundFeederMixesWhileTheGuestWritesThePort) {
  // The feeder pulls on its own thread whenever the output runs low.
  FakeMixer mixer;
  Beeper beeper;
  ASSERT_TRUE(beeper.Init());
  beeper.Connect(&mixer);
  std::atomic<bool> stop{false};
  int32_t lowest = 0, highest = 0;
  std::thread feeder([&] {
    std::vector<int32_t> frames(2 * 64);
    while (!stop) {
      std::fill(frames.begin(), frames.end(), 0);
      beeper.Mix(frames.data(), 64);
      for (int32_t v : frames) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
    }
  });
  uint8_t record[Beeper::kStatusSize] = {1, 0x80};
  for (int i = 0; i < 20000; ++i) {
    mixer.position = i % 2000;
    beeper.Out40(i & 1 ? 0xA0 : 0x00);
    if (i % 100 == 0) beeper.SetMask(i % 200 ? Beeper::kDefaultMask : Beeper::kToneGate);
    if (i % 1000 == 0) beeper.LoadStatus(record);
  }
  stop = true;
  feeder.join();
  EXPECT_EQ(lowest, 0);
  EXPECT_LE(highest, 8192);
}

TEST(Beeper, PortMaskAndRecord) {
  DeviceRegistry registry;
  PortBus bus;
  ASSERT_TRUE(bus.Init(PortBus::kMainPorts, &registry));
  FakeMixer mixer;
  Beeper beeper;
  ASSERT_TRUE(beeper.Init());
  ASSERT_TRUE(bus.Connect(&beeper, Beeper::kConnector));
  beeper.Connect(&mixer);

  bus.Out(0x40, 0xFF);
  EXPECT_EQ(beeper.Value(), 0xA0u);
  EXPECT_EQ(mixer.updates, 1);
  bus.Out(0x40, 0xBF);  // no beeper bit changes: nothing to render
  EXPECT_EQ(mixer.updates, 1);
  beeper.SetMask(0x20);
  EXPECT_EQ(beeper.Value(), 0x20u);

  uint8_t record[Beeper::kStatusSize];
  ASSERT_TRUE(beeper.SaveStatus(record));
  EXPECT_EQ(std::vector<uint8_t>(record, record + 8), (std::vector<uint8_t>{1, 0x20, 0, 0, 0, 0, 0, 0}));
  Beeper restored;
  record[1] = 0xFF;
  ASSERT_TRUE(restored.LoadStatus(record));
  EXPECT_EQ(restored.Value(), 0xA0u);
  record[0] = 0;
  EXPECT_FALSE(restored.LoadStatus(record));
}

}  // namespace
}  // namespace machine
