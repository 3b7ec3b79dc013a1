// Packed two-pixel colour maths and brightness against a per-channel scalar
// model, over every Pixel15 value.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "console/ppu/colour_math.h"
#include "ppu_rig.h"

namespace ppu_test {
namespace {

using console::SpanList;

// Returns 5-bit channel k of a packed pixel, with k = 0 for the lowest five bits, so Ch(Rgb(3, 5,
// 7), 1) is 5.
int Ch(uint32_t p, int k) { return int(p >> (5 * k)) & 31; }

template <typename F>
Pixel15 PerChannel(Pixel15 m, Pixel15 s, F f) {
  // Each result of f is shifted into place without a mask, so every lambda passed here must keep
  // its result within 0-31.
  int out = 0;
  for (int k = 0; k < 3; ++k) out |= f(Ch(m, k), Ch(s, k)) << (5 * k);
  return Pixel15(out);
}

// Each channel saturates at 31 instead of carrying into the next one, so 20 + 15 gives 31.
Pixel15 Add(Pixel15 m, Pixel15 s) { return PerChannel(m, s, [](int a, int b) { return std::min(a + b, 31); }); }
Pixel15 Sub(Pixel15 m, Pixel15 s) { return PerChannel(m, s, [](int a, int b) { return std::max(a - b, 0); }); }
// Both operands lose their low bit before the add, so 31 and 31 give 15 + 15 = 30, not 31.
Pixel15 AddHalf(Pixel15 m, Pixel15 s) { return PerChannel(m, s, [](int a, int b) { return (a >> 1) + (b >> 1); }); }
Pixel15 SubHalf(Pixel15 m, Pixel15 s) {
  // The halved difference is clamped at zero per channel.
  return PerChannel(m, s, [](int a, int b) { return std::max((a >> 1) - (b >> 1), 0); });
}

// Level b scales c by about b/16, built from shift sums such as 11/16 = 1 - 1/16 - 1/4; each
// shifted term truncates on its own. Level 15 and any value outside 0-14 return c unchanged.
int BrightChannel(int c, int b) {
  switch (b) {
    case 0: return 0;
    case 1: return c >> 4;
    case 2: return c >> 3;
    case 3: return (c >> 4) + (c >> 3);
    case 4: return c >> 2;
    case 5: return (c >> 4) + (c >> 2);
    case 6: return (c >> 3) + (c >> 2);
    case 7: return (c >> 1) - (c >> 4);
    case 8: return c >> 1;
    case 9: return (c >> 1) + (c >> 4);
    case 10: return (c >> 1) + (c >> 3);
    case 11: return c - (c >> 4) - (c >> 2);
    case 12: return c - (c >> 2);
    case 13: return c - (c >> 2) + (c >> 4);
    case 14: return c - (c >> 3);
    default: return c;
  }
}
// The sub operand is 0 and its channels are ignored by the lambda.
Pixel15 Bright(Pixel15 p, int b) { return PerChannel(p, 0, [b](int c, int) { return BrightChannel(c, b); }); }

// Sub colours: every grey, every single-channel value, and random ones.
std::vector<Pixel15> SubColours() {
  // 32 greys and each channel alone at every value give 128 colours; 64 random ones follow, for
  // 192 in all.
  std::vector<Pixel15> out;
  for (int v = 0; v < 32; ++v) {
    out.push_back(Rgb(v, v, v));
    out.push_back(Rgb(v, 0, 0));
    out.push_back(Rgb(0, v, 0));
    out.push_back(Rgb(0, 0, v));
  }
  // A fixed seed keeps the colour list, and therefore any failure, reproducible.
  std::mt19937 rng(7);
  for (int i = 0; i < 64; ++i) out.push_back(Pixel15(rng() & 0x7FFF));
  return out;
}

TEST(ColourMath, PackedOperationsMatchTheScalarModelOverEveryColour) {
  const std::vector<Pixel15> subs = SubColours();
  // Every 15-bit main colour is checked against all 192 sub colours, for each of the four packed
  // operations.
  for (uint32_t m = 0; m < 0x8000; ++m) {
    // The other lane carries another colour so that carries between lanes show.
    const uint32_t other = (m * 7919u + 12345u) & 0x7FFF;
    for (Pixel15 s : subs) {
      // Each packed word holds one pixel at bit 0 and another at bit 16. The upper sub pixel is
      // the 15-bit complement of s, so a small channel in one lane meets a large one in the other.
      const uint32_t a = m | other << 16, b = s | uint32_t(Pixel15(~s & 0x7FFF)) << 16;
      const Pixel15 t = Pixel15(~s & 0x7FFF);
      const uint32_t add = console::AddSat2(a, b), sub = console::SubSat2(a, b);
      const uint32_t addH = console::AddHalf2(a, b), subH = console::SubHalf2(a, b);
      // ASSERT stops at the first mismatch and reports the failing pair, rather than reporting
      // millions of failures.
      ASSERT_EQ(add, Add(Pixel15(m), s) | uint32_t(Add(Pixel15(other), t)) << 16) << m << " " << s;
      ASSERT_EQ(sub, Sub(Pixel15(m), s) | uint32_t(Sub(Pixel15(other), t)) << 16) << m << " " << s;
      ASSERT_EQ(addH, AddHalf(Pixel15(m), s) | uint32_t(AddHalf(Pixel15(other), t)) << 16) << m << " " << s;
      ASSERT_EQ(subH, SubHalf(Pixel15(m), s) | uint32_t(SubHalf(Pixel15(other), t)) << 16) << m << " " << s;
    }
  }
}

TEST(ColourMath, BrightnessMatchesTheScalarModelOverEveryColourAndLevel) {
  for (int level = 0; level < 16; ++level)
    for (uint32_t p = 0; p < 0x8000; ++p) {
      // The upper lane holds the 15-bit complement of p, so both lanes cover every colour.
      const uint32_t other = 0x7FFF - p;
      ASSERT_EQ(console::Brightness2(p | other << 16, level),
                Bright(Pixel15(p), level) | uint32_t(Bright(Pixel15(other), level)) << 16)
          << "level " << level << " colour " << p;
    }
  // At level 8 each channel is halved: 31 becomes 15, and green 1 becomes 1 >> 1 = 0. The same
  // colour is then checked through the packed routine with a zero upper lane.
  EXPECT_EQ(Bright(Rgb(31, 1, 31), 8), Rgb(15, 0, 15));
  EXPECT_EQ(console::Brightness2(Rgb(31, 1, 31), 8), Rgb(15, 0, 15));
  // At level 7 the result is (31 >> 1) - (31 >> 4) = 15 - 1 = 14.
  EXPECT_EQ(console::Brightness2(Rgb(31, 31, 31), 7), Rgb(14, 14, 14));
}

TEST(ColourMath, BrightnessRowCoversOddWidths) {
  std::vector<Pixel15> row(257, Rgb(31, 31, 31));
  // With an odd width of 255, the packed routine must stop at index 254 and leave index 255
  // untouched.
  console::BrightnessRow(row.data(), 255, 8);
  EXPECT_EQ(row[254], Rgb(15, 15, 15));
  EXPECT_EQ(row[255], Rgb(31, 31, 31));
  console::BrightnessRow(row.data(), 256, 0);
  // At level 0 the last pixel of an even width of 256 becomes black.
  EXPECT_EQ(row[255], 0);
}

// Blends over spans with odd starts and even ends, against a per-column model.
TEST(ColourMath, BlendsFollowTheAllowSpansAndTheDepthBits) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    // Spans are clamped to 255, so columns 256-511 must keep their values, and the final check
    // covers them too.
    std::array<Pixel15, 512> row, sub;
    std::array<uint8_t, 512> depth, subDepth;
    for (int x = 0; x < 512; ++x) {
      row[size_t(x)] = Pixel15(rng() & 0x7FFF);
      sub[size_t(x)] = Pixel15(rng() & 0x7FFF);
      // In the model, bit 0 of the depth byte decides whether a column takes part in colour maths
      // at all.
      depth[size_t(x)] = uint8_t(rng());
      // A zero sub depth marks a column where halving is not applied when blending with the sub
      // line. Any other value is forced nonzero by setting bit 0x10.
      subDepth[size_t(x)] = (rng() & 1) ? uint8_t(rng() | 0x10) : 0;
    }
    SpanList allow;
    // There are zero to three spans. Gaps can be zero and ends clamp at 255, so spans may share
    // columns.
    allow.count = int(rng() % 4);
    int from = int(rng() % 20);
    for (int i = 0; i < allow.count; ++i) {
      allow.starts[i] = std::min(255, from);
      allow.ends[i] = std::min(255, allow.starts[i] + int(rng() % 90));
      from = allow.ends[i] + int(rng() % 30);
    }
    const bool subtract = rng() & 1, half = rng() & 1, fixedMode = rng() & 1;
    // One round in five uses a fixed colour of zero, to reach the case where an unhalved blend is
    // skipped.
    const Pixel15 fixed = (rng() % 5 == 0) ? 0 : Pixel15(rng() & 0x7FFF);
    auto want = row;
    // The done flags keep a column that is covered by two spans from being blended twice.
    std::array<bool, 512> done{};
    for (int i = 0; i < allow.count; ++i)
      for (int x = allow.starts[i]; x <= allow.ends[i]; ++x) {
        if (done[size_t(x)] || !(depth[size_t(x)] & 1)) continue;
        done[size_t(x)] = true;
        const Pixel15 m = row[size_t(x)];
        const Pixel15 s = fixedMode ? fixed : sub[size_t(x)];
        // In fixed mode, halving follows only the half flag. With the sub line, halving also needs
        // a nonzero sub depth.
        const bool halve = half && (fixedMode || subDepth[size_t(x)] != 0);
        // Adding or subtracting a zero colour whole leaves the column as it is. With halving, the
        // main colour is still halved.
        if (fixedMode && fixed == 0 && !half) continue;
        want[size_t(x)] = subtract ? (halve ? SubHalf(m, s) : Sub(m, s)) : (halve ? AddHalf(m, s) : Add(m, s));
      }
    if (fixedMode)
      console::BlendFixed(row.data(), depth.data(), fixed, allow, subtract, half);
    else
      console::BlendSub(row.data(), depth.data(), sub.data(), subDepth.data(), allow, subtract, half);
    // Every column is compared, including those outside the spans and those without the
    // colour-maths bit.
    for (int x = 0; x < 512; ++x) ASSERT_EQ(row[size_t(x)], want[size_t(x)]) << "round " << round << " column " << x;
  }
}

TEST(ColourMath, HalfAddAppliesOnlyOverPixelsALayerDrew) {
  std::array<Pixel15, 4> row{Rgb(31, 31, 31), Rgb(31, 31, 31), 0, 0};
  const std::array<Pixel15, 4> sub{Rgb(31, 31, 31), Rgb(31, 31, 31), 0, 0};
  // Only column 0 has a sub depth, so only it is halved. Columns 2 and 3 lack the colour-maths bit
  // in their depth.
  const std::array<uint8_t, 4> depth{1, 1, 0, 0}, subDepth{0x40, 0, 0, 0};
  SpanList all;
  all.count = 1;
  all.ends[0] = 3;
  console::BlendSub(row.data(), depth.data(), sub.data(), subDepth.data(), all, false, true);
  EXPECT_EQ(row[0], Rgb(30, 30, 30));  // over a layer's pixel: halved
  EXPECT_EQ(row[1], Rgb(31, 31, 31));  // over the fixed-colour fill: whole add
}

TEST(ColourMath, FixedColourZeroChangesNothingUnlessHalved) {
  std::array<Pixel15, 2> row{Rgb(20, 10, 6), Rgb(20, 10, 6)};
  const std::array<uint8_t, 2> depth{1, 0};
  SpanList all;
  all.count = 1;
  all.ends[0] = 1;
  // Subtracting zero unhalved leaves the pixel as it was.
  console::BlendFixed(row.data(), depth.data(), 0, all, true, false);
  EXPECT_EQ(row[0], Rgb(20, 10, 6));
  console::BlendFixed(row.data(), depth.data(), 0, all, false, true);
  // A half add of zero halves each channel: 20, 10, 6 become 10, 5, 3.
  EXPECT_EQ(row[0], Rgb(10, 5, 3));
  EXPECT_EQ(row[1], Rgb(20, 10, 6));  // its depth byte has no colour-maths bit
}

}  // namespace
}  // namespace ppu_test
