// The sprite unit: OAM decode, priority rotation, the line table, drawing
// against a per-column model, the status flags and overscan lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "console/ppu/renderers.h"
#include "ppu_rig.h"

namespace ppu_test {
namespace {

struct SpriteRig : Rig {
  SpriteRig() {
    Reg(0x2100, 0x0F);
    Reg(0x2101, 0x02);  // name base word 0x4000, sizes 8 / 16
    Reg(0x212C, 0x10);
    SetLineCounter(100);
    // Every sprite off screen (y = 240 means -16, 8 and 16 high).
    for (int n = 0; n < 128; ++n) Put(n, 0, 240, 0, 0);
    for (int i = 0; i < 16; ++i) Colour(128 + i, Rgb(i, 0, 31));
    for (int p = 1; p < 8; ++p)
      for (int i = 0; i < 16; ++i) Colour(128 + 16 * p + i, Rgb(i, p, 0));
  }
  void Put(int n, int x, int y, int tile, uint8_t attribute, bool large = false) {
    Oam(uint32_t(4 * n), uint8_t(x));
    Oam(uint32_t(4 * n + 1), uint8_t(y));
    Oam(uint32_t(4 * n + 2), uint8_t(tile));
    Oam(uint32_t(4 * n + 3), attribute);
    uint8_t high = bus.oam[size_t(0x200 + n / 4)];
    const int shift = 2 * (n & 3);
    high = uint8_t((high & ~(3 << shift)) | ((x >> 8) & 1) << shift | (large ? 2 : 0) << shift);
    Oam(uint32_t(0x200 + n / 4), high);
  }
  // Sprite tile t (name base 0x4000 words) with pixel (c, r) = f(c, r).
  template <typename F>
  void Tile(int t, F f) {
    uint8_t px[64];
    for (int i = 0; i < 64; ++i) px[i] = uint8_t(f(i & 7, i >> 3));
    PutTile(*this, 4, 1024 + t, px);
  }
};

TEST(Sprites, DecodeTable) {
  SpriteRig rig;
  struct Case {
    uint8_t obsel;
    int x, y, tile, attribute;
    bool large, highX;
    int wantX, wantY, wantTile, wantSize;
  };
  const Case cases[] = {
      {0x00, 10, 20, 5, 0x00, false, false, 10, 20, 5, 8},
      {0x00, 10, 20, 5, 0x00, true, true, 10 - 256, 20, 5, 16},
      {0x20, 0, 239, 0, 0x01, true, false, 0, 239, 256, 32},
      {0x40, 0, 240, 0, 0x00, true, false, 0, -16, 0, 64},
      {0x60, 0, 255, 0, 0x00, false, false, 0, -1, 0, 16},
      {0x80, 0, 0, 0, 0x00, true, false, 0, 0, 0, 64},
      {0xA0, 0, 0, 0, 0x00, false, false, 0, 0, 0, 32},
      {0xC0, 0, 0, 0, 0x00, true, false, 0, 0, 0, 64},
      {0xE0, 0, 0, 0, 0x00, false, false, 0, 0, 0, 32},
      {0x0B, 0, 0, 0x10, 0x01, false, false, 0, 0, 3 * 512 + 256 + 0x10 + 256, 8},  // base 3, gap 1
      {0x0B, 0, 0, 0x10, 0x00, false, false, 0, 0, 3 * 512 + 0x10, 8},
  };
  for (const Case& c : cases) {
    rig.Reg(0x2101, c.obsel);
    rig.Put(7, c.x | (c.highX ? 0x100 : 0), c.y, c.tile, uint8_t(c.attribute), c.large);
    const auto& e = rig.ppu.Sprite(7);
    EXPECT_EQ(e.x, c.wantX) << std::hex << int(c.obsel);
    EXPECT_EQ(e.y, c.wantY) << std::hex << int(c.obsel);
    EXPECT_EQ(e.tile, c.wantTile) << std::hex << int(c.obsel);
    EXPECT_EQ(e.size, c.wantSize) << std::hex << int(c.obsel);
  }
}

TEST(Sprites, DepthCodesByModeAndColourMathsPalettes) {
  SpriteRig rig;
  rig.Reg(0x2131, 0x10);
  struct Case {
    uint8_t bgmode;
    uint8_t codes[4];
  };
  const Case cases[] = {{0x00, {64, 112, 160, 208}}, {0x01, {64, 112, 160, 208}}, {0x09, {64, 96, 144, 192}},
                        {0x03, {48, 80, 112, 144}},  {0x07, {48, 80, 112, 144}}};
  for (const Case& c : cases) {
    rig.Reg(0x2105, c.bgmode);
    for (int p = 0; p < 4; ++p) {
      rig.Put(3, 0, 0, 0, uint8_t(p << 4 | 3 << 1));  // palette 3: no maths
      rig.Put(4, 0, 0, 0, uint8_t(p << 4 | 4 << 1));  // palette 4: maths
      EXPECT_EQ(rig.ppu.Sprite(3).depthCode, c.codes[p]) << int(c.bgmode) << " " << p;
      EXPECT_EQ(rig.ppu.Sprite(4).depthCode, c.codes[p] | 1) << int(c.bgmode) << " " << p;
    }
  }
}

std::vector<int> List(const console::Ppu& ppu) {
  std::vector<int> out;
  for (const uint8_t* p = ppu.VisibleSprites(); *p != 255; ++p) out.push_back(*p);
  return out;
}

TEST(Sprites, RotationOrdersTheListFromTheFirstSprite) {
  SpriteRig rig;
  for (int n = 0; n < 128; ++n) rig.Put(n, n, 50, 0, 0);
  rig.Reg(0x2103, 0x80);
  rig.Reg(0x2102, 0x20);
  rig.Line(60);
  const std::vector<int> list = List(rig.ppu);
  ASSERT_EQ(list.size(), 128u);
  EXPECT_EQ(list.front(), 16);
  EXPECT_EQ(list.back(), 15);
  // The last visible line resets the rotation for the next frame.
  rig.Line(224);
  EXPECT_EQ(rig.ppu.FirstSprite(), 0);
  EXPECT_EQ(List(rig.ppu).front(), 0);
}

TEST(Sprites, VerticalEdges) {
  SpriteRig rig;
  rig.Reg(0x2101, 0x62);  // sizes 16 / 32
  rig.Tile(1, [](int, int r) { return 1 + r; });
  rig.Tile(2 + 32, [](int, int r) { return 1 + r; });  // rows 16-23 of a 32 x 32 sprite at tile 2
  rig.Put(0, 0, 239, 1, 0);                             // row 0 on line 239
  rig.Put(1, 50, 240, 1, 0);                            // 16 x 16 at y -16: not listed
  rig.Put(2, 100, 240, 2, 0, true);                     // 32 x 32 at y -16: lines 0-15
  rig.Reg(0x2133, 0x04);                                // overscan: lines 1-240
  rig.Frame();
  EXPECT_EQ(rig.At(238, 0), Rgb(1, 0, 31));             // line 239 is row 238
  EXPECT_EQ(rig.ppu.Sprite(1).y, -16);
  EXPECT_FALSE(rig.ppu.LineHasSprites(240));
  const std::vector<int> listed = List(rig.ppu);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), 1), 0);
  // Line 1 (row 0) shows sprite 2's row 17, which is tile row 1 of tile 2 + 32.
  EXPECT_EQ(rig.At(0, 100), Rgb(2, 0, 31));
  EXPECT_EQ(rig.At(14, 100), Rgb(0, 0, 0));  // line 15 is row 31: tile 2 + 48, empty
  // Line 240 (the last overscan line) shows no sprite although sprite 0 covers it.
  EXPECT_EQ(rig.At(239, 0), Rgb(0, 0, 0));
  EXPECT_TRUE(rig.GuardsIntact(240));
}

TEST(Sprites, EarlierSpriteWinsWhateverThePriority) {
  SpriteRig rig;
  rig.Tile(1, [](int, int) { return 1; });
  rig.Tile(2, [](int, int) { return 2; });
  rig.Put(0, 10, 100, 1, 0x00);
  rig.Put(1, 14, 100, 2, 0x30);
  rig.Line(101);
  EXPECT_EQ(rig.At(100, 12), Rgb(1, 0, 31));
  EXPECT_EQ(rig.At(100, 20), Rgb(2, 0, 31));
}

TEST(Sprites, WideSpriteLeftOfTheScreen) {
  SpriteRig rig;
  rig.Reg(0x2101, 0x42);  // 8 / 64
  for (int t = 0; t < 8; ++t) rig.Tile(t, [t](int c, int) { return t == 7 ? 1 + c : 0; });
  rig.Put(0, 512 - 60, 100, 0, 0, true);
  rig.Line(101);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(rig.At(100, x), Rgb(5 + x, 0, 31)) << x;
  EXPECT_EQ(rig.At(100, 4), 0);
}

TEST(Sprites, RangeAndTimeFlagsAreSetYetEverySpriteIsDrawn) {
  for (int count : {32, 33, 35}) {
    SpriteRig rig;
    rig.Tile(1, [](int, int) { return 3; });
    for (int n = 0; n < count; ++n) rig.Put(n, (n * 7) & 255, 100, 1, 0);
    rig.Line(101);
    const uint8_t stat77 = rig.bus.registers[0x52];
    EXPECT_EQ(stat77 & 0x40, count > 32 ? 0x40 : 0) << count;
    EXPECT_EQ(stat77 & 0x80, count > 34 ? 0x80 : 0) << count;
    EXPECT_EQ(rig.At(100, ((count - 1) * 7) & 255), Rgb(3, 0, 31)) << count;
  }
  // 35 tiles from fewer sprites: five 64 x 64 sprites give 40 tiles.
  SpriteRig rig;
  rig.Reg(0x2101, 0x42);
  for (int n = 0; n < 5; ++n) rig.Put(n, n * 40, 100, 0, 0, true);
  rig.Line(101);
  EXPECT_EQ(rig.bus.registers[0x52], 0x80);
}

// Random OAM and spans against a per-column model of the OBJ layer.
TEST(Sprites, DrawingMatchesThePerColumnModel) {
  std::mt19937 rng(21);
  for (int round = 0; round < 30; ++round) {
    SpriteRig rig;
    for (int i = 0; i < 0x4000; ++i) rig.Vram(0x8000 + uint32_t(rng() & 0x7FFF), (rng() & 3) ? 0 : uint8_t(rng()));
    rig.Reg(0x2101, uint8_t((rng() & 0xE0) | 2));
    for (uint32_t i = 0; i < 544; ++i) rig.Oam(i, uint8_t(rng()));
    rig.Reg(0x2103, 0x80);
    rig.Reg(0x2102, uint8_t(rng()));
    rig.Reg(0x2123, 0);
    rig.Reg(0x2125, uint8_t(rng() & 3));
    rig.Reg(0x2126, uint8_t(rng()));
    rig.Reg(0x2127, uint8_t(rng()));
    rig.Reg(0x212E, 0x10);
    for (int i = 0; i < 256; ++i) rig.Colour(i, Pixel15(i * 97 & 0x7FFF));
    const int line = int(rng() % 224) + 1;
    rig.Line(line);
    // The model: sprites in list order, each column to the first opaque pixel.
    const console::SpanList& spans = rig.ppu.Window().Main(4);
    std::vector<Pixel15> want(256, rig.At(line - 1, 0));
    want.assign(256, Pixel15(rig.bus.cgram[0] | rig.bus.cgram[1] << 8));
    std::vector<bool> taken(256, false);
    for (const uint8_t* p = rig.ppu.VisibleSprites(); *p != 255; ++p) {
      const auto& e = rig.ppu.Sprite(*p);
      const int r = line - e.y;
      if (r < 0 || r >= e.size) continue;
      const int row = (e.attribute & 0x80) ? e.size - 1 - r : r;
      for (int i = 0; i < spans.count; ++i)
        for (int x = spans.starts[i]; x <= spans.ends[i]; ++x) {
          const int sc = x - e.x;
          if (sc < 0 || sc >= e.size || taken[size_t(x)]) continue;
          const int col = (e.attribute & 0x40) ? e.size - 1 - sc : sc;
          const int tile = (e.tile + col / 8 + 16 * (row / 8)) & 0x7FF;
          const int idx = PlanarPixel(rig.bus.vram.data(), 4, tile, row & 7, col & 7);
          if (!idx) continue;
          taken[size_t(x)] = true;
          const int c = 128 + 16 * ((e.attribute >> 1) & 7) + idx;
          want[size_t(x)] = Pixel15(rig.bus.cgram[size_t(2 * c)] | rig.bus.cgram[size_t(2 * c + 1)] << 8);
        }
    }
    for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(line - 1, x), want[size_t(x)]) << "round " << round << " x " << x;
  }
}

// The first frame of mode 5 is still 256 wide: sprite pixels are doubled and cut at 255.
TEST(Sprites, DoubledInTheFirstHiresFrame) {
  SpriteRig rig;
  rig.Reg(0x2105, 0x05);
  rig.Tile(1, [](int c, int) { return 1 + c; });
  rig.Put(0, 100, 100, 1, 0);
  rig.Put(1, 126, 100, 1, 0);
  rig.Line(101);
  EXPECT_EQ(rig.ppu.OutputWidth(), 256);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(rig.At(100, 200 + 2 * c), Rgb(1 + c, 0, 31)) << c;
    EXPECT_EQ(rig.At(100, 201 + 2 * c), Rgb(1 + c, 0, 31)) << c;
  }
  EXPECT_EQ(rig.At(100, 252), Rgb(1, 0, 31));
  EXPECT_EQ(rig.At(100, 255), Rgb(2, 0, 31));
  EXPECT_EQ(rig.At(100, 256), kCanary);
}

// Interlaced hires lines with OBJ interlace sample OBJ line 2L + field; the
// lines beyond the line table (240 and up) draw no sprite.
TEST(Sprites, InterlacedObjLinesBeyondTheTableDrawNoSprite) {
  SpriteRig rig;
  rig.Reg(0x2105, 0x05);
  rig.Reg(0x2133, 0x07);  // interlace, OBJ interlace, overscan
  rig.bus.registers[0x53] = 0x80;
  rig.Tile(1, [](int, int) { return 1; });
  rig.Put(0, 0, 239, 1, 0);  // covers OBJ lines 239-246
  rig.Frame();
  rig.Frame();  // 512 wide now
  EXPECT_EQ(rig.ppu.OutputWidth(), 512);
  for (int r = 0; r < 240; ++r) {
    const bool shown = r == 118;  // counter 119: OBJ line 239
    EXPECT_EQ(rig.At(r, 0) == Rgb(1, 0, 31), shown) << r;
    EXPECT_EQ(rig.At(r, 1) == Rgb(1, 0, 31), shown) << r;
  }
  EXPECT_TRUE(rig.GuardsIntact(240));
}

}  // namespace
}  // namespace ppu_test
