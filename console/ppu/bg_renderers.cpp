/*
 * Draws one scanline of a tiled background layer into a row of 15-bit pixels, with a per-pixel
 * depth code alongside. A LayerLine supplies the scroll, map screens, tile base, palette, depth
 * codes and the spans of columns to draw. Each exported function fixes bit depth and tile size at
 * compile time. It then runs offset-per-tile, plain or mosaic drawing. A pixel is written only
 * when its colour index is non-zero and the depth already stored is below the code chosen by its
 * map entry.
 */
#include <algorithm>
#include <cstring>

#include "console/ppu/pixel_group.h"
#include "console/ppu/renderers.h"
#include "console/ppu/tile_cache.h"

namespace console {
namespace {

// Per-depth constants: kMask wraps tile numbers, and kPaletteShift is log2 of the palette size in
// entries, negative for 8bpp, whose entries carry no palette.
template <int Bpp> struct Depth;
template <> struct Depth<2> { static constexpr int kMask = 0xFFF, kPaletteShift = 2; };
template <> struct Depth<4> { static constexpr int kMask = 0x7FF, kPaletteShift = 4; };
template <> struct Depth<8> { static constexpr int kMask = 0x3FF, kPaletteShift = -1; };

// Bits 10-12 of the entry pick the palette; e.g. 4bpp with palette 3 starts 3 << 4 = 48 entries
// into the layer palette.
template <int Bpp>
inline int PaletteOffset(uint16_t entry) {
  if constexpr (Depth<Bpp>::kPaletteShift < 0) return 0;
  else return ((entry >> 10) & 7) << Depth<Bpp>::kPaletteShift;
}

// Map entries are little-endian 16-bit words, two bytes each.
inline uint16_t MapEntry(const uint8_t* map, int index) { return uint16_t(map[index * 2] | map[index * 2 + 1] << 8); }

// Only tile sizes 8 and 16 occur, so any size other than 16 counts as 8.
constexpr int Log2(int n) { return n == 16 ? 4 : 3; }

// `n` pixels from pixel `p` of an 8-pixel row (mirrored when flipped).
template <bool Flip>
inline void PutPixels(const uint8_t* row, int p, int n, Pixel15* dst, uint8_t* depth, const Pixel15* pal,
                      uint8_t code) {
  // Selects rather than branches: tile pixels are too mixed to predict.
  for (int i = 0; i < n; ++i) {
    const uint8_t idx = Flip ? row[7 - (p + i)] : row[p + i];
    const uint8_t d = depth[i];
    // Index 0 is transparent, and a pixel already holding an equal or higher code is kept.
    const bool put = (idx != 0) & (d < code);
    dst[i] = put ? pal[idx] : dst[i];
    depth[i] = put ? code : d;
  }
}

// Columns [x, x + n) of the line, taken from pixel column c0 on of a
// TW x TH tile with map entry `entry`, on scrolled line Y.
template <int Bpp, int TW, int TH>
inline void DrawTilePart(const LayerLine& l, uint16_t entry, int Y, int c0, int x, int n) {
  constexpr int kMask = Depth<Bpp>::kMask;
  // Row within the tile, flipped by entry bit 15; e.g. TH 16 and Y 37 give r 5, or 10 when
  // flipped.
  int r = Y & (TH - 1);
  if (entry & 0x8000) r = TH - 1 - r;
  int base = l.tileBase + (entry & 0x3FF);
  // A 16-tall tile spans two cache tiles vertically, the lower one 16 tile numbers further on.
  if (TH == 16) base += 16 * (r >> 3);
  r &= 7;
  const bool flip = entry & 0x4000;
  // Entry bit 13 chooses which of the layer's two depth codes these pixels carry.
  const uint8_t code = l.codes[(entry >> 13) & 1];
  const Pixel15* pal = l.palette + PaletteOffset<Bpp>(entry);
  Pixel15* dst = l.destination + x;
  uint8_t* depth = l.depth + x;
  while (n > 0) {
    const int p = c0 & 7;
    const int k = std::min(8 - p, n);
    // A 16-wide tile takes each 8-pixel half from consecutive tile numbers, and a horizontal flip
    // swaps the halves as well as mirroring each.
    int quarter = TW == 16 ? (c0 >> 3) : 0;
    if (TW == 16 && flip) quarter ^= 1;
    // When TileRow gives no row, these k columns are left as they are, but the walk still
    // advances.
    if (const uint8_t* row = TileRow<Bpp>(l, (base + quarter) & kMask, r)) {
      // Whole 8-pixel rows use the grouped path, while partial rows at tile or span edges go pixel
      // by pixel.
      if (k == 8)
        PutGroup8<false>(LoadRow(row, flip), dst, depth, pal, code);
      else
        flip ? PutPixels<true>(row, p, k, dst, depth, pal, code) : PutPixels<false>(row, p, k, dst, depth, pal, code);
    }
    dst += k;
    depth += k;
    c0 += k;
    n -= k;
  }
}

// The map screens and entry row of scrolled line Y.
template <int TH>
struct MapRow {
  // Screens holding tile columns 0-31 and 32-63 of the chosen half of the map.
  const uint8_t* left;
  const uint8_t* right;
  // Index of the row's first entry, with 32 entries per map row.
  int row;
  MapRow(const uint8_t* const maps[4], int Y) {
    // Y bit 8 (8-tall tiles) or bit 9 (16-tall) picks the lower screens; e.g. TH 8 and Y 0x10A
    // give the lower pair and row (33 & 31) * 32 = 32.
    const bool lower = Y & (TH == 8 ? 0x100 : 0x200);
    left = maps[lower ? 2 : 0];
    right = maps[lower ? 3 : 1];
    row = ((Y >> Log2(TH)) & 31) * 32;
  }
  template <int TW>
  uint16_t Entry(int X) const {
    // The tile column wraps at 64, and bit 5 picks the right screen; e.g. TW 8 and X 300 give
    // column 37, the right screen, and entry row + 5.
    const int tx = (X >> Log2(TW)) & 63;
    return MapEntry(tx & 32 ? right : left, row + (tx & 31));
  }
};

template <int Bpp, int TW, int TH>
void DrawPlain(LayerLine& l) {
  const int Y = l.vScroll + l.line;
  const MapRow<TH> map(l.maps, Y);
  const SpanList& spans = *l.spans;
  for (int i = 0; i < spans.count; ++i) {
    const int end = spans.ends[i];
    for (int x = spans.starts[i]; x <= end;) {
      const int X = l.hScroll + x;
      const int c0 = X & (TW - 1);
      // A piece stops at the tile edge or the span end; e.g. TW 8, hScroll 3 and x 0 give c0 3 and
      // n 5, after which x 5 starts at c0 0.
      const int n = std::min(TW - c0, end - x + 1);
      DrawTilePart<Bpp, TW, TH>(l, map.template Entry<TW>(X), Y, c0, x, n);
      x += n;
    }
  }
}

// Bits 5 of row and column pick one of four 32x32 offset screens.
inline uint16_t OffsetEntry(const LayerLine& l, int column, int row) {
  const uint8_t* map = l.offsetMaps[(row & 32 ? 2 : 0) + (column & 32 ? 1 : 0)];
  return MapEntry(map, (row & 31) * 32 + (column & 31));
}

template <int Bpp, int TS>
void DrawOpt(LayerLine& l) {
  // Layer bit: an offset entry affects this layer only when this bit is set.
  const int bit = 0x2000 << l.layer;
  const bool mode4 = l.mode == 4;
  const int hRow = (l.offsetScroll[1] >> 3) & 63;
  // vRow is 1 only outside mode 4 when the vertical offset scroll is below 8; otherwise it is 0.
  const int vRow = (!mode4 && (l.offsetScroll[1] >> 3) == 0) ? 1 : 0;
  const SpanList& spans = *l.spans;
  for (int i = 0; i < spans.count; ++i) {
    const int end = spans.ends[i];
    for (int x = spans.starts[i]; x <= end;) {
      const int c0 = (l.hScroll + x) & (TS - 1);
      const int b = x - c0;  // the screen column of the tile's pixel 0
      const int n = std::min(TS - c0, end - x + 1);
      int X = b + l.hScroll, Y = l.vScroll + l.line;
      // Tiles starting before screen column 8 keep the layer scroll. Later tiles read offset
      // column (offsetScroll[0] + b - 8) / 8.
      if (b >= 8) {
        const int column = ((l.offsetScroll[0] + b - 8) >> 3) & 63;
        const uint16_t h = OffsetEntry(l, column, hRow);
        const uint16_t v = OffsetEntry(l, column, vRow);
        // In mode 4, bit 15 limits an entry to one axis: h applies only when it is clear, v only
        // when it is set. The low 10 bits replace the scroll, added to b for X and to the line for
        // Y.
        if ((h & bit) && !(mode4 && (h & 0x8000))) X = b + (h & 0x3FF);
        if ((v & bit) && (!mode4 || (v & 0x8000))) Y = l.line + (v & 0x3FF);
      }
      // The map row is rebuilt for each tile because Y may change per column.
      const MapRow<TS> map(l.maps, Y);
      DrawTilePart<Bpp, TS, TS>(l, map.template Entry<TS>(X), Y, c0, x, n);
      x += n;
    }
  }
}

template <int Bpp, int TS>
void DrawMosaic(LayerLine& l) {
  constexpr int kMask = Depth<Bpp>::kMask;
  const int s = std::clamp(l.mosaicSize, 1, 16);
  int Y = l.vScroll + l.line;
  // Y rounds down to a block multiple; e.g. s 4 and Y 13 give 12.
  Y = s * (Y / s);
  const int r0 = TS == 8 ? s * ((Y & 7) / s) : (Y & 15);
  const MapRow<TS> map(l.maps, Y);
  const SpanList& spans = *l.spans;
  for (int i = 0; i < spans.count; ++i) {
    const int end = spans.ends[i];
    for (int x = spans.starts[i]; x <= end;) {
      // A run ends at the last column of the current s-wide screen block or at the span end; e.g.
      // s 4 and x 5 give runEnd 7.
      const int runEnd = std::min(end, (x / s + 1) * s - 1);
      const int X0 = l.hScroll + x;
      const uint16_t entry = map.template Entry<TS>(X0);
      int c = (s * (X0 / s)) & (TS - 1);
      if (entry & 0x4000) c = TS - 1 - c;
      int r = r0;
      if (entry & 0x8000) r = TS - 1 - r;
      // The tile number adds the 16-size half offsets as in DrawTilePart, and an undecoded tile is
      // decoded into the cache before its pixel is read.
      const int tile = (l.tileBase + (entry & 0x3FF) + (c >> 3) + 16 * (r >> 3)) & kMask;
      if (l.tileStates[tile] == TileCache::kNotDecoded)
        TileCache::Decode<Bpp>(tile, l.vram, l.tilePixels, l.tileStates);
      const uint8_t idx = l.tilePixels[tile * 64 + (r & 7) * 8 + (c & 7)];
      if (idx) {
        const uint8_t code = l.codes[(entry >> 13) & 1];
        const Pixel15 colour = l.palette[idx + PaletteOffset<Bpp>(entry)];
        for (int k = x; k <= runEnd; ++k)
          if (l.depth[k] < code) {
            l.destination[k] = colour;
            l.depth[k] = code;
          }
      }
      x = runEnd + 1;
    }
  }
}

template <int Bpp, int TS>
void Dispatch(LayerLine& l) {
  // Offset-per-tile wins over mosaic whenever both are set.
  if (l.offsetPerTile) DrawOpt<Bpp, TS>(l);
  else if (!l.mosaicOn) DrawPlain<Bpp, TS, TS>(l);
  else DrawMosaic<Bpp, TS>(l);
}

}  // namespace

void DrawBgLine2bpp(LayerLine& l) { Dispatch<2, 8>(l); }
void DrawBgLine4bpp(LayerLine& l) { Dispatch<4, 8>(l); }
void DrawBgLine8bpp(LayerLine& l) { Dispatch<8, 8>(l); }
void DrawBgLine2bpp16(LayerLine& l) { Dispatch<2, 16>(l); }
void DrawBgLine4bpp16(LayerLine& l) { Dispatch<4, 16>(l); }
void DrawBgLine8bpp16(LayerLine& l) { Dispatch<8, 16>(l); }
void DrawBgLineOpt2bpp(LayerLine& l) { DrawOpt<2, 8>(l); }
void DrawBgLineOpt4bpp(LayerLine& l) { DrawOpt<4, 8>(l); }
void DrawBgLineOpt8bpp(LayerLine& l) { DrawOpt<8, 8>(l); }
void DrawBgLineOpt2bpp16(LayerLine& l) { DrawOpt<2, 16>(l); }
void DrawBgLineOpt4bpp16(LayerLine& l) { DrawOpt<4, 16>(l); }
void DrawBgLineOpt8bpp16(LayerLine& l) { DrawOpt<8, 16>(l); }
void DrawBgLinePlain2bpp(LayerLine& l) { DrawPlain<2, 8, 8>(l); }
void DrawBgLinePlain4bpp(LayerLine& l) { DrawPlain<4, 8, 8>(l); }
void DrawBgLinePlain8bpp(LayerLine& l) { DrawPlain<8, 8, 8>(l); }
void DrawBgLinePlain2bpp16(LayerLine& l) { DrawPlain<2, 16, 16>(l); }
void DrawBgLinePlain4bpp16(LayerLine& l) { DrawPlain<4, 16, 16>(l); }
void DrawBgLinePlain8bpp16(LayerLine& l) { DrawPlain<8, 16, 16>(l); }
// Hires tiles are 16 wide and 8 tall.
void DrawBgLineHires2bpp(LayerLine& l) { DrawPlain<2, 16, 8>(l); }
void DrawBgLineHires4bpp(LayerLine& l) { DrawPlain<4, 16, 8>(l); }

}  // namespace console
