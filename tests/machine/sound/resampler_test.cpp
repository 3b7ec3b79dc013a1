// The resampler: its factors for the three output rates, pitch through the
// chip's exact rate, the stop band, clamping, the ring's start, and its
// format read from another thread.
#include "machine/sound/resampling_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "machine/sound/sound_math.h"
#include "sound_test_util.h"

namespace machine {
namespace {

using soundtest::kChipRate;

// A sine at the mixer's rate (true rate 55466.67 Hz), both channels.
class Sine : public MixSampleStream {
 public:
  Sine(double frequency, double amplitude, double offset = 0) : f_(frequency), a_(amplitude), o_(offset) {}
  int Get(int32_t* buffer, int frames) override {
    for (int i = 0; i < frames; ++i, ++n_) {
      int32_t v = int32_t(std::lround(o_ + a_ * std::sin(2 * soundtest::kPi * f_ * double(n_) / kChipRate)));
      buffer[2 * i] = buffer[2 * i + 1] = v;
    }
    pulled += frames;
    return frames;
  }
  uint32_t GetRate() override { return 55467; }
  int GetChannels() override { return 2; }
  int GetAvail() override { return 0x7FFFFFFF; }
  int64_t pulled = 0;

 private:
  double f_, a_, o_;
  int64_t n_ = 0;
};

std::vector<double> Pull(ResamplingStream& r, int frames, int skip) {
  std::vector<int16_t> out(size_t(frames + skip) * 2);
  EXPECT_EQ(r.Get(out.data(), frames + skip), frames + skip);
  std::vector<double> left;
  for (int i = skip; i < frames + skip; ++i) left.push_back(out[2 * i]);
  return left;
}

TEST(Resampler, FactorsForTheThreeOutputRates) {
  struct Case {
    uint32_t rate;
    int l, m;
  } cases[] = {{44100, 331, 416}, {22050, 331, 832}, {11025, 331, 1664}};
  for (const Case& c : cases) {
    Sine s(1000, 1000);
    ResamplingStream r;
    ASSERT_TRUE(r.Connect(&s, 4096, c.rate));
    EXPECT_EQ(r.L(), c.l);
    EXPECT_EQ(r.M(), c.m);
    EXPECT_EQ(r.GetRate(), c.rate);
    // The centre tap is the gain itself, G = L x a / pi with a = 0.95 pi / max(L, M).
    double a = 0.95 * soundmath::kPi / std::max(c.l, c.m);
    EXPECT_EQ(r.Coefficient(0, 0), float(c.l * a / soundmath::kPi));
  }
}

TEST(Resampler, ASineComesOutAtTheChipsExactRate) {
  // 1 kHz at 55466.67 Hz, played at 44100 Hz: 1000 x 44100 / 44133.3 Hz.
  Sine s(1000, 10000);
  ResamplingStream r;
  ASSERT_TRUE(r.Connect(&s, 4096, 44100));
  double f = soundtest::Frequency(Pull(r, 2 * 44100, 4096), 44100);
  double expected = 1000 * 44100 / (166400.0 / 3 * 331 / 416);
  EXPECT_NEAR(f, expected, 0.1);
  EXPECT_GT(std::fabs(f - 1000), 0.5);
}

TEST(Resampler, TonesAboveTheOutputNyquistAreAttenuated) {
  struct Case {
    uint32_t rate;
    double tone;
    bool passes;
  } cases[] = {{44100, 25000, false}, {44100, 12000, true}, {22050, 14000, false},
               {22050, 6000, true},   {11025, 8000, false}, {11025, 3000, true}};
  for (const Case& c : cases) {
    Sine s(c.tone, 10000);
    ResamplingStream r;
    ASSERT_TRUE(r.Connect(&s, 4096, c.rate));
    double rms = soundtest::Rms(Pull(r, int(c.rate / 2), 4096));
    if (c.passes)
      EXPECT_NEAR(rms, 10000 / std::sqrt(2.0), 140) << c.tone << " Hz at " << c.rate;
    else
      EXPECT_LT(rms, 10.0) << c.tone << " Hz at " << c.rate;  // below -60 dB
  }
}

TEST(Resampler, SumsBeyondSixteenBitsAreClamped) {
  Sine s(50, 60000);
  ResamplingStream r;
  ASSERT_TRUE(r.Connect(&s, 512, 44100));
  auto out = Pull(r, 44100, 512);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
  // Clamped, never wrapped: no jump from one extreme to the other.
  for (size_t i = 1; i < out.size(); ++i) ASSERT_LT(std::fabs(out[i] - out[i - 1]), 2000);
}

TEST(Resampler, LoudInputIsFilteredBeforeItIsClamped) {
  // A level of 20000 under a 25 kHz tone of 30000 swings to 50000: the
  // filter removes the tone, and what is left fits in 16 bits untouched.
  Sine s(25000, 30000, 20000);
  ResamplingStream r;
  ASSERT_TRUE(r.Connect(&s, 512, 44100));
  auto out = Pull(r, 4410, 512);
  EXPECT_NEAR(*std::min_element(out.begin(), out.end()), 20000, 30);
  EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 20000, 30);
}

TEST(Resampler, TheRingStartsWithSilenceAndCountsInputFrames) {
  Sine s(1000, 10000);
  ResamplingStream r;
  ASSERT_TRUE(r.Connect(&s, 2048, 44100));
  EXPECT_EQ(r.GetAvail(), 2048 - 61);
  // capacity - 61 input frames of silence, about 1570 output frames.
  auto out = Pull(r, 1600, 0);
  for (int i = 0; i < 1520; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_NE(soundtest::Rms(std::vector<double>(out.begin() + 1580, out.end())), 0);

  // Fill takes what fits (one frame stays free); GetAvail counts input frames.
  ResamplingStream q;
  ASSERT_TRUE(q.Connect(&s, 2048, 44100));
  EXPECT_EQ(q.Fill(1000), 60);
  Pull(q, 331, 0);  // 331 output frames consume 416 input frames
  EXPECT_EQ(q.GetAvail(), 2047 - 416);
  EXPECT_EQ(q.Fill(1000), 416);

  ResamplingStream none;
  int16_t buffer[4];
  EXPECT_EQ(none.Get(buffer, 2), 0);
  EXPECT_EQ(none.Fill(10), 0);
}

// The output side asks the rate and channels from its own thread while the
// emulation side may be connecting the stream anew; the answers are read
// under the lock (a race the thread sanitizer reports otherwise).
TEST(Resampler, RateAndChannelsAreReadUnderTheLock) {
  Sine s(1000, 1000);
  ResamplingStream r;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      uint32_t rate = r.GetRate();
      int channels = r.GetChannels();
      EXPECT_TRUE(rate == 0 || rate == 44100 || rate == 22050) << rate;
      EXPECT_TRUE(channels == 0 || channels == 2) << channels;
    }
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(r.Connect(&s, 1024, i % 2 ? 22050 : 44100));
    r.Cleanup();
  }
  done = true;
  reader.join();
}

}  // namespace
}  // namespace machine
