// Mode 7 against a model that multiplies out every column, plus the
// register road through the picture processor.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "console/ppu/renderers.h"
#include "ppu_rig.h"

namespace ppu_test {
namespace {

using console::LayerLine;
using console::Mode7Params;
using console::SpanList;

// Rounds toward negative infinity for a positive b: FloorDiv(-1, 4) is -1, whereas -1 / 4 in C++
// gives 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Colour index at screen column x, or -1 where the column is left alone.
int Model(const LayerLine& l, const Mode7Params& m, const uint8_t* vram, int x, int spanStart) {
  // Negating the horizontal step makes column x sample what column -x would sample without the
  // flip.
  const int a = m.hFlip ? -m.a : m.a, c = m.hFlip ? -m.c : m.c;
  int y = m.vFlip ? 261 - l.line : l.line;
  const int s = l.mosaicSize;
  // Mosaic snaps y to the start of its block: with size 4, y = 9 becomes 8.
  if (l.mosaicOn) y = s * FloorDiv(y, s);
  // The C++ remainder keeps the sign of the dividend, so -1500 % 1024 is -476, and the offset
  // stays within -1023..1023.
  y += (m.vScroll - m.centreY) % 1024;
  const int t = (m.hScroll - m.centreX) % 1024;
  const int over = m.screenOver & 3;
  // Mosaic applies in x only for screen-over 0 and 3, with blocks counted from the span start. For
  // a start of 10 and size 4, x = 15 becomes 14.
  const int xs = (l.mosaicOn && (over == 0 || over == 3)) ? spanStart + s * ((x - spanStart) / s) : x;
  // U and V carry 8 fraction bits. The playfield pixel is U >> 8, and the tile column is U >> 11
  // for 8-pixel tiles.
  const int U = a * t + m.b * y + 256 * m.centreX + a * xs;
  const int V = c * t + m.d * y + 256 * m.centreY + c * xs;
  // The playfield is 1024 pixels square, so the last in-range coordinate is 1024 * 256 - 1 =
  // 0x3FFFF.
  const bool outside = U < 0 || U > 0x3FFFF || V < 0 || V > 0x3FFFF;
  // The 128 x 128 tile map sits in the even bytes and wraps through the & 127 masks.
  int tile = vram[(((V >> 11) & 127) * 128 + ((U >> 11) & 127)) * 2];
  if (outside && over == 3) tile = 0;
  // Outside the playfield, screen-over 3 uses tile 0, screen-over 1 and 2 leave the column alone,
  // and screen-over 0 wraps.
  if (outside && (over == 1 || over == 2)) return -1;
  // Tile pixels sit in the odd bytes, 64 per tile in row-major order.
  return vram[(tile * 64 + ((V >> 8) & 7) * 8 + ((U >> 8) & 7)) * 2 + 1];
}

TEST(Mode7, MatchesThePerColumnMultiplyModel) {
  std::mt19937 rng(77);
  std::vector<uint8_t> vram(65536);
  // About a third of the bytes are zero, so transparent pixels and tile 0 are common.
  for (auto& b : vram) b = (rng() % 3) ? uint8_t(rng()) : 0;
  std::array<Pixel15, 256> palette;
  for (auto& p : palette) p = Pixel15(rng() & 0x7FFF);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 2000; ++round) {
    Mode7Params m;
    // Small matrices keep the step within two pixels per column, while large ones cover the full
    // signed 16-bit range.
    const bool small = r(0, 1);
    m.a = small ? r(-512, 512) : r(-32768, 32767);
    m.b = small ? r(-512, 512) : r(-32768, 32767);
    m.c = small ? r(-512, 512) : r(-32768, 32767);
    m.d = small ? r(-512, 512) : r(-32768, 32767);
    m.hScroll = r(-4096, 4095);
    m.vScroll = r(-4096, 4095);
    m.centreX = r(-4096, 4095);
    m.centreY = r(-4096, 4095);
    m.hFlip = uint8_t(r(0, 1));
    m.vFlip = uint8_t(r(0, 1));
    m.screenOver = uint8_t(r(0, 3));
    SpanList spans;
    spans.count = r(1, 3);
    int from = 0;
    for (int i = 0; i < spans.count; ++i) {
      spans.starts[i] = std::min(255, from + r(0, 40));
      spans.ends[i] = std::min(255, spans.starts[i] + r(0, 120));
      from = spans.ends[i] + 1;
    }
    std::array<Pixel15, 512> dest{}, want{};
    std::array<uint8_t, 512> depth{}, wantDepth{};
    for (int x = 0; x < 512; ++x) {
      dest[size_t(x)] = want[size_t(x)] = Pixel15(rng() & 0x7FFF);
      // About a quarter of the columns start at depth 0x51, which is not below 0x41, so the model
      // must leave them as they are.
      depth[size_t(x)] = wantDepth[size_t(x)] = (rng() & 3) ? 0 : 0x51;
    }
    LayerLine l;
    l.destination = dest.data();
    l.depth = depth.data();
    l.line = r(0, 239);
    l.vram = vram.data();
    l.palette = palette.data();
    // The model expects every drawn pixel to take depth 0x41, the value of codes[0].
    l.codes[0] = 0x41;
    l.codes[1] = 0x81;
    l.spans = &spans;
    l.mosaicOn = uint8_t(r(0, 2) == 0);
    // Mosaic is on in one round in three, with block sizes 2-16.
    l.mosaicSize = l.mosaicOn ? r(2, 16) : 1;
    l.mode7 = &m;
    for (int i = 0; i < spans.count; ++i)
      for (int x = spans.starts[i]; x <= spans.ends[i]; ++x) {
        const int idx = Model(l, m, vram.data(), x, spans.starts[i]);
        // Both -1 (left alone) and 0 (transparent) leave the column unchanged.
        if (idx > 0 && wantDepth[size_t(x)] < 0x41) {
          want[size_t(x)] = palette[size_t(idx)];
          wantDepth[size_t(x)] = 0x41;
        }
      }
    console::DrawMode7Line(l);
    for (int x = 0; x < 512; ++x) {
      ASSERT_EQ(dest[size_t(x)], want[size_t(x)]) << "round " << round << " column " << x;
      ASSERT_EQ(depth[size_t(x)], wantDepth[size_t(x)]) << "round " << round << " column " << x;
    }
  }
}

struct Mode7Rig : Rig {
  Mode7Rig() {
    Reg(0x2100, 0x0F);
    Reg(0x2105, 0x07);
    Reg(0x212C, 0x01);
    Reg16(0x211B, 0x0100);  // A
    Reg16(0x211E, 0x0100);  // D
    std::mt19937 rng(9);
    for (uint32_t i = 0; i < 0x10000; ++i) Vram(i, uint8_t(rng()));
    for (int i = 0; i < 256; ++i) Colour(i, Pixel15((i * 131 + 7) & 0x7FFF));
  }
  // Reads the little-endian CGRAM entry i.
  Pixel15 Cg(int i) const { return Pixel15(bus.cgram[size_t(2 * i)] | bus.cgram[size_t(2 * i + 1)] << 8); }
  // The colour of playfield pixel (X, Y), 0-1023 each.
  Pixel15 Playfield(int X, int Y) const {
    const int tile = bus.vram[size_t(((Y >> 3) * 128 + (X >> 3)) * 2)];
    const int idx = bus.vram[size_t((tile * 64 + (Y & 7) * 8 + (X & 7)) * 2 + 1)];
    // Index 0 yields CGRAM colour 0, which is what a transparent column shows when no other layer
    // is enabled.
    return idx ? Cg(idx) : Cg(0);
  }
};

TEST(Mode7, IdentityShowsPlayfieldRowLPlusOne) {
  Mode7Rig rig;
  for (int L : {1, 2, 100, 224}) {
    // With A = D = 0x100 and no scroll, column x samples playfield X = x.
    rig.Line(L);
    for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(L - 1, x), rig.Playfield(x, L + 1)) << L << " " << x;
  }
}

TEST(Mode7, ScreenOverOutsideThePlayfield) {
  Mode7Rig rig;
  // With this centre, t = -2048 % 1024 = 0, so U = 256 * (2048 + x), which lies beyond 0x3FFFF for
  // every column.
  rig.Reg16(0x211F, 2048);  // centre X: every sample lies right of the playfield
  rig.Reg(0x211A, 0x80);    // screen-over 2: nothing drawn
  rig.Line(10);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(9, x), rig.Cg(0)) << x;
  rig.Reg(0x211A, 0xC0);  // screen-over 3: tile 0 repeated
  rig.Line(10);
  const int U0 = 256 * 2048;
  for (int x = 0; x < 256; ++x) {
    const int U = U0 + 256 * x, V = 256 * 11;
    const int idx = rig.bus.vram[size_t((((V >> 8) & 7) * 8 + ((U >> 8) & 7)) * 2 + 1)];
    ASSERT_EQ(rig.At(9, x), idx ? rig.Cg(idx) : rig.Cg(0)) << x;
  }
  rig.Reg(0x211A, 0x00);  // screen-over 0: the playfield repeats
  rig.Line(10);
  // 2048 is twice the playfield width, so the wrapped X equals x.
  for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(9, x), rig.Playfield((2048 + x) & 1023, 11)) << x;
}

TEST(Mode7, HorizontalFlipMirrorsAboutColumnZero) {
  Mode7Rig rig;
  rig.Reg16(0x210D, 300);  // horizontal scroll = centre X
  // With scroll equal to centre, t = 0, so U reduces to 256 * 300 minus the flipped step per
  // column.
  rig.Reg16(0x211F, 300);
  rig.Reg(0x211A, 0x01);
  rig.Line(50);
  // Column x with the flip samples the point of column -x without it: U = 256 (300 - x).
  for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(49, x), rig.Playfield(300 - x, 51)) << x;
}

TEST(Mode7, MosaicHoldsParametersAndRepeatsBlocks) {
  Mode7Rig rig;
  rig.Reg(0x2106, 0x31);  // BG1 mosaic size 4
  rig.Line(8);
  rig.Reg16(0x211B, 0x0200);  // a new A on a line that is not a multiple of 4
  rig.Line(9);
  // On a line inside a mosaic block, the parameters held from the block start stay in use.
  EXPECT_EQ(rig.ppu.Mode7().a, 0x0100);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(8, x), rig.Playfield(x & ~3, 9)) << x;  // y quantised to 8, + 1
  rig.Line(12);
  EXPECT_EQ(rig.ppu.Mode7().a, 0x0200);
}

TEST(Mode7, DirectColour) {
  Mode7Rig rig;
  // Every tile pixel byte becomes 0xFF. The expected colour below therefore does not come from
  // CGRAM entry 255, whose colour is set by the rig.
  for (uint32_t i = 1; i < 0x8000; i += 2) rig.Vram(i, 0xFF);
  rig.Reg(0x2130, 0x01);
  rig.Line(5);
  EXPECT_EQ(rig.At(4, 17), Rgb(28, 28, 24));
}

}  // namespace
}  // namespace ppu_test
