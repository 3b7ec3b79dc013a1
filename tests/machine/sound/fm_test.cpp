// FM: pitch from the datasheet formula, envelope phases, feedback, LFO.
#include <gtest/gtest.h>

#include <cmath>

#include "chip_helpers.h"
#include "machine/sound/fm_operator.h"
#include "sound_test_util.h"

namespace machine {
namespace {

using soundtest::Chip;
using soundtest::kChipRate;

TEST(Fm, OneOperatorPitchFollowsTheDatasheetFormula) {
  struct Case {
    uint32_t fnum, block;
  } cases[] = {{1040, 4}, {618, 4}, {1200, 2}, {700, 6}, {2047, 7}, {300, 1}};
  for (const Case& c : cases) {
    Chip t;
    t.OneOperatorTone(c.fnum, c.block);
    double expected = c.fnum * std::ldexp(1.0, int(c.block)) * kChipRate / std::ldexp(1.0, 21);
    double f = soundtest::Frequency(soundtest::Left(t.Render(55467)), kChipRate);
    EXPECT_NEAR(f, expected, expected * 0.002) << "fnum " << c.fnum << " block " << c.block;
  }
}

TEST(Fm, FeedbackZeroFeedsNothingBackAndSevenShapesTheWave) {
  // Operator 1 without feedback sounds exactly like operator 2 alone.
  Chip a, b;
  a.OneOperatorTone(1040, 4, 0);
  b.OneOperatorTone(1040, 4, 0);
  b.W(0x40, 0x7F);  // operator 1 silent
  b.W(0x38, 0x01);  // operator 2 (address bits 2-3 = 2) as operator 1 was
  b.W(0x48, 0x00);
  b.W(0x58, 0x1F);
  b.W(0x88, 0x0F);
  b.W(0x28, 0x20);
  EXPECT_EQ(a.Render(4000), b.Render(4000));

  Chip c;
  c.OneOperatorTone(1040, 4, 7);
  auto plain = soundtest::Left(a.Render(4000));
  auto fed = soundtest::Left(c.Render(4000));
  double diff = 0;
  for (size_t i = 0; i < plain.size(); ++i) diff += std::fabs(plain[i] - fed[i]);
  EXPECT_GT(diff / double(plain.size()), 500.0);
}

// An SSG envelope switched on after the key-on starts from step -1: types
// 9-15 take the pair just before step 0's, so 9 and 15 hold at the top of
// their range (offset 2, fully quiet) instead of starting their first cycle.
TEST(Fm, SsgTypeSetAfterKeyOnTakesThePairBeforeTheFirstStep) {
  for (uint32_t type : {0x09u, 0x0Fu}) {
    Chip t;
    t.OneOperatorTone(1040, 4);
    t.W(0x90, type);
    t.W(0x40, 0x00);  // the type takes effect at the next parameter update
    auto out = t.Render(2000);
    EXPECT_EQ(soundtest::Rms(soundtest::Left(out)), 0.0) << "type " << type;
  }
}

// Pitch LFO at its deepest on a phase step that wrapped below zero (F-number
// 0 with a negative detune): the sanitizers watch the product.
TEST(Fm, DeepPitchLfoOnAWrappedPhaseStepStaysDefined) {
  for (uint32_t dt : {6u, 7u}) {
    Chip t;
    t.OneOperatorTone(0, 0);
    t.W(0x30, dt << 4 | 1);
    t.W(0xB4, 0xC7);  // PMS 7
    t.W(0x22, 0x0F);  // LFO on, fastest
    t.Render(4000);
  }
  SUCCEED();
}

// Operator-level envelope behaviour.
struct EnvelopeFixture : ::testing::Test {
  EnvelopeFixture() {
    ch.SetChip(&state);
    ch.Reset();
    ch.SetFrequency(4 << 11 | 1040);
    ch.SetAlgorithm(7);
  }
  FmOperator& op() { return ch.op[0]; }
  void Run(int n) {
    for (int i = 0; i < n; ++i) {
      ch.UpdateParameters();
      ch.ComputeSample();
    }
  }
  FmChipState state;
  FmChannel ch;
};

TEST_F(EnvelopeFixture, FastAttackIsInstantAndSustainLevelZeroSkipsDecay) {
  op().SetKeyScaleAttack(0x1F);   // AR 31: 62 + ks >= 62
  op().SetSustainRelease(0x0F);   // SL 0
  op().SetDecay(0x05);
  ch.UpdateParameters();
  ch.KeyOnOff(1);
  EXPECT_EQ(op().level(), 0);
  EXPECT_EQ(op().phase(), FmOperator::kSustain);

  FmChannel slow;
  slow.SetChip(&state);
  slow.Reset();
  slow.op[0].SetKeyScaleAttack(0x0A);
  slow.op[0].SetSustainRelease(0x2F);
  slow.UpdateParameters();
  slow.KeyOnOff(1);
  EXPECT_EQ(slow.op[0].phase(), FmOperator::kAttack);
  int before = slow.op[0].level();
  for (int i = 0; i < 2000; ++i) slow.ComputeSample();
  EXPECT_LT(slow.op[0].level(), before);
}

TEST_F(EnvelopeFixture, KeyOnWhileSoundingContinuesAndReleaseEndsOff) {
  op().SetKeyScaleAttack(0x1F);
  op().SetSustainRelease(0x4F);  // SL 4, RR 15
  op().SetDecay(0x04);
  ch.UpdateParameters();
  ch.KeyOnOff(1);
  Run(3000);
  ASSERT_EQ(op().phase(), FmOperator::kDecay);
  int level = op().level();
  ch.KeyOnOff(1);  // already keyed: nothing restarts
  EXPECT_EQ(op().phase(), FmOperator::kDecay);
  EXPECT_EQ(op().level(), level);

  ch.KeyOnOff(0);
  EXPECT_EQ(op().phase(), FmOperator::kRelease);
  Run(20000);
  EXPECT_EQ(op().phase(), FmOperator::kOff);
  EXPECT_EQ(op().level(), 955);

  ch.KeyOnOff(1);  // from off: a fresh attack
  EXPECT_NE(op().phase(), FmOperator::kOff);
  EXPECT_EQ(op().level(), 0);
}

// Amplitude LFO depth 3 on a steady tone: the loudness swings at the LFO's rate.
TEST(Fm, LfoRates) {
  // Rates of the eight settings: chip rate / (128 x divisor).
  const double divisor[8] = {108, 77, 71, 67, 62, 44, 8, 5};
  for (int setting = 0; setting < 8; ++setting) {
    Chip t;
    t.OneOperatorTone(1200, 7);  // about 4 kHz
    t.W(0x60, 0x80);             // AM on for operator 1
    t.W(0xB4, 0xC0 | 0x30);      // AMS 3
    t.W(0x22, 0x08 | uint32_t(setting));
    int seconds = setting < 6 ? 2 : 1;
    auto s = soundtest::Left(t.Render(55467 * seconds));
    // Loudness: the RMS of 32-frame windows.
    std::vector<double> env;
    for (size_t i = 0; i + 32 <= s.size(); i += 32)
      env.push_back(soundtest::Rms(std::vector<double>(s.begin() + long(i), s.begin() + long(i) + 32)));
    double expected = kChipRate / (128 * divisor[setting]);
    double f = soundtest::SlowFrequency(env, kChipRate / 32);
    EXPECT_NEAR(f, expected, expected * 0.02) << "setting " << setting;
  }
}

}  // namespace
}  // namespace machine
