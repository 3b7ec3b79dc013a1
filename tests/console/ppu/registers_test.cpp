// Register decode, the write hooks and the "tag13" chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "console/ppu/tile_cache.h"
#include "ppu_rig.h"

namespace ppu_test {
namespace {

using console::StateChunk;
using console::TileCache;

struct Codes {
  uint8_t low[4], high[4];
};

TEST(PpuRegisters, BgModeSetsDepthCodesWithTheColourMathsBits) {
  struct Case {
    uint8_t bgmode;
    int mode;
    Codes codes;  // CGADSUB = 0x05: BG1 and BG3 take bit 0
  };
  const Case cases[] = {
      {0x00, 0, {{0x91, 0x80, 0x31, 0x20}, {0xC1, 0xB0, 0x61, 0x50}}},
      {0x01, 1, {{0x91, 0x80, 0x31, 0x20}, {0xC1, 0xB0, 0x61, 0x50}}},
      {0x09, 1, {{0x81, 0x70, 0x31, 0x20}, {0xB1, 0xA0, 0xD1, 0x50}}},
      {0xF2, 2, {{0x41, 0x20, 0x31, 0x20}, {0x81, 0x60, 0x61, 0x50}}},
      {0x07, 7, {{0x41, 0x20, 0x31, 0x20}, {0x81, 0x60, 0x61, 0x50}}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Reg(0x2131, 0x05);
    rig.Reg(0x2105, 0x33);  // some other mode first, so that 0 is decoded
    rig.Reg(0x2105, c.bgmode);
    EXPECT_EQ(rig.ppu.BgMode(), c.mode);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(rig.ppu.Layer(i).codes[0], c.codes.low[i]) << int(c.bgmode) << " BG" << i + 1;
      EXPECT_EQ(rig.ppu.Layer(i).codes[1], c.codes.high[i]) << int(c.bgmode) << " BG" << i + 1;
    }
  }
}

TEST(PpuRegisters, CgadsubRewritesOnlyTheColourMathsBits) {
  Rig rig;
  rig.Reg(0x2105, 0x01);
  rig.Reg(0x2131, 0xCA);  // BG2 and BG4, subtract, half
  EXPECT_EQ(rig.ppu.Layer(0).codes[1], 0xC0);
  EXPECT_EQ(rig.ppu.Layer(1).codes[0], 0x81);
  EXPECT_EQ(rig.ppu.Layer(3).codes[1], 0x51);
  EXPECT_TRUE(rig.ppu.Subtract());
  EXPECT_TRUE(rig.ppu.Half());
}

// After a reset the first write is decoded whatever its value, so a game
// that selects mode 0 gets mode 0; a repeated value is not decoded again.
TEST(PpuRegisters, FirstWriteAfterResetIsDecodedEvenWhenZero) {
  Rig rig;
  EXPECT_EQ(rig.ppu.BgMode(), 1);
  rig.Reg(0x2105, 0x00);
  EXPECT_EQ(rig.ppu.BgMode(), 0);
  EXPECT_EQ(rig.ppu.Layer(2).codes[1], 0x60);
  rig.Reg(0x2105, 0x09);
  EXPECT_EQ(rig.ppu.BgMode(), 1);
  EXPECT_EQ(rig.ppu.Layer(2).codes[1], 0xD0);
  rig.Reg(0x2105, 0x00);
  EXPECT_EQ(rig.ppu.BgMode(), 0);
  EXPECT_EQ(rig.ppu.Layer(2).codes[1], 0x60);
}

TEST(PpuRegisters, MosaicSizesAndEnables) {
  Rig rig;
  rig.Reg(0x2106, 0x1F);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rig.ppu.Layer(i).mosaicSize, 2);
    EXPECT_TRUE(rig.ppu.Layer(i).mosaicOn);
  }
  rig.Reg(0x2106, 0x0F);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rig.ppu.Layer(i).mosaicSize, 1);
    EXPECT_FALSE(rig.ppu.Layer(i).mosaicOn);
  }
  rig.Reg(0x2106, 0xF4);
  EXPECT_EQ(rig.ppu.Layer(2).mosaicSize, 16);
  EXPECT_TRUE(rig.ppu.Layer(2).mosaicOn);
  EXPECT_FALSE(rig.ppu.Layer(0).mosaicOn);
}

TEST(PpuRegisters, RotationStartsTheSpriteOrderAtOamAddHalf) {
  Rig rig;
  rig.Reg(0x2103, 0x80);
  rig.Reg(0x2102, 0x21);
  EXPECT_EQ(rig.ppu.FirstSprite(), 16);
  rig.Reg(0x2103, 0x00);
  rig.Reg(0x2102, 0x21);
  EXPECT_EQ(rig.ppu.FirstSprite(), 0);
}

TEST(PpuRegisters, MapScreensBySizeAndWrappedInsideVram) {
  struct Case {
    uint8_t v;
    int ul, ur, ll, lr;  // byte offsets into VRAM
  };
  const Case cases[] = {
      {0x20 | 0, 0x4000, 0x4000, 0x4000, 0x4000}, {0x20 | 1, 0x4000, 0x4800, 0x4000, 0x4800},
      {0x20 | 2, 0x4000, 0x4000, 0x4800, 0x4800}, {0x20 | 3, 0x4000, 0x4800, 0x5000, 0x5800},
      {0x7F, 0xF800, 0x0000, 0x0800, 0x1000},     {0xFF, 0xF800, 0x0000, 0x0800, 0x1000},
      {0x83, 0x0000, 0x0800, 0x1000, 0x1800},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Reg(0x2108, c.v);
    const uint8_t* vram = rig.bus.vram.data();
    const auto& maps = rig.ppu.Layer(1).maps;
    EXPECT_EQ(maps[0] - vram, c.ul) << std::hex << int(c.v);
    EXPECT_EQ(maps[1] - vram, c.ur) << std::hex << int(c.v);
    EXPECT_EQ(maps[2] - vram, c.ll) << std::hex << int(c.v);
    EXPECT_EQ(maps[3] - vram, c.lr) << std::hex << int(c.v);
  }
}

TEST(PpuRegisters, Bg3ScreensAreTheOffsetMapsAndReadVramZeroBeforeTheFirstWrite) {
  Rig rig;
  for (int i = 0; i < 2; ++i)
    for (auto* m : rig.ppu.Layer(i).offsetMaps) EXPECT_EQ(m, rig.bus.vram.data());
  rig.Reg(0x2109, 0x13);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rig.ppu.Layer(i).offsetMaps[k], rig.ppu.Layer(2).maps[k]);
}

// Wild values must never take a renderer outside VRAM or the frame buffer:
// map bases past the end of VRAM in every screen size, offset-per-tile maps
// before any BG3SC write, and latches from a damaged state.
TEST(PpuRegisters, WildValuesStayInsideTheirMemories) {
  std::mt19937 rng(99);
  for (uint8_t sc : {0x7C, 0x7F, 0xFC, 0xFD, 0xFE, 0xFF}) {
    Rig rig;
    for (uint32_t i = 0; i < 0x10000; ++i) rig.Vram(i, uint8_t(rng()));
    rig.Reg(0x2100, 0x0F);
    rig.Reg(0x2105, 0x31);  // mode 1, BG1 and BG2 16 x 16
    for (uint16_t r = 0x2107; r <= 0x210A; ++r) rig.Reg(r, sc);
    rig.Reg(0x212C, 0x07);
    for (int n = 0; n < 3; ++n) {
      rig.Reg16(uint16_t(0x210D + 2 * n), 0x1F0 + 97 * n);
      rig.Reg16(uint16_t(0x210E + 2 * n), 0x1E0 + 31 * n);
    }
    rig.Frame();
    EXPECT_TRUE(rig.GuardsIntact(224));
  }
  // Mode 2 and mode 4 before BG3SC was ever written.
  for (uint8_t mode : {0x02, 0x04}) {
    Rig rig;
    for (uint32_t i = 0; i < 0x10000; ++i) rig.Vram(i, uint8_t(rng()));
    rig.Reg(0x2100, 0x0F);
    rig.Reg(0x2105, mode);
    rig.Reg(0x212C, 0x03);
    rig.Frame();
    EXPECT_TRUE(rig.GuardsIntact(224));
  }
  // Latches claiming lines no picture has.
  Rig rig;
  rig.Reg(0x2100, 0x0F);
  console::PutLe32(&rig.bus.latches[0x20], 0xFFFFFFFFu);
  console::PutLe32(&rig.bus.latches[0x24], 0x80000000u);
  rig.Attach();
  EXPECT_EQ(rig.request.height, 240);  // clamped to the rows a picture has
  for (int L : {0, 1, 239, 240, 241, 500}) rig.Line(L);
  console::PutLe32(&rig.bus.latches[0x20], 0);
  console::PutLe32(&rig.bus.latches[0x24], 0);
  rig.Attach();
  for (int L : {0, 1, 239, 240}) rig.Line(L);
  EXPECT_TRUE(rig.GuardsIntact(240));
}

TEST(PpuRegisters, CharacterBases) {
  Rig rig;
  rig.Reg(0x210B, 0x5A);
  rig.Reg(0x210C, 0xF1);
  EXPECT_EQ(rig.ppu.Layer(0).charBase, 10 * 4096);
  EXPECT_EQ(rig.ppu.Layer(1).charBase, 5 * 4096);
  EXPECT_EQ(rig.ppu.Layer(2).charBase, 1 * 4096);
  EXPECT_EQ(rig.ppu.Layer(3).charBase, 15 * 4096);
}

TEST(PpuRegisters, VramWriteInvalidatesTheTileInEveryCacheUnlessTheByteIsUnchanged) {
  Rig rig;
  auto decodeAll = [&] {
    for (int bpp : {2, 4, 8}) {
      auto& c = const_cast<TileCache&>(rig.ppu.Cache(bpp));
      for (int t = 0; t < c.Tiles(); ++t) {
        if (bpp == 2) TileCache::Decode<2>(t, rig.bus.vram.data(), c.Pixels(), c.States());
        if (bpp == 4) TileCache::Decode<4>(t, rig.bus.vram.data(), c.Pixels(), c.States());
        if (bpp == 8) TileCache::Decode<8>(t, rig.bus.vram.data(), c.Pixels(), c.States());
      }
    }
  };
  auto undecoded = [&](int bpp) {
    std::vector<int> out;
    const auto& c = rig.ppu.Cache(bpp);
    for (int t = 0; t < c.Tiles(); ++t)
      if (c.States()[t] == 0) out.push_back(t);
    return out;
  };
  decodeAll();
  rig.Vram(0x0123, 0);  // already 0
  EXPECT_TRUE(undecoded(2).empty());
  rig.Vram(0x0123, 0x55);
  EXPECT_EQ(undecoded(2), std::vector<int>{0x12});
  EXPECT_EQ(undecoded(4), std::vector<int>{9});
  EXPECT_EQ(undecoded(8), std::vector<int>{4});
}

TEST(PpuRegisters, OamWritesDecodeAtOnceInVisibleLinesAndLaterInVblank) {
  Rig rig;
  rig.SetLineCounter(100);
  rig.Oam(5 * 4, 77);
  EXPECT_EQ(rig.ppu.Sprite(5).x, 77);
  rig.Oam(0x201, 0x04);  // sprite 5's x bit 8 (entries 4-7 share byte 0x201)
  EXPECT_EQ(rig.ppu.Sprite(5).x, 77 - 256);
  rig.SetLineCounter(230);
  rig.Oam(5 * 4, 12);
  EXPECT_EQ(rig.ppu.Sprite(5).x, 77 - 256);  // not yet
  rig.Reg(0x2100, 0x0F);
  rig.Line(1);
  EXPECT_EQ(rig.ppu.Sprite(5).x, 12 - 256);
}

// A machine saved and loaded into a fresh one draws the same picture.
TEST(PpuState, SaveAndLoadReproduceThePicture) {
  Rig a;
  std::mt19937 rng(5);
  for (int i = 0; i < 0x8000; ++i) a.Vram(uint32_t(rng() & 0xFFFF), uint8_t(rng()));
  for (int i = 0; i < 256; ++i) a.Colour(i, Pixel15(rng() & 0x7FFF));
  a.SetLineCounter(100);
  for (uint32_t i = 0; i < 544; ++i) a.Oam(i, uint8_t(rng()));
  const std::pair<uint16_t, uint8_t> regs[] = {
      {0x2100, 0x0C}, {0x2101, 0x62}, {0x2105, 0x09}, {0x2106, 0x32}, {0x2107, 0x41}, {0x2108, 0x52},
      {0x2109, 0x63}, {0x210B, 0x21}, {0x210C, 0x43}, {0x2123, 0x23}, {0x2126, 40},   {0x2127, 200},
      {0x212C, 0x17}, {0x212D, 0x04}, {0x212E, 0x01}, {0x2130, 0x02}, {0x2131, 0x43}, {0x2133, 0x00},
      {0x2136, 0x99}};
  for (auto [r, v] : regs) a.Reg(r, v);
  a.Reg16(0x210D, 0x123);
  a.Reg16(0x210E, 0x45);
  a.Reg16(0x2111, 0x3FF);
  a.Frame();

  StateChunk chunks[console::kStateChunkCount];
  int n = a.bus.SaveState(chunks);
  n += a.ppu.SaveState(chunks + n);
  EXPECT_STREQ(chunks[n - 1].name, "tag13");
  EXPECT_EQ(chunks[n - 1].size, 64u);
  EXPECT_EQ(chunks[n - 1].data[0x36], 0x99);  // read-only registers are kept too

  Rig b;
  b.bus.LoadState(chunks, n);
  b.ppu.LoadState(chunks, n);
  console::FreeChunks(chunks, n);
  a.Frame();
  b.Frame();
  std::set<Pixel15> seen;
  for (int r = 0; r < 224; ++r) {
    ASSERT_EQ(std::memcmp(a.Row(r), b.Row(r), 512), 0) << "row " << r;
    seen.insert(a.Row(r), a.Row(r) + 256);
  }
  EXPECT_GT(seen.size(), 100u);  // a busy picture, not a blank one
}

TEST(PpuState, AShortOrMissingChunkLeavesTheMirrorAsItWas) {
  Rig rig;
  rig.Reg(0x2100, 0x0A);
  uint8_t small[10] = {0x05};
  StateChunk chunks[2];
  chunks[0].name = "tag13";
  chunks[0].size = sizeof small;
  chunks[0].data = small;
  chunks[1].name = "tag13";
  chunks[1].size = 64;
  chunks[1].data = nullptr;
  rig.ppu.LoadState(chunks, 2);
  EXPECT_EQ(rig.ppu.Mirror()[0], 0x0A);
  EXPECT_EQ(rig.ppu.Brightness(), 10);  // replayed from the kept mirror
  rig.ppu.LoadState(nullptr, 0);
  EXPECT_EQ(rig.ppu.Brightness(), 10);
}

TEST(TileCache, PlanarToChunkyTables) {
  EXPECT_EQ(console::PlanarToChunky.t[0][0], 0u);
  EXPECT_EQ(console::PlanarToChunky.t[0][1], 0x01000000u);
  EXPECT_EQ(console::PlanarToChunky.t[0][2], 0x00010000u);
  EXPECT_EQ(console::PlanarToChunky.t[0][3], 0x01010000u);
  EXPECT_EQ(console::PlanarToChunky.t[7][8], 0x00000080u);
}

TEST(TileCache, DecodesRowsOfEveryDepth) {
  std::vector<uint8_t> vram(65536);
  TileCache c2(2), c4(4), c8(8);
  // 2 bitplanes: plane 0 byte 0x01, plane 1 byte 0x80 in row 0.
  vram[0] = 0x01;
  vram[1] = 0x80;
  EXPECT_TRUE(TileCache::Decode<2>(0, vram.data(), c2.Pixels(), c2.States()));
  const uint8_t want[8] = {2, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(c2.Pixels(), want, 8), 0);
  EXPECT_EQ(c2.States()[0], TileCache::kHasPixels);
  // 4 and 8 bitplanes: pixel (c, r) holds a value that sets a different bit pattern per column and row.
  Rig rig;
  uint8_t px[64];
  for (int i = 0; i < 64; ++i) px[i] = uint8_t((i & 7) | (i >> 3) << 4);
  PutTile(rig, 8, 3, px);
  for (int i = 0; i < 64; ++i) px[i] = uint8_t((i & 7) + 8 * ((i >> 3) & 1));
  PutTile(rig, 4, 1, px);
  EXPECT_TRUE(TileCache::Decode<8>(3, rig.bus.vram.data(), c8.Pixels(), c8.States()));
  EXPECT_TRUE(TileCache::Decode<4>(1, rig.bus.vram.data(), c4.Pixels(), c4.States()));
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(c8.Pixels()[3 * 64 + i], (i & 7) | (i >> 3) << 4) << i;
    EXPECT_EQ(c4.Pixels()[64 + i], (i & 7) + 8 * ((i >> 3) & 1)) << i;
  }
  // An empty tile decodes to state 1.
  EXPECT_FALSE(TileCache::Decode<4>(5, rig.bus.vram.data(), c4.Pixels(), c4.States()));
  EXPECT_EQ(c4.States()[5], TileCache::kEmpty);
}

// The last 2-bitplane tile as the upper left of a 16 x 16 tile wraps to tiles 0, 15 and 16.
TEST(TileCache, BigTileQuartersWrapAroundTheCache) {
  Rig rig;
  rig.Reg(0x2100, 0x0F);
  rig.Reg(0x2105, 0x01);
  rig.Reg(0x2105, 0x10);  // mode 0, BG1 16 x 16
  rig.Reg(0x2107, 0x7C);  // map at word 0x7C00
  rig.Reg(0x210B, 0x06);  // characters at word 0x6000: tile base 3072
  rig.Reg(0x212C, 0x01);
  for (int c = 0; c < 32; ++c) rig.VramWord(0x7C00 + uint32_t(c), 0x03FF);  // tile 3072 + 1023 = 4095
  SolidTile(rig, 2, 4095, 1);
  SolidTile(rig, 2, 0, 2);
  SolidTile(rig, 2, 15, 3);
  SolidTile(rig, 2, 16, 2);
  for (int i = 1; i < 4; ++i) rig.Colour(i, Rgb(i * 8, 0, 0));
  rig.Reg16(0x210E, 0x3FF);  // vertical scroll -1: line L shows scrolled line L
  rig.Line(1);
  rig.Line(9);
  EXPECT_EQ(rig.At(0, 0), Rgb(8, 0, 0));    // tile 4095
  EXPECT_EQ(rig.At(0, 8), Rgb(16, 0, 0));   // tile 0
  EXPECT_EQ(rig.At(8, 0), Rgb(24, 0, 0));   // tile 15
  EXPECT_EQ(rig.At(8, 15), Rgb(16, 0, 0));  // tile 16
}

}  // namespace
}  // namespace ppu_test
