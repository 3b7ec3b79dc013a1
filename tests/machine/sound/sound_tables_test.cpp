// The tables are built with floating point once; they must come out the same
// in every build (natively and under Wine), so their checksums are pinned.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "machine/sound/fm_tables.h"
#include "machine/sound/resampling_stream.h"
#include "machine/sound/sound_math.h"
#include "machine/sound/ym2608.h"

namespace machine {
namespace {

using soundmath::Fnv1a;

TEST(SoundTables, TheLibraryIndependentMathMatchesTheCLibrary) {
  for (double x = -80; x < 80; x += 0.0173) ASSERT_NEAR(soundmath::Sin(x), std::sin(x), 1e-15) << x;
  for (double x = 1e-6; x < 1e6; x *= 1.0173)
    ASSERT_NEAR(soundmath::Log2(x), std::log2(x), 1e-14) << x;
  for (double x = -60; x < 60; x += 0.0173)
    ASSERT_NEAR(soundmath::Exp2(x) / std::exp2(x), 1.0, 1e-15) << x;
  EXPECT_EQ(soundmath::Exp2(13), 8192.0);
  EXPECT_EQ(soundmath::Exp2(-1), 0.5);
}

TEST(SoundTables, SpotValuesFromTheirFormulas) {
  const fm::Tables& t = fm::GetTables();
  EXPECT_EQ(t.amplitude[0], 8192 + 0);  // (2^13 + 2) with the low bits cleared
  EXPECT_EQ(t.amplitude[1], -8192);
  EXPECT_EQ(t.amplitude[512], 4096);
  EXPECT_EQ(t.amplitude[514], t.amplitude[2] / 2);
  EXPECT_EQ(t.sine[0], 2 * (int(std::floor(-256 * std::log2(std::sin(3.14159265358979323846 / 1024)) + 0.5)) + 1));
  EXPECT_EQ(t.sine[256], 2);  // the top of the wave: no attenuation
  EXPECT_EQ(t.sine[256 + 512], 3);
  EXPECT_EQ(t.pitch_lfo[7][64], int(65536 * 0.04));
  EXPECT_EQ(t.detune[5 * 32 + 31], -16);
}

TEST(SoundTables, ChecksumsArePinned) {
  // FM tables, rhythm level table, SSG noise bits.
  EXPECT_EQ(Ym2608::TablesChecksum(), 0x7aaf5ebcu);

  // Volume-dependent tables over the settings' whole range.
  uint32_t h = soundmath::kFnvBasis;
  Ym2608 chip;
  for (int v = -200; v <= 30; ++v) {
    chip.ssg().SetVolume(v);
    h = Fnv1a(h, chip.ssg().VolumeTable(), 32 * sizeof(int32_t));
    chip.SetVolumeFM(v);
    chip.SetVolumeADPCM(v);
    int32_t f[2] = {chip.FmVolumeFactor(), chip.AdpcmVolumeFactor()};
    h = Fnv1a(h, f, sizeof f);
  }
  EXPECT_EQ(h, 0x609dd114u);

  // Resampler coefficients for the three output rates.
  struct Silence : MixSampleStream {
    int Get(int32_t* b, int n) override {
      for (int i = 0; i < 2 * n; ++i) b[i] = 0;
      return n;
    }
    uint32_t GetRate() override { return 55467; }
    int GetChannels() override { return 2; }
    int GetAvail() override { return 0x7FFFFFFF; }
  } source;
  uint32_t r = soundmath::kFnvBasis;
  for (uint32_t rate : {11025u, 22050u, 44100u}) {
    ResamplingStream s;
    ASSERT_TRUE(s.Connect(&source, 1024, rate));
    for (int row = 0; row <= s.L(); ++row)
      for (int tap = 0; tap < ResamplingStream::kHalfTaps; ++tap) {
        float c = s.Coefficient(row, tap);
        r = Fnv1a(r, &c, sizeof c);
      }
  }
  EXPECT_EQ(r, 0x348c5876u);
}

}  // namespace
}  // namespace machine
