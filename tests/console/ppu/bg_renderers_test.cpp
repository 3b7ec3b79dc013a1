// Background renderers against a slow per-column model written from the
// per-column rules: seeded random scenes over every depth, tile size,
// mosaic, offset per tile and hires, plus the edge cases by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "console/ppu/renderers.h"
#include "console/ppu/tile_cache.h"
#include "ppu_rig.h"

namespace ppu_test {
namespace {

using console::LayerLine;
using console::SpanList;
using console::TileCache;

enum class Kind { Plain, Mosaic, Opt, Hires };

struct Scene {
  int bpp = 2;
  int ts = 8;
  Kind kind = Kind::Plain;
  std::vector<uint8_t> vram = std::vector<uint8_t>(65536);
  TileCache cache2{2}, cache4{4}, cache8{8};
  std::array<Pixel15, 256> palette{};
  std::array<Pixel15, 512> dest{};
  std::array<uint8_t, 512> depth{};
  SpanList spans;
  LayerLine l;

  // Any depth other than 2 or 4 selects the 8-bit cache, so the depth fields must be 2, 4 or 8.
  TileCache& Cache() { return bpp == 2 ? cache2 : bpp == 4 ? cache4 : cache8; }
  // Run after every VRAM rewrite. Otherwise the renderers could draw tiles decoded from the old
  // bytes while Reference reads the new ones.
  void ClearCaches() {
    cache2.Clear(true);
    cache4.Clear(true);
    cache8.Clear(true);
  }
};

// Both bounds are inclusive, for example Uniform(rng, 0, 3) gives one of four values.
int Uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Empty, sparse and dense 64-byte blocks, so that empty tiles, transparent
// groups and opaque runs all occur.
void FillVram(Scene& s, std::mt19937& rng) {
  // 1024 blocks of 64 bytes cover all 65536 bytes of VRAM. Kind 0 leaves a block zero, kind 1
  // keeps about one byte in four, and kind 2 fills the whole block.
  for (int block = 0; block < 1024; ++block) {
    const int kind = Uniform(rng, 0, 2);
    for (int i = 0; i < 64; ++i) {
      uint8_t b = 0;
      if (kind == 1) b = Uniform(rng, 0, 3) == 0 ? uint8_t(rng()) : 0;
      if (kind == 2) b = uint8_t(rng());
      s.vram[size_t(block * 64 + i)] = b;
    }
  }
  s.ClearCaches();
}

// Used both as the layer's two priority codes and as the starting depth of each column, so a draw
// both wins and loses against what is already there.
constexpr uint8_t kCodes[] = {0x00, 0x01, 0x20, 0x31, 0x50, 0x60, 0x80, 0x91, 0xB0, 0xC1, 0xD0, 0xFE};

// Spans are inclusive, increasing and clamped to `last`. Each start is at or after the previous
// end, so widths of one column and zero spans both occur.
void RandomSpans(SpanList& spans, std::mt19937& rng, int last) {
  spans.count = Uniform(rng, 0, 3);
  int from = 0;
  for (int i = 0; i < spans.count; ++i) {
    // Starts may repeat the previous end: the window lists share boundaries.
    const int start = std::min(last, from + Uniform(rng, 0, last / 4));
    const int end = std::min(last, start + Uniform(rng, 0, last / 2));
    spans.starts[i] = start;
    spans.ends[i] = end;
    from = end;
  }
  // One line in four instead gets a single span over the whole line.
  if (Uniform(rng, 0, 3) == 0) {
    spans.count = 1;
    spans.starts[0] = 0;
    spans.ends[0] = last;
  }
}

// Besides the LayerLine fields, this refills the palette, depth and destination, so every line is
// checked against fresh random contents.
void RandomLine(Scene& s, std::mt19937& rng) {
  LayerLine& l = s.l;
  l = LayerLine{};
  l.layer = Uniform(rng, 0, 1);
  // Offset-per-tile scenes alternate modes 2 and 4, because SampleAt reads the offset entries
  // differently in mode 4.
  l.mode = s.kind == Kind::Opt ? (Uniform(rng, 0, 1) ? 2 : 4) : 1;
  l.destination = s.dest.data();
  l.depth = s.depth.data();
  l.line = Uniform(rng, 0, 479);
  l.vram = s.vram.data();
  l.charBase = Uniform(rng, 0, 15) * 4096;
  // Reference adds this base to each entry's tile number and then wraps the sum by the number of
  // tiles that 64 KiB holds at this depth.
  l.tileBase = l.charBase / (s.bpp * 4);
  l.tilePixels = s.Cache().Pixels();
  l.tileStates = s.Cache().States();
  // Each 32 x 32 map of two-byte entries takes 2048 bytes, so the maps start on 2 KiB boundaries
  // anywhere in VRAM.
  for (auto& m : l.maps) m = s.vram.data() + Uniform(rng, 0, 31) * 2048;
  for (auto& m : l.offsetMaps) m = s.vram.data() + Uniform(rng, 0, 31) * 2048;
  // One scroll in four stays within 0 to 15, so starts partway into the first tile stay common.
  l.hScroll = Uniform(rng, 0, 3) == 0 ? Uniform(rng, 0, 15) : Uniform(rng, 0, 0xFFFF);
  l.vScroll = Uniform(rng, 0, 0xFFFF) + 1;
  if (s.kind == Kind::Hires) l.hScroll *= 2;
  // At 2 bits per pixel the palette base is one of four 32-colour blocks. Deeper modes start at
  // colour 0.
  l.palette = s.palette.data() + (s.bpp == 2 ? 32 * Uniform(rng, 0, 3) : 0);
  l.codes[0] = kCodes[Uniform(rng, 0, 11)];
  l.codes[1] = kCodes[Uniform(rng, 0, 11)];
  RandomSpans(s.spans, rng, s.kind == Kind::Hires ? 511 : 255);
  l.spans = &s.spans;
  l.mosaicOn = s.kind == Kind::Mosaic;
  l.mosaicSize = s.kind == Kind::Mosaic ? Uniform(rng, 1, 16) : 1;
  l.offsetPerTile = s.kind == Kind::Opt;
  l.offsetScroll[0] = Uniform(rng, 0, 0xFFFF);
  // Small values make offsetScroll[1] >> 3 equal 0 or 1 often, and 0 is the case where SampleAt
  // takes vertical offsets from row 1.
  l.offsetScroll[1] = Uniform(rng, 0, 3) == 0 ? Uniform(rng, 0, 15) : Uniform(rng, 0, 0xFFFF);
  for (auto& c : s.palette) c = Pixel15(rng() & 0x7FFF);
  for (auto& d : s.depth) d = kCodes[Uniform(rng, 0, 11)];
  for (auto& p : s.dest) p = Pixel15(rng() & 0x7FFF);
}

// Bit 5 of the column picks the right screen and `lower` picks the lower pair. For example, column
// 33 on an upper row reads screen 1 at column 1.
uint16_t Entry(const uint8_t* const maps[4], bool lower, int column, int row) {
  const uint8_t* m = maps[(lower ? 2 : 0) + (column & 32 ? 1 : 0)];
  const int i = (row & 31) * 32 + (column & 31);
  return uint16_t(m[2 * i] | m[2 * i + 1] << 8);
}

// One column by the rules: the tile's entry, the pixel column and row in it.
struct Sampled {
  uint16_t entry;
  int c, r;  // within the (big) tile, after the flips
};

// The slow per-column model returns the map entry and the pixel column and row inside the
// (possibly 16-wide) tile. spanStart lets mosaic blocks restart where a span begins.
Sampled SampleAt(const Scene& s, int x, int spanStart) {
  const LayerLine& l = s.l;
  const int ts = s.ts;
  int X = l.hScroll + x, Y = l.vScroll + l.line, c = 0, r = 0;
  uint16_t entry = 0;
  auto entryOf = [&](int X_, int Y_) {
    // Hires tiles are 16 wide and 8 tall. 16 x 16 tiles use Y bit 9 to reach the lower screens,
    // since 32 rows of 16 lines make 512 lines.
    if (s.kind == Kind::Hires) return Entry(l.maps, Y_ & 0x100, (X_ >> 4) & 63, Y_ >> 3);
    if (ts == 8) return Entry(l.maps, Y_ & 0x100, (X_ >> 3) & 63, Y_ >> 3);
    return Entry(l.maps, Y_ & 0x200, (X_ >> 4) & 63, Y_ >> 4);
  };
  switch (s.kind) {
    case Kind::Plain:
      entry = entryOf(X, Y);
      c = X & (ts - 1);
      r = Y & (ts - 1);
      break;
    case Kind::Hires:
      entry = entryOf(X, Y);
      c = X & 15;
      r = Y & 7;
      break;
    case Kind::Mosaic: {
      const int m = l.mosaicSize;
      // A block never starts before its span. For example, with m 8 and a span from 10, column 12
      // samples column 10 and not column 8.
      const int x0 = std::max(spanStart, x - x % m);
      const int X0 = l.hScroll + x0;
      // Rows are floored in scrolled Y. With 8 x 8 tiles a size over 7 leaves (Y & 7) / m at 0, so
      // r is always row 0, as MosaicTwelve expects.
      Y = m * (Y / m);
      entry = entryOf(X0, Y);
      c = (m * (X0 / m)) & (ts - 1);
      r = ts == 8 ? m * ((Y & 7) / m) : (Y & 15);
      break;
    }
    case Kind::Opt: {
      // b is the screen column where the current tile column begins. For example, with hScroll 3,
      // x 10 and ts 8, (13 & 7) is 5, so b is 5.
      const int b = x - ((l.hScroll + x) & (ts - 1));
      X = b + l.hScroll;
      // Columns before b 8, including a negative b, keep the plain scroll. The first tile column
      // never reads offsets.
      if (b >= 8) {
        const int column = ((l.offsetScroll[0] + b - 8) >> 3) & 63;
        const int vs = l.offsetScroll[1];
        const int hRow = (vs >> 3) & 63;
        // Outside mode 4, a BG3 row of 0 sends vertical offsets to row 1 while horizontal offsets
        // come from row 0. Otherwise, for example with vs 8, horizontal offsets come from row 1
        // and vertical offsets from row 0.
        const int vRow = (l.mode != 4 && (vs >> 3) == 0) ? 1 : 0;
        const uint16_t h = Entry(l.offsetMaps, hRow & 32, column, hRow);
        const uint16_t v = Entry(l.offsetMaps, vRow & 32, column, vRow);
        // Bit 13 enables an offset for layer 0 and bit 14 enables one for layer 1.
        const int bit = 0x2000 << l.layer;
        // An offset replaces the scroll rather than adding to it. In mode 4, bit 15 marks the
        // entry as vertical only. For example, b 8 with +40 gives X 48, map column 6.
        if ((h & bit) && !(l.mode == 4 && (h & 0x8000))) X = b + (h & 0x3FF);
        if ((v & bit) && (l.mode != 4 || (v & 0x8000))) Y = l.line + (v & 0x3FF);
      }
      entry = entryOf(X, Y);
      // The column within the tile stays x - b, so an offset changes which tile is drawn but not
      // the column inside it.
      c = x - b;
      r = Y & (ts - 1);
      break;
    }
  }
  const int th = s.kind == Kind::Hires ? 8 : ts;
  const int tw = s.kind == Kind::Hires ? 16 : ts;
  // Flips mirror the whole big tile. Bit 14 flips horizontally and bit 15 flips vertically.
  if (entry & 0x4000) c = tw - 1 - c;
  if (entry & 0x8000) r = th - 1 - r;
  return {entry, c, r};
}

// Draws into the given copies. Only nonzero pixel indices are written, and only where the current
// depth is strictly below the entry's code, so equal depth keeps the earlier pixel.
void Reference(const Scene& s, std::array<Pixel15, 512>& dest, std::array<uint8_t, 512>& depth) {
  const LayerLine& l = s.l;
  const int count = s.bpp == 2 ? 4096 : s.bpp == 4 ? 2048 : 1024;
  for (int i = 0; i < s.spans.count; ++i)
    for (int x = s.spans.starts[i]; x <= s.spans.ends[i]; ++x) {
      const Sampled p = SampleAt(s, x, s.spans.starts[i]);
      // Big tiles step 1 per 8 columns and 16 per 8 rows. For example, both flips at x 0 give c 15
      // and r 15, so entry tile 0 becomes tile 17.
      const int tile = (l.tileBase + (p.entry & 0x3FF) + (p.c >> 3) + 16 * (p.r >> 3)) % count;
      const int idx = PlanarPixel(s.vram.data(), s.bpp, tile, p.r & 7, p.c & 7);
      const uint8_t code = l.codes[(p.entry >> 13) & 1];
      // Entry bits 10 to 12 pick a palette of 4 colours at 2 bits per pixel and 16 colours at 4.
      // At 8 bits there is no offset.
      const int offset = s.bpp == 2 ? ((p.entry >> 10) & 7) * 4 : s.bpp == 4 ? ((p.entry >> 10) & 7) * 16 : 0;
      if (idx && depth[size_t(x)] < code) {
        dest[size_t(x)] = l.palette[idx + offset];
        depth[size_t(x)] = code;
      }
    }
}

console::LayerRenderer RendererFor(int bpp, int ts, Kind kind) {
  using namespace console;
  // Hires uses only the 2- and 4-bit renderers, matching the two hires combos in AllCombos.
  if (kind == Kind::Hires) return bpp == 2 ? DrawBgLineHires2bpp : DrawBgLineHires4bpp;
  if (ts == 8) return bpp == 2 ? DrawBgLine2bpp : bpp == 4 ? DrawBgLine4bpp : DrawBgLine8bpp;
  return bpp == 2 ? DrawBgLine2bpp16 : bpp == 4 ? DrawBgLine4bpp16 : DrawBgLine8bpp16;
}

struct Combo {
  int bpp, ts;
  Kind kind;
};

class BgRandomScenes : public ::testing::TestWithParam<Combo> {};

TEST_P(BgRandomScenes, MatchThePerColumnModel) {
  const Combo combo = GetParam();
  // Kept on the heap so the inline arrays that `l` points into stay at one address for the whole
  // test.
  auto scene = std::make_unique<Scene>();
  Scene& s = *scene;
  s.bpp = combo.bpp;
  s.ts = combo.ts;
  s.kind = combo.kind;
  // The seed comes from the combo, so a failing scene and line number repeat on every run.
  std::mt19937 rng(uint32_t(combo.bpp * 1000 + combo.ts * 10 + int(combo.kind)));
  const console::LayerRenderer draw = RendererFor(combo.bpp, combo.ts, combo.kind);
  for (int fill = 0; fill < 4; ++fill) {
    FillVram(s, rng);
    for (int n = 0; n < 60; ++n) {
      RandomLine(s, rng);
      // Copies are taken first, so the model and the renderer start from identical destination and
      // depth contents.
      auto wantDest = s.dest;
      auto wantDepth = s.depth;
      Reference(s, wantDest, wantDepth);
      draw(s.l);
      // All 512 columns are compared, so a write outside the spans or past column 255 in a
      // non-hires line fails.
      for (int x = 0; x < 512; ++x) {
        ASSERT_EQ(s.depth[size_t(x)], wantDepth[size_t(x)]) << "scene " << fill << "/" << n << " column " << x;
        ASSERT_EQ(s.dest[size_t(x)], wantDest[size_t(x)]) << "scene " << fill << "/" << n << " column " << x;
      }
    }
  }
}

// 3 depths x 2 tile sizes x 3 kinds, plus 2 hires forms, gives 20 combos.
std::vector<Combo> AllCombos() {
  std::vector<Combo> out;
  for (int bpp : {2, 4, 8})
    for (int ts : {8, 16})
      for (Kind k : {Kind::Plain, Kind::Mosaic, Kind::Opt}) out.push_back({bpp, ts, k});
  out.push_back({2, 8, Kind::Hires});
  out.push_back({4, 8, Kind::Hires});
  return out;
}

std::string ComboName(const ::testing::TestParamInfo<Combo>& info) {
  static const char* kinds[] = {"Plain", "Mosaic", "Opt", "Hires"};
  return std::string(kinds[int(info.param.kind)]) + std::to_string(info.param.bpp) + "bpp" +
         std::to_string(info.param.ts);
}

INSTANTIATE_TEST_SUITE_P(AllForms, BgRandomScenes, ::testing::ValuesIn(AllCombos()), ComboName);

// A hand-made scene for the edge cases: 4-bitplane 8 x 8 tiles whose pixel
// shows its own column + 1, each map column with its own palette.
struct HandScene {
  std::unique_ptr<Scene> s = std::make_unique<Scene>();
  // Palette entry i holds colour i, so a destination value reads directly as palette index plus
  // palette offset.
  HandScene(int bpp = 4, int ts = 8) {
    s->bpp = bpp;
    s->ts = ts;
    s->l = LayerLine{};
    LayerLine& l = s->l;
    l.destination = s->dest.data();
    l.depth = s->depth.data();
    l.vram = s->vram.data();
    l.tilePixels = s->Cache().Pixels();
    l.tileStates = s->Cache().States();
    // Maps at 0x8000 (left) and 0x8800 (right); tiles from 0.
    l.maps[0] = l.maps[2] = s->vram.data() + 0x8000;
    l.maps[1] = l.maps[3] = s->vram.data() + 0x8800;
    l.codes[0] = 0x40;
    l.codes[1] = 0x80;
    l.palette = s->palette.data();
    l.vScroll = 1;
    s->spans.count = 1;
    s->spans.starts[0] = 0;
    s->spans.ends[0] = 255;
    l.spans = &s->spans;
    for (int i = 0; i < 256; ++i) s->palette[size_t(i)] = Pixel15(i);
  }
  // Planes are stored in pairs per row, with the leftmost pixel in bit 7. For example, at 4 bits
  // per pixel, tile 1, plane 3, row 2 goes to byte 32 + 16 + 4 + 1 = 53.
  void Tile(int tile, const uint8_t px[64]) {
    for (int r = 0; r < 8; ++r)
      for (int p = 0; p < s->bpp; ++p) {
        uint8_t byte = 0;
        for (int c = 0; c < 8; ++c)
          if (px[r * 8 + c] >> p & 1) byte |= uint8_t(0x80 >> c);
        s->vram[size_t(tile * s->bpp * 8 + (p / 2) * 16 + r * 2 + (p & 1))] = byte;
      }
  }
  // Screen 0 starts at 0x8000 and screen 1 at 0x8800, matching the maps set in the constructor.
  // Entries are little-endian.
  void Map(int screen, int column, int row, uint16_t entry) {
    uint8_t* m = s->vram.data() + 0x8000 + screen * 0x800;
    m[(row * 32 + column) * 2] = uint8_t(entry);
    m[(row * 32 + column) * 2 + 1] = uint8_t(entry >> 8);
  }
  void Clear() {
    // 0xFFFF lies outside the 15-bit colours the palette holds, so an untouched column stays
    // visible.
    s->dest.fill(0xFFFF);
    s->depth.fill(0);
  }
};

TEST(BgEdgeCases, ShortSpanDrawsOnlyItsColumnsAlsoWithMosaic) {
  // With mosaic 8, the block covering columns 8 to 15 must still not write columns 8 and 9.
  for (int mosaic : {1, 8}) {
    HandScene h;
    uint8_t px[64];
    std::fill(px, px + 64, 5);
    h.Tile(1, px);
    for (int c = 0; c < 32; ++c) {
      h.Map(0, c, 0, 1);
      h.Map(1, c, 0, 1);
    }
    h.Clear();
    h.s->spans.starts[0] = 10;
    h.s->spans.ends[0] = 12;
    h.s->l.mosaicOn = mosaic > 1;
    h.s->l.mosaicSize = mosaic;
    h.s->l.line = 0;
    console::DrawBgLine4bpp(h.s->l);
    // 0x40 is codes[0], because the entries leave bit 13 clear.
    for (int x = 0; x < 256; ++x) EXPECT_EQ(h.s->depth[size_t(x)], (x >= 10 && x <= 12) ? 0x40 : 0) << x;
  }
}

TEST(BgEdgeCases, ScrollThreeReachesTheRightScreenAtColumn255) {
  HandScene h;
  uint8_t px[64];
  for (int i = 0; i < 64; ++i) px[i] = uint8_t(1 + (i & 7));
  h.Tile(1, px);
  // Map column k uses palette k & 7; columns 32 and up live in the right screen.
  for (int c = 0; c < 32; ++c) {
    h.Map(0, c, 0, uint16_t(1 | (c & 7) << 10));
    h.Map(1, c, 0, uint16_t(1 | ((c + 1) & 7) << 10));
  }
  h.Clear();
  h.s->l.hScroll = 3;
  console::DrawBgLine4bpp(h.s->l);
  EXPECT_EQ(h.s->dest[0], 0 * 16 + 4);  // pixel 3 of the first tile
  // Column 255 = X 258: map column 32 (right screen, its first entry: palette 1), pixel 2.
  EXPECT_EQ(h.s->dest[255], 1 * 16 + 3);
}

TEST(BgEdgeCases, MosaicTwelveAlwaysSamplesRowZero) {
  HandScene h;
  uint8_t px[64];
  for (int i = 0; i < 64; ++i) px[i] = uint8_t(1 + i / 8);  // pixel shows its row + 1
  h.Tile(1, px);
  for (int c = 0; c < 32; ++c)
    for (int r = 0; r < 32; ++r) h.Map(0, c, r, 1);
  h.s->l.mosaicOn = 1;
  h.s->l.mosaicSize = 12;
  for (int line = 0; line < 64; ++line) {
    h.Clear();
    h.s->l.line = line;
    console::DrawBgLine4bpp(h.s->l);
    EXPECT_EQ(h.s->dest[100], 1) << line;
  }
}

// Only quarter 17 holds the column pattern. At x 0 both flips give c 15 and r 15, which is pixel 7
// of tile 17, value 8.
TEST(BgEdgeCases, BigTileWithBothFlipsShowsQuarter17Mirrored) {
  HandScene h(4, 16);
  uint8_t px[64];
  for (int q : {0, 1, 16, 17}) {
    for (int i = 0; i < 64; ++i) px[i] = uint8_t(q == 17 ? 1 + (i & 7) : 9);
    h.Tile(q, px);
  }
  h.Map(0, 0, 0, 0xC000);
  h.Clear();
  h.s->l.line = 0;
  h.s->l.vScroll = 0;  // scrolled line 0: upper half
  h.s->spans.ends[0] = 7;
  console::DrawBgLine4bpp16(h.s->l);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(h.s->dest[size_t(x)], 8 - x) << x;
}

// Offset per tile: which BG3 rows hold the horizontal and vertical offsets.
TEST(BgEdgeCases, OffsetRowsFollowBg3VerticalScroll) {
  for (int bg3v : {0, 8}) {
    HandScene h;
    uint8_t px[64];
    for (int t = 1; t <= 3; ++t) {
      std::fill(px, px + 64, uint8_t(t));
      h.Tile(t, px);
    }
    // BG1 map: tile 1 everywhere, tile 2 in column 5 (reached only by a
    // horizontal offset of 40), tile 3 in row 4 (reached only by a vertical offset of 32).
    for (int c = 0; c < 32; ++c)
      for (int r = 0; r < 32; ++r) h.Map(0, c, r, uint16_t(r == 4 ? 3 : c == 5 ? 2 : 1));
    // Offsets in their own map at 0x4000: row 0 asks +40 horizontally, row 1 +32 vertically.
    uint8_t* opt = h.s->vram.data() + 0x4000;
    for (auto& m : h.s->l.offsetMaps) m = opt;
    for (int c = 0; c < 32; ++c) {
      console::PutLe16(opt + (0 * 32 + c) * 2, uint16_t(0x2000 | 40));
      console::PutLe16(opt + (1 * 32 + c) * 2, uint16_t(0x2000 | 32));
    }
    h.Clear();
    h.s->l.mode = 2;
    h.s->l.offsetPerTile = 1;
    h.s->l.offsetScroll[1] = bg3v;
    h.s->l.line = 0;
    h.s->l.vScroll = 0;
    console::DrawBgLine4bpp(h.s->l);
    // Column 8 is the first column of the second tile column, the first that reads offsets.
    const int firstTileWithOffsets = h.s->dest[8];
    if (bg3v == 0) {
      // H from row 0 (+40: X 48, map column 6), V from row 1 (+32: map row 4, tile 3).
      EXPECT_EQ(firstTileWithOffsets, 3);
    } else {
      // H from row 1 (+32: X 40, map column 5), V from row 0 (+40: map row 5): tile 2.
      EXPECT_EQ(firstTileWithOffsets, 2);
    }
    EXPECT_EQ(h.s->dest[0], 1);  // the first tile column never reads offsets
  }
}

// The entry asks for +32 with bit 15 set, so Y becomes 32 (map row 4, tile 3). Column 8 stays in
// map column 1 rather than moving to column 5.
TEST(BgEdgeCases, Mode4OffsetWithBit15MovesOnlyVertically) {
  HandScene h(8);
  uint8_t px[64];
  for (int t = 1; t <= 3; ++t) {
    std::fill(px, px + 64, uint8_t(t));
    h.Tile(t, px);
  }
  for (int c = 0; c < 32; ++c)
    for (int r = 0; r < 32; ++r) h.Map(0, c, r, uint16_t(r == 4 ? 3 : c == 5 ? 2 : 1));
  uint8_t* opt = h.s->vram.data() + 0x4000;
  for (auto& m : h.s->l.offsetMaps) m = opt;
  for (int c = 0; c < 32; ++c) console::PutLe16(opt + c * 2, uint16_t(0x8000 | 0x2000 | 32));
  h.Clear();
  h.s->l.mode = 4;
  h.s->l.offsetPerTile = 1;
  h.s->l.vScroll = 0;
  console::DrawBgLine8bpp(h.s->l);
  EXPECT_EQ(h.s->dest[8], 3);  // moved down to row 4, not across
}

}  // namespace
}  // namespace ppu_test
