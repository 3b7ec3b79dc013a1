// The sound DSP: BRR decoding, pitch, envelopes, key-on/off and end flags,
// echo and FIR, noise, pitch modulation, the timestamped write queue and the
// catch-up rendering behind $F3 reads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "console/core/bus.h"
#include "console/sound/dsp.h"
#include "console/sound/dsp_tables.h"

namespace console {
namespace {

constexpr uint16_t kDirectory = 0x0200;
constexpr int kStep = 975;  // sound-clock units per frame at 44100 Hz

class DspTest : public ::testing::Test {
 protected:
  void Set(uint8_t reg, uint8_t value) { dsp.Write(reg, value); }
  uint8_t ReadNow(uint8_t reg) { return dsp.Read(reg, dsp.RenderTime()); }
  void Entry(int n, uint16_t start, uint16_t loop) {
    PutLe16(&bus.soundRam[kDirectory + 4 * n], start);
    PutLe16(&bus.soundRam[kDirectory + 4 * n + 2], loop);
    Set(kDspDir, kDirectory >> 8);
  }
  // One 9-byte block of 16 nibbles (-8..7).
  void Block(uint16_t at, uint8_t header, const std::array<int, 16>& nibbles) {
    bus.soundRam[at] = header;
    for (int i = 0; i < 8; ++i)
      bus.soundRam[at + 1 + i] = uint8_t((nibbles[2 * i] & 15) << 4 | (nibbles[2 * i + 1] & 15));
  }
  static uint8_t Header(int shift, int filter, bool loop, bool end) {
    return uint8_t(shift << 4 | filter << 2 | (loop ? 2 : 0) | (end ? 1 : 0));
  }
  // Voice n plays source n at `pitch`, full volume, GAIN direct `gain`.
  void Voice(int n, uint16_t pitch, uint8_t gain = 0x7F) {
    const uint8_t base = uint8_t(n << 4);
    Set(base | kDspVolL, 127);
    Set(base | kDspVolR, 127);
    Set(base | kDspPitchL, uint8_t(pitch));
    Set(base | kDspPitchH, uint8_t(pitch >> 8));
    Set(base | kDspSrcn, uint8_t(n));
    Set(base | kDspAdsr1, 0);
    Set(base | kDspGain, gain);
  }
  std::vector<int16_t> Render(int frames, int rate = 44100) {
    std::vector<int16_t> out(2 * size_t(frames), 0x5555);
    AudioRequest r{out.data(), rate, 16, frames};
    dsp.Render(r);
    return out;
  }
  // Rising zero crossings of the left channel.
  static int RisingEdges(const std::vector<int16_t>& s) {
    int n = 0;
    for (size_t i = 2; i < s.size(); i += 2) n += s[i - 2] <= 0 && s[i] > 0;
    return n;
  }

  Bus bus;
  Dsp dsp{bus};
};

TEST_F(DspTest, EnvelopeConstants) {
  EXPECT_EQ(decayBase, 531296u);
  EXPECT_EQ(sustainBase, 588309u);
}

TEST_F(DspTest, BrrBlocksPerFilterAndShift) {
  struct Row {
    const char* what;
    int shift, filter;
    std::array<int, 4> nibbles;
    std::array<int, 4> samples;
  };
  const Row rows[] = {
      {"filter 0", 12, 0, {7, -8, 1, -1}, {28672, -32768, 4096, -4096}},
      {"shift 13 acts as 9", 13, 0, {1, -8, 7, 0}, {512, -4096, 3584, 0}},
      {"filter 1", 12, 1, {1, 0, 0, 0}, {4096, 3840, 3600, 3375}},
      {"filter 1 truncates toward zero", 0, 1, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
      {"filter 2", 12, 2, {1, 0, 0, 0}, {4096, 7808, 11044, 13732}},
      {"filter 2 negative, wraps", 12, 2, {-3, 0, 0, 0}, {-12288, -23424, 32404, 24339}},
      {"filter 3", 12, 3, {1, 0, 0, 0}, {4096, 7360, 9897, 11803}},
      {"filter 3 wraps to 16 bits", 12, 3, {7, 0, 0, 0}, {28672, -14016, 3743, 4801}},
  };
  for (const Row& r : rows) {
    std::array<int, 16> nibbles{};
    for (int i = 0; i < 4; ++i) nibbles[i] = r.nibbles[i];
    Block(0x1000, Header(r.shift, r.filter, false, false), nibbles);
    Entry(0, 0x1000, 0x1000);
    Voice(0, 0x1000);
    Set(kDspKon, 0x01);
    const DspVoice& v = dsp.Voice(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.samples[1 + i], r.samples[i]) << r.what << " " << i;
  }
}

// A looping square wave, 8 samples high and 8 low: one period per block.
class SquareTest : public DspTest {
 protected:
  void SetUp() override {
    Block(0x1000, Header(12, 0, true, true), {4, 4, 4, 4, 4, 4, 4, 4, -4, -4, -4, -4, -4, -4, -4, -4});
    Entry(0, 0x1000, 0x1000);
    Entry(1, 0x1000, 0x1000);
  }
};

TEST_F(SquareTest, PitchSetsThePeriod) {
  Render(1);  // the rate takes effect before the pitch is written
  Voice(0, 0x1000);
  EXPECT_EQ(dsp.Voice(0).step, 11888);
  Set(kDspKon, 0x01);
  const auto s = Render(1764);
  // First frame by hand: v = 16384 * 11888 / 16384, o = 0xFE00 * v >> 16,
  // voice volume then main volume, both / 128.
  EXPECT_EQ(s[0], 11610);
  EXPECT_EQ(s[1], 11610);
  // 16 samples at 32000 Hz: 2000 Hz, 22.05 frames a period.
  const int edges = RisingEdges(s);
  EXPECT_NEAR(edges, 1764 / 22.05, 1.5);
  int peak = 0;
  for (int16_t x : s) peak = std::max(peak, std::abs(int(x)));
  EXPECT_NEAR(peak, 16384 * 0xFE00 / 65536 * 127 / 128 * 127 / 128, 2);
}

TEST_F(SquareTest, PitchModulationFollowsThePreviousVoice) {
  // Voice 0 is a positive constant at volume 0 (heard only through voice 1's pitch).
  Block(0x1100, Header(12, 0, true, true), {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
  Entry(0, 0x1100, 0x1100);
  Render(1);
  Voice(0, 0x1000);
  Set(kDspVolL, 0);
  Set(kDspVolR, 0);
  Voice(1, 0x0800);
  Set(kDspKon, 0x03);
  const int plain = RisingEdges(Render(4410));
  Set(kDspPmon, 0x02);
  Set(kDspKon, 0x03);
  const int modulated = RisingEdges(Render(4410));
  // o = 0xFE00 * 16384 >> 16 = 16256: steps grow by 16256 / 32768.
  EXPECT_NEAR(double(modulated) / plain, 1.0 + 16256.0 / 32768, 0.03);
  Set(kDspPmon, 0x01);  // bit 0 has no effect
  EXPECT_FALSE(dsp.Voice(1).modulated);
  EXPECT_FALSE(dsp.Voice(0).modulatesNext);
}

TEST_F(SquareTest, EndWithoutLoopStopsAndFlags) {
  Block(0x1100, Header(12, 0, false, true), {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
  Entry(2, 0x1100, 0x1100);
  Render(1);
  Voice(2, 0x1000);
  Voice(0, 0x1000);
  Set(kDspKon, 0x05);
  EXPECT_EQ(ReadNow(0x28), 0x7F);  // ENVX of a playing voice
  Render(20);                          // 16 samples at 0.7256 a frame: not yet
  EXPECT_EQ(dsp.EndFlags() & 0x04, 0);
  const auto s = Render(10);
  EXPECT_EQ(dsp.EndFlags(), 0x05);     // voice 0 looped past its end too
  EXPECT_EQ(dsp.Voice(2).stopFlags & 1, 1);
  EXPECT_EQ(dsp.Voice(0).stopFlags, 0);
  EXPECT_EQ(ReadNow(0x28), 0);     // ENVX of the ended voice
  EXPECT_EQ(ReadNow(0x29), 0);     // OUTX too
  EXPECT_EQ(ReadNow(kDspEndx), 0x05);
  Set(kDspEndx, 0x00);                 // any write clears them all
  EXPECT_EQ(ReadNow(kDspEndx), 0);
  Set(kDspKon, 0x04);                  // key-on restarts it
  EXPECT_EQ(dsp.Voice(2).stopFlags, 0);
}

// ---- envelopes, at 48000 Hz where every table time holds

class EnvelopeTest : public SquareTest {
 protected:
  void SetUp() override {
    SquareTest::SetUp();
    Render(1, 48000);
    Voice(0, 0x1000);
  }
  // Frames until `done` holds (one 1-frame block each), at most `limit`.
  template <class F>
  int FramesUntil(F done, int limit = 400000) {
    int n = 0;
    while (!done(dsp.Voice(0)) && n < limit) {
      Render(1, 48000);
      ++n;
    }
    return n;
  }
};

TEST_F(EnvelopeTest, AdsrPhasesLastTheirTimes) {
  Set(kDspAdsr2, 0x00 | 0);       // sustain level 0 (7936), sustain rate 0: holds
  Set(kDspAdsr1, 0x80 | 7 << 4 | 10);  // decay 37 ms, attack 40 ms
  Set(kDspKon, 0x01);
  const int attack = FramesUntil([](const DspVoice& v) { return v.envState == kEnvDecay; });
  EXPECT_NEAR(attack, 40 * 48, 3);
  const int decay = FramesUntil([](const DspVoice& v) { return v.envState == kEnvSustain; });
  // 37 ms from full to 1/8; the threshold 7936 is a little lower.
  const double want = 37 * 48 * std::log(7936.0 / 65280) / std::log(1.0 / 8);
  EXPECT_NEAR(decay, want, want * 0.02);
  EXPECT_EQ(dsp.Voice(0).envLevel, 7936);
  Render(4800, 48000);
  EXPECT_EQ(dsp.Voice(0).envLevel, 7936);  // sustain rate 0 holds until key-off
  Set(kDspKof, 0x01);
  const int release = FramesUntil([](const DspVoice& v) { return v.envState == kEnvEnded; });
  EXPECT_NEAR(release, (7936 - 256) / 256 / (130560000.0 / 196608000), 2);
  Render(1, 48000);
  EXPECT_EQ(dsp.Voice(0).stopFlags, 2);
}

TEST_F(EnvelopeTest, SustainLevelSevenAndFullRelease) {
  Set(kDspAdsr2, 0xE0);            // sustain level 7, rate 0
  Set(kDspAdsr1, 0x80 | 15);       // attack about 1 ms
  Set(kDspKon, 0x01);
  FramesUntil([](const DspVoice& v) { return v.envState == kEnvDecay; });
  Render(1, 48000);
  EXPECT_EQ(dsp.Voice(0).envState, kEnvSustain);
  EXPECT_EQ(dsp.Voice(0).envLevel, 0xFF00);
  Set(kDspKof, 0x01);
  const int release = FramesUntil([](const DspVoice& v) { return v.envState == kEnvEnded; });
  EXPECT_NEAR(release, (0xFF00 - 256) / 256 / (130560000.0 / 196608000), 2);  // about 8 ms
}

TEST_F(EnvelopeTest, SustainDecaysIntoRelease) {
  Set(kDspAdsr2, 0xE0 | 30);       // level 7, sustain 37 ms a 1/10
  Set(kDspAdsr1, 0x80 | 15);
  Set(kDspKon, 0x01);
  FramesUntil([](const DspVoice& v) { return v.envState == kEnvSustain; });
  const int sustain = FramesUntil([](const DspVoice& v) { return v.envState == kEnvRelease; });
  // Full to below 6528, about a tenth.
  const double want = 37 * 48 * std::log(6528.0 / 65280) / std::log(0.1);
  EXPECT_NEAR(sustain, want, want * 0.03);
}

TEST_F(EnvelopeTest, GainModes) {
  struct Row {
    const char* what;
    uint8_t gain;
    int startLevel;  // set with a direct GAIN first
    bool toTenth;    // measured to a tenth of full level, else to the hold state
    double ms;
  };
  // 64 ms (rate 19) is 256 steps of 256; the bent line adds 64 a step from 0xC000.
  const Row rows[] = {
      {"linear increase", 0xC0 | 19, 0x00, false, 64.0},
      {"bent increase", 0xE0 | 19, 0x00, false, 64.0 * (192 + 253) / 256},
      {"linear decrease", 0x80 | 19, 0x7F, false, 64.0 * 254 / 256},
      {"exponential decrease", 0xA0 | 30, 0x7F, true, 37 * std::log(6528.0 / 0xFE00) / std::log(0.1)},
  };
  for (const Row& r : rows) {
    Set(kDspGain, uint8_t(r.startLevel));
    Set(kDspKon, 0x01);
    Set(kDspGain, r.gain);
    const int frames = FramesUntil([&](const DspVoice& v) {
      return r.toTenth ? v.envLevel < 6528 : v.envState == kEnvHold;
    });
    EXPECT_NEAR(frames, r.ms * 48, r.ms * 48 * 0.02 + 2) << r.what;
  }
}

TEST_F(EnvelopeTest, KeyOnAndDirectGainRules) {
  Set(kDspGain, 0x7F);
  Set(kDspKon, 0x01);
  EXPECT_EQ(dsp.Voice(0).envLevel, 0xFE00);
  EXPECT_EQ(ReadNow(0x08), 127);
  Set(kDspKof, 0x01);
  Render(10, 48000);
  const int released = dsp.Voice(0).envLevel;
  Set(kDspGain, 0x7F);  // a direct GAIN during release does not stop it
  EXPECT_EQ(dsp.Voice(0).envState, kEnvRelease);
  EXPECT_EQ(dsp.Voice(0).envLevel, released);

  Set(kDspGain, 0x40);
  Set(kDspKon, 0x01);
  Set(kDspGain, 0xC0 | 10);  // increase ramp
  Render(100, 48000);
  const DspVoice before = dsp.Voice(0);
  Set(kDspKon, 0x01);        // KON in a ramp mode leaves the envelope as it is
  EXPECT_EQ(dsp.Voice(0).envState, before.envState);
  EXPECT_EQ(dsp.Voice(0).envLevel, before.envLevel);

  Set(kDspAdsr1, 0x80 | 8);  // attack 96 ms; key-off mid-attack releases from there
  Set(kDspKon, 0x01);
  Render(480, 48000);
  const int reached = dsp.Voice(0).envLevel;
  EXPECT_GT(reached, 0);
  Set(kDspKof, 0x01);
  Render(1, 48000);
  EXPECT_EQ(dsp.Voice(0).envState, kEnvRelease);
  EXPECT_LE(dsp.Voice(0).envLevel, reached);
  EXPECT_GT(dsp.Voice(0).envLevel, reached - 512);
}

// ---- noise

TEST_F(DspTest, NoiseVoices) {
  Entry(0, 0x1000, 0x1000);
  Voice(0, 0x1000);
  Set(kDspNon, 0x01);
  Set(kDspFlg, 0x20);  // noise rate 0, echo off
  Set(kDspKon, 0x01);
  const auto held = Render(64);
  for (size_t i = 2; i < held.size(); ++i) EXPECT_EQ(held[i], held[0]);
  Set(kDspFlg, 0x20 | 31);  // 32000 Hz
  const auto noisy = Render(4410);
  int changes = 0, low = 0, high = 0;
  for (size_t i = 2; i < noisy.size(); i += 2) {
    changes += noisy[i] != noisy[i - 2];
    low = std::min<int>(low, noisy[i]);
    high = std::max<int>(high, noisy[i]);
  }
  EXPECT_GT(changes, 2000);
  EXPECT_LT(low, -4000);
  EXPECT_GT(high, 4000);
  EXPECT_EQ(dsp.EndFlags(), 0);  // noise never passes a block end
}

// ---- echo

class EchoTest : public DspTest {
 protected:
  void SetUp() override {
    // One short click, then silence: end without loop.
    Block(0x1000, Header(12, 0, false, true), {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Entry(0, 0x1000, 0x1000);
    Render(1);
    Voice(0, 0x1000);
    Set(kDspEon, 0x01);
    Set(kDspEvolL, 127);
    Set(kDspEvolR, 127);
    Set(kDspFir, 127);  // identity
    Set(kDspEdl, 1);
    Set(kDspFlg, 0x00);
  }
  static int FirstNonZero(const std::vector<int16_t>& s, int from) {
    for (size_t i = 2 * size_t(from); i < s.size(); i += 2)
      if (s[i]) return int(i / 2);
    return -1;
  }
};

TEST_F(EchoTest, DelayFeedbackAndFreeze) {
  EXPECT_EQ(dsp.EchoDelayFrames(), 705);
  EXPECT_FALSE(dsp.FirActive());
  Set(kDspEfb, 64);  // each repeat at half
  Set(kDspKon, 0x01);
  const auto s = Render(2200);
  const int direct = FirstNonZero(s, 0);
  ASSERT_GE(direct, 0);
  const int echo = FirstNonZero(s, direct + 40);
  EXPECT_EQ(echo - direct, 705);
  EXPECT_EQ(FirstNonZero(s, echo + 40) - echo, 705);
  EXPECT_NEAR(s[2 * (echo + 705)], s[2 * echo] / 2, 2);

  Set(kDspFlg, 0x20);  // echo off: silent and frozen
  Set(kDspKon, 0x01);
  const auto off = Render(2200);
  EXPECT_EQ(FirstNonZero(off, FirstNonZero(off, 0) + 40), -1);
}

TEST_F(EchoTest, FirFiltersTheEchoAndZeroDelayRepeatsNextFrame) {
  Set(kDspFir, 64);
  Set(kDspFir | 0x10, 64);  // C1: a two-tap average
  EXPECT_TRUE(dsp.FirActive());
  Render(16);  // flush the filter's history with silence
  Set(kDspKon, 0x01);
  const auto s = Render(1500);
  const int direct = FirstNonZero(s, 0);
  const int echo = FirstNonZero(s, direct + 40);
  EXPECT_EQ(echo - direct, 705);
  // The two-tap filter carries the click one frame longer than it sounded.
  EXPECT_EQ(s[2 * (direct + 2)], 0);
  EXPECT_NE(s[2 * (echo + 2)], 0);

  Set(kDspFir, 127);
  Set(kDspFir | 0x10, 0);
  Set(kDspEdl, 0);
  EXPECT_EQ(dsp.EchoDelayFrames(), 0);
  Render(1);  // the line position settles at 0
  Set(kDspKon, 0x01);
  const auto z = Render(100);
  const int d0 = FirstNonZero(z, 0);
  EXPECT_GT(std::abs(z[2 * d0 + 2]), std::abs(z[2 * d0]));  // echo adds from the next frame
}

TEST(DspRates, EchoDelayIsLimitedToTheLine) {
  Bus bus;
  Dsp dsp(bus);
  std::vector<int16_t> out(2 * 10);
  AudioRequest r{out.data(), 96000, 16, 10};
  dsp.Render(r);
  dsp.Write(kDspEdl, 15);
  EXPECT_EQ(dsp.EchoDelayFrames(), Dsp::kEchoFrames);
}

// ---- queue, render and catch-up

class QueueTest : public DspTest {
 protected:
  void SetUp() override {
    // A constant level, looped.
    Block(0x1000, Header(12, 0, true, true), {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    Entry(0, 0x1000, 0x1000);
    Render(1);
    Voice(0, 0x1000);
    Set(kDspKon, 0x01);
    Render(4);  // past the first interpolated frames
  }
  // Frames whose left level differs from the one before.
  static std::vector<int> Changes(const std::vector<int16_t>& s) {
    std::vector<int> at;
    for (size_t i = 2; i < s.size(); i += 2)
      if (s[i] != s[i - 2]) at.push_back(int(i / 2));
    return at;
  }
};

TEST_F(QueueTest, WritesApplyAtTheFrameTheirStampFallsIn) {
  const SoundClock t0 = 1000000;
  dsp.SetTime(t0);
  dsp.QueueWrite(kDspMvolL, 0, t0 + 10 * kStep + 5);   // frame 10: t0 + 11 steps first exceeds it
  dsp.QueueWrite(kDspMvolL, 64, t0 + 20 * kStep);      // exactly at frame 19's end: frame 20
  dsp.QueueWrite(kDspMvolL, 127, t0 + 200 * kStep);    // after this block
  const auto s = Render(100);
  EXPECT_EQ(Changes(s), (std::vector<int>{10, 20}));
  EXPECT_EQ(dsp.Queued(), 1);
  dsp.SetTime(t0 + 150 * kStep);
  EXPECT_EQ(dsp.Queued(), 1);
  const auto next = Render(100);
  EXPECT_EQ(Changes(next), (std::vector<int>{50}));
}

TEST_F(QueueTest, OrderHoldsAcrossTheClockWrap) {
  const SoundClock t0 = 0u - 30u * kStep;  // 30 frames before the wrap
  dsp.SetTime(t0);
  dsp.QueueWrite(kDspMvolL, 0, t0 + 10 * kStep + 1);   // before the wrap
  dsp.QueueWrite(kDspMvolL, 64, 20u * kStep + 1);      // 50 frames in, after the wrap
  dsp.QueueWrite(kDspMvolL, 32, 40u * kStep + 1);
  const auto s = Render(100);
  EXPECT_EQ(Changes(s), (std::vector<int>{10, 50, 70}));
  EXPECT_EQ(s[2 * 60], s[2 * 51]);
  dsp.SetTime(90u * kStep);  // time moved on across the wrap: not a step back
  EXPECT_EQ(dsp.RenderTime(), 90u * kStep);
}

TEST_F(QueueTest, FullQueueAppliesItsOldestInsteadOfDropping) {
  dsp.SetTime(0);
  for (int i = 0; i < Dsp::kQueueSize; ++i) dsp.QueueWrite(kDspKof, 0, 1000000);
  dsp.QueueWrite(kDspKof, 0x01, 1000000);  // a key-off that must not be lost
  EXPECT_EQ(dsp.Queued(), Dsp::kQueueSize);
  ReadNow(kDspKof);
  EXPECT_EQ(dsp.Voice(0).envState, kEnvRelease);
}

TEST_F(QueueTest, ReadsRenderAheadIntoTheCatchUpBuffer) {
  dsp.SetTime(0);
  Render(1764);  // a block of 1764 frames sets the catch-up limit
  const SoundClock now = dsp.RenderTime();
  dsp.SetTime(now);
  dsp.QueueWrite(kDspMvolL, 0, now + 5 * kStep);
  dsp.Read(kDspEndx, now + 100 * kStep);  // renders 100 frames ahead, applies the write
  EXPECT_EQ(dsp.RenderTime(), now + 100 * kStep);
  EXPECT_EQ(dsp.Queued(), 0);
  dsp.Read(kDspEndx, now + 50 * kStep);  // behind the rendered time: nothing more
  EXPECT_EQ(dsp.RenderTime(), now + 100 * kStep);
  const auto s = Render(200);
  EXPECT_NE(s[2 * 2], 0);
  EXPECT_EQ(s[2 * 5], 0);     // the write, heard at its frame in the caught-up part
  EXPECT_EQ(s[2 * 150], 0);   // and after it

  Bus bus2;
  Dsp fresh(bus2);  // before the first Render nothing is rendered, writes still apply
  fresh.QueueWrite(kDspMvolL, 9, 10);
  fresh.Read(kDspMvolL, 100000);
  EXPECT_EQ(fresh.RenderTime(), 0u);
  EXPECT_EQ(fresh.Queued(), 0);
}

TEST_F(DspTest, RegisterFileAndUpperHalf) {
  Set(kDspMvolL, 0x40);
  dsp.Reset();
  EXPECT_EQ(ReadNow(kDspMvolL), 0x40);  // the file keeps it, the mixer uses 127 again
  dsp.QueueWrite(0x85, 0x12, 0);
  EXPECT_EQ(ReadNow(0x85), 0);
  EXPECT_EQ(bus.dspRegisters[0x05], 0);
}

TEST_F(DspTest, BadRequestsAndWildRegistersAreHarmless) {
  std::vector<int16_t> out(64, 0x1234);
  for (AudioRequest r : {AudioRequest{out.data(), 44100, 8, 32}, AudioRequest{out.data(), 0, 16, 32},
                         AudioRequest{out.data(), -5, 16, 32}, AudioRequest{nullptr, 44100, 16, 32},
                         AudioRequest{out.data(), 44100, 16, 0}}) {
    dsp.Render(r);
    for (int16_t x : out) ASSERT_EQ(x, 0x1234);
  }
  // Every register at its extreme, the directory and blocks at the top of
  // memory: renders without leaving its buffers.
  for (int v : {0xFF, 0x80, 0x7F}) {
    bus.soundRam.fill(uint8_t(v));
    for (int r = 0; r < 0x80; ++r)
      if (r != kDspFlg) dsp.Write(uint8_t(r), uint8_t(v));
    dsp.Write(kDspFlg, 0x1F);  // echo on, fastest noise
    dsp.Write(kDspNon, 0x0F);
    dsp.Write(kDspKon, 0xFF);
    for (int rate : {Dsp::kMinRate, 44100, Dsp::kMaxRate}) Render(2000, rate);
  }
}

}  // namespace
}  // namespace console
