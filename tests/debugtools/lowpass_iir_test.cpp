// The filter designer against a Butterworth low-pass worked out here another
// way (analog poles mapped one by one through the bilinear transform), and
// against what a low-pass of that kind must do: unit gain at DC, -3 dB at the
// cutoff, falling beyond it.
#include "debugtools/portable/lowpass_iir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace debugtools {
namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

struct Section {
  double b0, b1, b2, a1, a2;  // y = b.x - a1 y[-1] - a2 y[-2]
};

// Order 2p: the left-half-plane poles of the upper half, each with its
// conjugate, pre-warped and mapped z = (2fs + s) / (2fs - s); the two zeros at
// z = -1; gain set for 1 at DC.
std::vector<Section> Reference(double cutoff, double rate, int p) {
  int n = 2 * p;
  double wc = 2 * rate * std::tan(kPi * cutoff / rate);
  std::vector<Section> out;
  for (int k = 0; k < p; ++k) {
    cd s = wc * std::exp(cd(0, kPi * (2 * k + n + 1) / (2 * n)));
    cd z = (2 * rate + s) / (2 * rate - s);
    double a1 = -2 * z.real(), a2 = std::norm(z);
    double g = (1 + a1 + a2) / 4;
    out.push_back({g, 2 * g, g, a1, a2});
  }
  return out;
}

// The designed sections in the same terms.
std::vector<Section> Designed(const LowPassIir& f) {
  std::vector<Section> out;
  for (int i = 0; i < f.sections; ++i) {
    const int32_t* c = f.coefficients[i];
    double s = LowPassIir::kScale;
    out.push_back({c[2] / s, c[3] / s, c[2] / s, -c[0] / s, -c[1] / s});
  }
  return out;
}

double Gain(const std::vector<Section>& sections, double f, double rate) {
  cd zi = std::exp(cd(0, -2 * kPi * f / rate));  // z^-1
  cd h = 1;
  for (const Section& s : sections)
    h *= (s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi);
  return std::abs(h);
}

TEST(LowPassIir, SectionsMatchTheBilinearButterworthReference) {
  struct Case {
    double cutoff, rate;
    int sections;
  } cases[] = {{1000, 44100, 1}, {8000, 55467, 2}, {12000, 48000, 4}, {300, 22050, 8}, {20000, 44100, 3}};
  for (const Case& c : cases) {
    LowPassIir f;
    ASSERT_TRUE(DesignLowPassIir(f, c.cutoff, c.rate, c.sections));
    ASSERT_EQ(f.sections, c.sections);
    std::vector<Section> want = Reference(c.cutoff, c.rate, c.sections);
    std::vector<Section> got = Designed(f);
    auto by_a2 = [](const Section& x, const Section& y) { return x.a2 < y.a2; };
    std::sort(want.begin(), want.end(), by_a2);
    std::sort(got.begin(), got.end(), by_a2);
    // Truncation to 1/4096.
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(got[i].b0, want[i].b0, 1.0 / 4096) << c.cutoff << " section " << i;
      EXPECT_NEAR(got[i].b1, want[i].b1, 1.0 / 4096) << c.cutoff << " section " << i;
      EXPECT_NEAR(got[i].a1, want[i].a1, 1.0 / 4096) << c.cutoff << " section " << i;
      EXPECT_NEAR(got[i].a2, want[i].a2, 1.0 / 4096) << c.cutoff << " section " << i;
    }
    // The reference is a Butterworth low-pass: unit gain at DC, -3 dB at
    // the cutoff, falling beyond it.
    EXPECT_NEAR(Gain(want, 0, c.rate), 1.0, 1e-9);
    EXPECT_NEAR(Gain(want, c.cutoff, c.rate), std::sqrt(0.5), 1e-9);
    EXPECT_LT(Gain(want, std::min(2 * c.cutoff, c.rate * 0.49), c.rate), 0.5);
    // So is the fixed-point filter, where 1/4096 steps are small beside the
    // coefficients (low cutoffs lose their gain to truncation).
    if (c.cutoff / c.rate >= 0.1) {
      EXPECT_NEAR(Gain(got, 0, c.rate), 1.0, 0.01 * c.sections) << c.cutoff;
      EXPECT_NEAR(Gain(got, c.cutoff, c.rate), std::sqrt(0.5), 0.01 * c.sections) << c.cutoff;
    }
    for (int i = 0; i < f.sections; ++i)
      for (int ch = 0; ch < 2; ++ch) EXPECT_EQ(f.delay[ch][i][0] + f.delay[ch][i][1], 0.0f);
  }
}

TEST(LowPassIir, SectionCountIsClampedAndWildFrequenciesRefused) {
  LowPassIir f;
  ASSERT_TRUE(DesignLowPassIir(f, 1000, 44100, 0));
  EXPECT_EQ(f.sections, 1);
  ASSERT_TRUE(DesignLowPassIir(f, 1000, 44100, 12));
  EXPECT_EQ(f.sections, 8);

  LowPassIir before = f;
  for (auto [cutoff, rate] : {std::pair{22050.0, 44100.0}, {30000.0, 44100.0}, {0.0, 44100.0},
                              {-5.0, 44100.0}, {1000.0, 0.0}, {std::nan(""), 44100.0}}) {
    EXPECT_FALSE(DesignLowPassIir(f, cutoff, rate, 4)) << cutoff << " / " << rate;
    EXPECT_EQ(f.sections, before.sections);
    EXPECT_EQ(f.coefficients[0][0], before.coefficients[0][0]);
  }
}

}  // namespace
}  // namespace debugtools
