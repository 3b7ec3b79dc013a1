// Scanline composition: the layer order of every BG mode, forced blank, the
// 512-column frames and their reported width, interlace, clipping, frames
// that are not drawn, and the frame buffer's guard bands.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ppu_rig.h"

namespace ppu_test {
namespace {

// A source of an opaque pixel: BG layer 0-3 or OBJ (4), and its priority.
struct Source {
  int layer, priority;
  bool operator==(const Source& o) const { return layer == o.layer && priority == o.priority; }
};
std::string Name(Source s) {
  return (s.layer == 4 ? "OBJ" : "BG" + std::to_string(s.layer + 1)) + "/" + std::to_string(s.priority);
}

constexpr Source O0{4, 0}, O1{4, 1}, O2{4, 2}, O3{4, 3};
constexpr Source B1L{0, 0}, B1H{0, 1}, B2L{1, 0}, B2H{1, 1}, B3L{2, 0}, B3H{2, 1}, B4L{3, 0}, B4H{3, 1};

struct ModeOrder {
  uint8_t bgmode;
  std::vector<Source> order;  // front to back
  int bitplanes[4];
};

const ModeOrder kOrders[] = {
    {0x00, {O3, B1H, B2H, O2, B1L, B2L, O1, B3H, B4H, O0, B3L, B4L}, {2, 2, 2, 2}},
    {0x01, {O3, B1H, B2H, O2, B1L, B2L, O1, B3H, O0, B3L}, {4, 4, 2, 0}},
    {0x09, {B3H, O3, B1H, B2H, O2, B1L, B2L, O1, O0, B3L}, {4, 4, 2, 0}},
    {0x02, {O3, B1H, O2, B2H, O1, B1L, O0, B2L}, {4, 4, 0, 0}},
    {0x03, {O3, B1H, O2, B2H, O1, B1L, O0, B2L}, {8, 4, 0, 0}},
    {0x04, {O3, B1H, O2, B2H, O1, B1L, O0, B2L}, {8, 2, 0, 0}},
    {0x05, {O3, B1H, O2, B2H, O1, B1L, O0, B2L}, {4, 2, 0, 0}},
    {0x06, {O3, B1H, O2, O1, B1L, O0}, {4, 0, 0, 0}},
    {0x07, {O3, O2, O1, B1L, O0}, {8, 0, 0, 0}},
};

constexpr int kLine = 100;

struct OrderRig : Rig {
  const ModeOrder& mode;
  std::map<int, Pixel15> colourOf;  // by source key
  static int Key(Source s) { return s.layer * 4 + s.priority; }

  explicit OrderRig(const ModeOrder& m) : mode(m) {
    Reg(0x2100, 0x0F);
    Reg(0x2105, 0x0F);  // something else first, so that mode 0 is decoded
    Reg(0x2105, m.bgmode);
    Reg(0x2101, 0x02);  // sprites at word 0x4000
    Reg(0x210B, 0x10);
    Reg(0x210C, 0x32);
    for (int n = 0; n < 4; ++n) Reg(uint16_t(0x2107 + n), uint8_t(0x70 + 4 * n));
    Reg16(0x211B, 0x100);
    Reg16(0x211E, 0x100);
    // Sprite: tile 1 solid 1, palette = priority.
    SolidTile(*this, 4, 1024 + 1, 1);
    for (int p = 0; p < 4; ++p) Assign({4, p}, 128 + 16 * p + 1);
    const int modeNumber = m.bgmode & 7;
    if (modeNumber == 7) {
      for (uint32_t w = 0; w < 16384; ++w) Vram(2 * w, 1);
      for (uint32_t i = 0; i < 64; ++i) Vram(2 * (64 + i) + 1, 240);
      Assign(B1L, 240);
    } else {
      for (int n = 0; n < 4; ++n) {
        const int bpp = m.bitplanes[n];
        if (!bpp) continue;
        for (int p = 0; p < 2; ++p) {
          const int v = bpp == 8 ? 200 + 2 * n + p : bpp == 2 ? 2 : 1;
          SolidTile(*this, bpp, n * 4096 / (bpp * 4) + 1 + p, uint8_t(v));
          const int pal = 2 * n + p;
          const int start = modeNumber == 0 ? 32 * n : 0;
          Assign({n, p}, start + (bpp == 2 ? 4 * pal : bpp == 4 ? 16 * pal : 0) + v);
        }
      }
    }
  }
  void Assign(Source s, int cgramIndex) {
    const Pixel15 c = Pixel15(0x0421 * (1 + Key(s)) % 0x7FFF + 1);
    for (auto& [k, other] : colourOf) EXPECT_NE(other, c);
    Colour(cgramIndex, c);
    colourOf[Key(s)] = c;
  }
  // Only the given sources drawn at the line.
  Pixel15 Draw(std::vector<Source> sources) {
    uint8_t tm = 0;
    Put(0, 0, 240, 0);  // sprite 0 away
    for (Source s : sources) {
      tm |= uint8_t(1 << s.layer);
      if (s.layer == 4) {
        Put(0, 0, kLine, uint8_t(s.priority << 4 | s.priority << 1));
      } else if ((mode.bgmode & 7) != 7) {
        // The map row of scrolled line kLine + 1, all pointing at the priority's tile.
        const uint16_t entry = uint16_t((1 + s.priority) | (2 * s.layer + s.priority) << 10 | s.priority << 13);
        for (int c = 0; c < 32; ++c) VramWord(uint32_t(0x7000 + 0x400 * s.layer + ((kLine + 1) >> 3) * 32 + c), entry);
      }
    }
    Reg(0x212C, tm);
    SetLineCounter(kLine);
    Line(kLine);
    return At(kLine - 1, 3);
  }
  void Put(int n, int x, int y, uint8_t attribute) {
    Oam(uint32_t(4 * n), uint8_t(x));
    Oam(uint32_t(4 * n + 1), uint8_t(y));
    Oam(uint32_t(4 * n + 2), 1);
    Oam(uint32_t(4 * n + 3), attribute);
  }
};

TEST(LayerOrder, EveryPairOfSourcesInEveryMode) {
  for (const ModeOrder& m : kOrders) {
    OrderRig rig(m);
    EXPECT_EQ(rig.Draw({}), 0) << "backdrop, mode " << int(m.bgmode);
    for (size_t i = 0; i < m.order.size(); ++i) {
      const Source a = m.order[i];
      EXPECT_EQ(rig.Draw({a}), rig.colourOf[OrderRig::Key(a)]) << Name(a) << " alone, mode " << int(m.bgmode);
      for (size_t j = i + 1; j < m.order.size(); ++j) {
        const Source b = m.order[j];
        if (a.layer == b.layer) continue;  // one layer has one pixel per column
        EXPECT_EQ(rig.Draw({b, a}), rig.colourOf[OrderRig::Key(a)])
            << Name(a) << " over " << Name(b) << ", mode " << int(m.bgmode);
      }
    }
  }
}

// A BG1 layer in mode 1 of solid colour 1 at low priority.
struct SceneRig : Rig {
  SceneRig() {
    Reg(0x2100, 0x0F);
    Reg(0x2105, 0x01);
    Reg(0x2107, 0x70);
    Reg(0x2108, 0x74);
    Reg(0x210B, 0x10);
    SolidTile(*this, 4, 1, 1);
    SolidTile(*this, 4, 2, 1);        // the right half of a 16-column tile in modes 5 and 6
    SolidTile(*this, 4, 256 + 1, 2);  // BG2's tile 1
    for (int i = 0; i < 1024; ++i) {
      VramWord(uint32_t(0x7000 + i), 1);
      VramWord(uint32_t(0x7400 + i), 1);
    }
    Colour(0, Rgb(1, 2, 3));
    Colour(1, Rgb(20, 10, 30));
    Colour(2, Rgb(6, 16, 26));
    Reg(0x212C, 0x01);
  }
  void Mode5(bool bg1) {
    Reg(0x2105, 0x05);
    Reg(0x212C, bg1 ? 0x01 : 0x00);
  }
};

TEST(Compose, ForcedBlankBlacksTheWholeRow) {
  SceneRig rig;
  rig.Reg(0x2100, 0x8F);
  rig.Line(10);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(9, x), 0);
  EXPECT_EQ(rig.At(9, 256), kCanary);
  rig.Reg(0x2100, 0x0F);
  rig.Mode5(true);
  rig.Frame();
  rig.Frame();
  ASSERT_EQ(rig.ppu.OutputWidth(), 512);
  rig.Reg(0x2100, 0x8F);
  rig.Line(10);
  for (int x = 0; x < 512; ++x) ASSERT_EQ(rig.At(9, x), 0);
}

TEST(Compose, ReportedWidthLagsTheDrawnWidthByOneFrame) {
  SceneRig rig;
  auto frame = [&] {
    rig.Frame();
    return std::make_pair(rig.request.width, rig.At(0, 300) != kCanary ? 512 : 256);
  };
  auto fresh = [&] { std::fill(rig.frame.begin(), rig.frame.end(), kCanary); };
  fresh();
  EXPECT_EQ(frame(), std::make_pair(256, 256));
  rig.Mode5(true);
  fresh();
  EXPECT_EQ(frame(), std::make_pair(256, 256));  // first mode 5 frame: still 256 wide
  fresh();
  EXPECT_EQ(frame(), std::make_pair(256, 512));
  fresh();
  EXPECT_EQ(frame(), std::make_pair(512, 512));
  rig.Reg(0x2105, 0x01);
  fresh();
  EXPECT_EQ(frame(), std::make_pair(512, 512));  // mode 1 lines doubled
  fresh();
  EXPECT_EQ(frame(), std::make_pair(512, 256));
  fresh();
  EXPECT_EQ(frame(), std::make_pair(256, 256));
  EXPECT_EQ(rig.request.height, 224);
  rig.Reg(0x2133, 0x04);
  rig.Frame();
  EXPECT_EQ(rig.request.height, 240);
  EXPECT_TRUE(rig.GuardsIntact(240));
}

// In a 512-wide frame a mode 1 line is composed at 256 columns, coloured and
// brightened, then every pixel doubled.
TEST(Compose, NarrowLineInAWideFrameIsDoubledAfterColourMaths) {
  SceneRig rig;
  rig.Mode5(true);
  rig.Frame();
  rig.Frame();
  rig.Reg(0x2105, 0x01);
  rig.Reg(0x212C, 0x01);
  rig.Fixed(Rgb(4, 4, 4));
  rig.Reg(0x2131, 0x41);  // BG1 add, half
  rig.Reg(0x2100, 0x08);
  rig.Line(20);
  // (20 >> 1) + (4 >> 1) = 12 ... then brightness 8 halves: per channel.
  const Pixel15 want = Rgb(((20 >> 1) + 2) >> 1, ((10 >> 1) + 2) >> 1, ((30 >> 1) + 2) >> 1);
  for (int x = 0; x < 512; ++x) ASSERT_EQ(rig.At(19, x), want) << x;
}

// The hires lists are doubled from [0, 255] to [0, 510]: column 511 of a
// 512-column line keeps the backdrop.
TEST(Compose, HiresLineLeavesColumn511ToTheBackdrop) {
  SceneRig rig;
  rig.Mode5(true);
  rig.Frame();
  rig.Frame();
  EXPECT_EQ(rig.At(5, 510), Rgb(20, 10, 30));
  EXPECT_EQ(rig.At(5, 511), Rgb(1, 2, 3));
}

TEST(Compose, InterlacedHiresLinesSampleTwiceTheLinePlusTheField) {
  SceneRig rig;
  // Map row k of BG1 points at a tile of colour k % 8 + 1 (palette 0); column
  // 36 lies in the left half of a 16-column tile.
  for (int k = 1; k <= 8; ++k) SolidTile(rig, 4, 16 + k, uint8_t(k));
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) rig.VramWord(uint32_t(0x7000 + r * 32 + c), uint16_t(16 + r % 8 + 1));
  for (int k = 1; k <= 8; ++k) rig.Colour(k, Rgb(k, k, k));
  rig.Mode5(true);
  rig.Reg(0x2133, 0x01);
  rig.Reg16(0x210E, 0x3FF);  // BG1 vertical scroll -1: Y = BG line
  for (int field : {0, 1}) {
    rig.bus.registers[0x53] = uint8_t(field << 7);
    rig.Frame();
    for (int L : {1, 13, 60}) {
      const int Y = 2 * L + field;
      const int k = (Y >> 3) % 8 + 1;
      EXPECT_EQ(rig.At(L - 1, 36), Rgb(k, k, k)) << "field " << field << " line " << L;
    }
  }
}

TEST(Compose, ClippingShowsTheSubLineOrBlack) {
  SceneRig rig;
  rig.Reg(0x2100, 0x08);
  // Clip everywhere, colour maths with the sub screen (BG2) on BG1.
  rig.Reg(0x2130, 0xC2);
  rig.Reg(0x212D, 0x02);
  rig.Reg(0x2131, 0x01);
  rig.Line(30);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(29, x), Rgb(6, 16, 26)) << x;  // not brightened
  // With colour maths off the sub line is not refreshed: clipped columns are black.
  rig.Reg(0x2131, 0x00);
  rig.Line(31);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(rig.At(30, x), 0) << x;
}

TEST(Compose, AFrameNotDrawnLeavesTheUnitAsItWas) {
  SceneRig rig;
  rig.Reg(0x2103, 0x80);
  rig.Reg(0x2102, 0x20);
  rig.Mode5(true);
  console::VideoRequest none;
  rig.ppu.SetFrameBuffer(&none);
  for (int L = 1; L < 225; ++L) {
    rig.SetLineCounter(L);
    rig.ppu.RenderLine(L);
  }
  EXPECT_EQ(rig.ppu.FirstSprite(), 16);
  rig.Frame();
  EXPECT_EQ(rig.ppu.OutputWidth(), 256);  // the skipped frame saw no hires line
  EXPECT_EQ(rig.ppu.FirstSprite(), 0);
  rig.ppu.SetFrameBuffer(nullptr);
  rig.ppu.RenderLine(5);
  EXPECT_TRUE(rig.GuardsIntact(224));
}

TEST(Compose, RowsGoToTheirPlaceAndNothingOutsideIsWritten) {
  SceneRig rig;
  rig.Frame();
  for (int r = 0; r < 224; ++r) ASSERT_EQ(rig.At(r, 255), Rgb(20, 10, 30)) << r;
  EXPECT_EQ(rig.At(224, 0), kCanary);
  EXPECT_TRUE(rig.GuardsIntact(224));
  // A line counter outside the visible lines, or a pitch too small for the line, draws nothing.
  rig.ppu.RenderLine(0);
  rig.ppu.RenderLine(300);
  rig.request.pitch = 256;
  rig.ppu.RenderLine(3);
  EXPECT_TRUE(rig.GuardsIntact(224));
}

}  // namespace
}  // namespace ppu_test
