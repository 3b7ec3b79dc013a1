// SSG: tone and noise rates, envelope periods and shapes, fixed levels.
#include <gtest/gtest.h>

#include <cmath>

#include "chip_helpers.h"
#include "sound_test_util.h"

namespace machine {
namespace {

using soundtest::Chip;
using soundtest::kChipRate;

TEST(Ssg, TonePitchIs124800OverThePeriod) {
  for (uint32_t tp : {284u, 1000u, 30u, 4095u, 60u}) {
    Chip t;
    t.W(0x07, 0x3E);  // tone A only
    t.W(0x08, 0x0F);
    t.W(0x00, tp & 0xFF);
    t.W(0x01, tp >> 8);
    double expected = 124800.0 / tp;
    double f = soundtest::Frequency(soundtest::Left(t.Render(55467)), kChipRate);
    EXPECT_NEAR(f, expected, expected * 0.002) << "TP " << tp;
  }
}

TEST(Ssg, FixedLevelsAndDisabledSources) {
  struct Case {
    const char* what;
    uint32_t mixer, volume, period;
    bool silent, constant;
  } cases[] = {
      {"volume 0 is silence", 0x3E, 0x00, 284, true, false},
      {"tone and noise off: a constant level", 0x3F, 0x0F, 284, false, true},
      {"a step beyond the limit turns the tone off", 0x3E, 0x0F, 4, false, true},
      {"the fastest audible tone still sounds", 0x3E, 0x0F, 5, false, false},
  };
  for (const Case& c : cases) {
    Chip t;
    t.W(0x07, c.mixer);
    t.W(0x08, c.volume);
    t.W(0x00, c.period);
    auto s = soundtest::Left(t.Render(2000));
    double lo = *std::min_element(s.begin(), s.end());
    double hi = *std::max_element(s.begin(), s.end());
    if (c.silent) {
      EXPECT_EQ(lo, 0) << c.what;
      EXPECT_EQ(hi, 0) << c.what;
    } else if (c.constant) {
      EXPECT_EQ(lo, hi) << c.what;
      EXPECT_LT(hi, -1000) << c.what;  // -amplitude
    } else {
      EXPECT_LT(lo, hi) << c.what;
    }
  }
}

// Rising edges of a two-level signal, a second.
int Transitions(const std::vector<double>& s) {
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
  return n;
}

TEST(Ssg, NoiseRateAndItsHalvingAfterAClockChange) {
  // A random bit stream changes level at half its bit rate, 124800 / NP / 2.
  for (uint32_t np : {4u, 16u, 31u}) {
    Chip t;
    t.W(0x07, 0x37);  // noise A only
    t.W(0x08, 0x0F);
    t.W(0x06, np);
    double expected = 124800.0 / np / 2;
    EXPECT_NEAR(Transitions(soundtest::Left(t.Render(55467))), expected, expected * 0.04) << "NP " << np;

    // A rate change sets the clock again: the step halves until register 6
    // is written (kept as the chip was built).
    t.chip.SetRate(7987200, 55467);
    EXPECT_NEAR(Transitions(soundtest::Left(t.Render(55467))), expected / 2, expected * 0.03) << "NP " << np;
    t.W(0x06, np);
    EXPECT_NEAR(Transitions(soundtest::Left(t.Render(55467))), expected, expected * 0.04) << "NP " << np;
  }
}

TEST(Ssg, EnvelopeShapesAndPeriods) {
  // Envelope steps run at 249600 / EP a second, 32 steps a half shape.
  struct Case {
    uint32_t shape;
    double halves_a_period;  // 0: does not repeat
  } cases[] = {{8, 1}, {12, 1}, {10, 2}, {14, 2}, {11, 0}, {9, 0}};
  const uint32_t ep = 100;
  for (const Case& c : cases) {
    Chip t;
    t.W(0x07, 0x3F);  // no tone, no noise: the channel outputs -level
    t.W(0x08, 0x10);  // envelope
    t.W(0x0B, ep);
    t.W(0x0C, 0);
    t.W(0x0D, c.shape);
    auto s = soundtest::Left(t.Render(55467));
    if (c.halves_a_period) {
      double expected = 249600.0 / ep / 32 / c.halves_a_period;
      EXPECT_NEAR(soundtest::Frequency(s, kChipRate), expected, expected * 0.002) << "shape " << c.shape;
    } else {
      // One fall, then it holds: at the top for 11, at silence for 9.
      double end = s.back();
      EXPECT_EQ(s[s.size() / 2], end) << "shape " << c.shape;
      if (c.shape == 11) {
        EXPECT_LT(end, -1000);
      } else {
        EXPECT_EQ(end, 0);
      }
    }
  }
}

TEST(Ssg, RewritingTheShapeRestartsTheEnvelope) {
  Chip a, b;
  for (Chip* t : {&a, &b}) {
    t->W(0x07, 0x3F);
    t->W(0x08, 0x10);
    t->W(0x0B, 200);
    t->W(0x0D, 8);
    t->Render(777);
  }
  b.W(0x0D, 8);
  Chip fresh;
  fresh.W(0x07, 0x3F);
  fresh.W(0x08, 0x10);
  fresh.W(0x0B, 200);
  fresh.W(0x0D, 8);
  EXPECT_EQ(b.Render(500), fresh.Render(500));
  EXPECT_NE(a.Render(500), fresh.Render(500));
}

}  // namespace
}  // namespace machine
