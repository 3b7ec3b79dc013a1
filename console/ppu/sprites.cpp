// The sprite unit: OAM decode, the priority-ordered list with its line
// table, and the OBJ layer of a line.
#include <algorithm>

#include "console/core/bus.h"
#include "console/core/registers.h"
#include "console/ppu/pixel_group.h"
#include "console/ppu/ppu.h"
#include "console/ppu/renderers.h"

namespace console {
namespace {

// Small and large size per OBSEL size code.
constexpr int kSpriteSizes[8][2] = {{8, 16}, {8, 32}, {8, 64}, {16, 32}, {16, 64}, {32, 64}, {32, 64}, {32, 64}};

// Depth code by OAM priority: modes 0 and 1, mode 1 with BG3 priority, modes 2-7.
constexpr uint8_t kSpriteDepthCodes[3][4] = {{64, 112, 160, 208}, {64, 96, 144, 192}, {48, 80, 112, 144}};

// The walk shared by both forms: `put` draws one visible tile of a sprite row.
template <typename PutTile>
uint8_t WalkSprites(const LayerLine& o, PutTile put) {
  // Walks the visible list in order up to its 255 terminator, counting each sprite that covers
  // this line and each of its tile slots, including slots whose tile is empty or that lie off the
  // line.
  int tiles = 0, sprites = 0;
  for (const uint8_t* n = o.visibleSprites; *n != 255; ++n) {
    const SpriteEntry& e = o.spriteTable[*n];
    const int r = o.line - e.y;
    if (r < 0 || r >= e.size) continue;
    ++sprites;
    // Attribute bit 7 flips vertically: size 16, r = 3 reads row 12.
    const int row = (e.attribute & 0x80) ? e.size - 1 - r : r;
    const bool flip = e.attribute & 0x40;
    const int count = e.size / 8;
    // A sprite's tile rows are 16 tile numbers apart, and a horizontal flip starts at the
    // rightmost tile and steps back; e.g. size 32 (count 4), flip, row 10 gives base + 3 + 16,
    // then base + 18, + 17, + 16.
    int tile = e.tile + (flip ? count - 1 : 0) + 16 * (row >> 3);
    const int step = flip ? -1 : 1;
    for (int k = 0, x = e.x; k < count; ++k, x += 8, tile += step) {
      ++tiles;
      // The mask keeps the number within the 2048 tiles of a 4-bitplane cache; a tile with no
      // pixel is skipped but has already been counted.
      if (const uint8_t* pixels = TileRow<4>(o, tile & 0x7FF, row & 7)) put(e, pixels, x, flip);
    }
  }
  // STAT77 bits: 0x80 when more than 34 tiles were counted, 0x40 when more than 32 sprites were.
  return uint8_t((tiles > 34 ? 0x80 : 0) | (sprites > 32 ? 0x40 : 0));
}

// A sprite pixel is drawn where it beats the depth byte's layer and no
// earlier sprite in the list has drawn there.
inline void PutSpritePixel(const LayerLine& o, const SpriteEntry& e, int column, uint8_t idx) {
  // Index 0 is transparent; the depth byte's high nibble is the layer already there, and bit 1
  // marks a column a sprite took earlier this line, so the first sprite in list order keeps the
  // pixel.
  const uint8_t d = o.depth[column];
  if (idx && d < (e.depthCode & 0xF0) && !(d & 2)) {
    o.destination[column] = e.palette[idx];
    // Bit 0 of the code, the colour-maths mark from DecodeSprite, goes into the depth byte with
    // it.
    o.depth[column] = e.depthCode | 2;
  }
}

}  // namespace

void DrawObjLine(LayerLine& o) {
  const SpanList& spans = *o.spans;
  // Last drawable column: the line width minus one, at most 511.
  const int last = std::min(o.width, 512) - 1;
  o.spriteStatus = WalkSprites(o, [&](const SpriteEntry& e, const uint8_t* px, int x, bool flip) {
    for (int i = 0; i < spans.count; ++i) {
      const int lo = std::max({spans.starts[i], x, 0}), hi = std::min({spans.ends[i], x + 7, last});
      // A tile lying wholly inside one span goes through the eight-pixel group path; a clipped one
      // goes pixel by pixel, and an empty intersection (lo > hi) draws nothing.
      if (lo == x && hi == x + 7) {
        PutGroup8<true>(LoadRow(px, flip), o.destination + x, o.depth + x, e.palette, e.depthCode);
        continue;
      }
      for (int c = lo; c <= hi; ++c) PutSpritePixel(o, e, c, flip ? px[7 - (c - x)] : px[c - x]);
    }
  });
}

void DrawObjLineHires(LayerLine& o) {
  // Without doubling, the sprite layer is drawn at its own width.
  if (!o.doubled) {
    DrawObjLine(o);
    return;
  }
  // Spans are in output columns; output column c shows sprite column c / 2.
  const SpanList& spans = *o.spans;
  const int last = std::min(o.width, 512) - 1;
  o.spriteStatus = WalkSprites(o, [&](const SpriteEntry& e, const uint8_t* px, int x, bool flip) {
    for (int i = 0; i < spans.count; ++i) {
      const int lo = std::max({spans.starts[i], 2 * x, 0}), hi = std::min({spans.ends[i], 2 * x + 15, last});
      for (int c = lo; c <= hi; ++c) {
        // Each sprite pixel covers two output columns: x = 10, c = 25 gives p = (25 - 20) >> 1 =
        // 2.
        const int p = (c - 2 * x) >> 1;
        PutSpritePixel(o, e, c, flip ? px[7 - p] : px[p]);
      }
    }
  });
}

// OAM keeps four bytes per sprite, then a high table at 0x200 with two bits per sprite: bit 0 is
// the ninth bit of x, bit 1 picks the large size. Sprite 5 reads byte 0x201 shifted by 2.
void Ppu::DecodeSprite(int n) {
  const uint8_t obsel = regs_[reg::kObsel];
  const int* sizes = kSpriteSizes[obsel >> 5];
  const int high = oam_[0x200 + n / 4] >> (2 * (n & 3));
  SpriteEntry& e = sprites_[n];
  // The ninth bit puts x in -256..255.
  e.x = oam_[4 * n] - ((high & 1) ? 256 : 0);
  // A y of 240 or more counts as negative, so a sprite can enter from the top: 250 gives -6.
  e.y = oam_[4 * n + 1] >= 240 ? oam_[4 * n + 1] - 256 : oam_[4 * n + 1];
  int tile = oam_[4 * n + 2] + 256 * (oam_[4 * n + 3] & 1);
  // The second 256 tile numbers are further offset by nameGap_.
  e.tile = tile + nameBase_ + (tile >= 256 ? nameGap_ : 0);
  e.attribute = oam_[4 * n + 3];
  e.size = sizes[(high >> 1) & 1];
  const uint8_t bgmode = regs_[reg::kBgmode];
  const int mode = bgmode & 7;
  // Depth-table row: 0 for modes 0 and 1, 1 for mode 1 with BGMODE bit 3, 2 for modes 2-7.
  const int row = mode >= 2 ? 2 : (mode == 1 && (bgmode & 8)) ? 1 : 0;
  const int palette = (e.attribute >> 1) & 7;
  e.depthCode = kSpriteDepthCodes[row][(e.attribute >> 4) & 3];
  // With CGADSUB bit 4 set, palettes 4-7 carry the colour-maths mark in bit 0.
  if ((regs_[reg::kCgadsub] & 0x10) && palette >= 4) e.depthCode |= 1;
  // Sprite palettes start at colour 128, sixteen colours each.
  e.palette = palette_.data() + 128 + 16 * palette;
  // A changed entry makes the visible list and line table stale.
  listsDirty_ = true;
}

void Ppu::BuildSpriteLines() {
  // Sprites are visible only above the VBlank start line latched for this frame.
  const int v = int(Le32(latches_ + latch::kVblankStart));
  lineHasSprites_.fill(0);
  int count = 0;
  for (int k = 0; k < 128; ++k) {
    // The list starts at firstSprite_ and wraps through all 128, so that sprite is first and wins
    // the depth test.
    const int i = (firstSprite_ + k) & 127;
    const SpriteEntry& e = sprites_[i];
    if (!(e.y < v && e.y > -e.size && e.x < 256 && e.x > -e.size)) continue;
    const int from = std::max(e.y, 0);
    const int to = std::min(from + e.size + std::min(e.y, 0), 240);  // the line table stops at 240
    for (int line = from; line < to; ++line) lineHasSprites_[line] = 1;
    visibleSprites_[count++] = uint8_t(i);
  }
  visibleSprites_[count] = 255;
}

void Ppu::DrawSprites(int objLine) {
  // A full decode sets listsDirty_, so the list is rebuilt right after it.
  if (spritesDirty_) {
    spritesDirty_ = false;
    for (int n = 0; n < 128; ++n) DecodeSprite(n);
  }
  if (listsDirty_) {
    listsDirty_ = false;
    BuildSpriteLines();
  }
  // A line without any sprite returns before drawing, leaving STAT77 as it was.
  if (objLine < 0 || objLine >= kSpriteLines || !lineHasSprites_[objLine]) return;
  LayerLine& o = layers_[4];
  o.line = objLine;
  o.mode = regs_[reg::kBgmode] & 7;
  // Modes 5 and 6 double sprite columns in the hires form.
  o.doubled = (o.mode == 5 || o.mode == 6) ? 1 : 0;
  o.vram = vram_;
  o.width = LineWidth();
  const uint8_t cgwsel = regs_[reg::kCgwsel];
  if (regs_[reg::kTm] & 0x10) {
    o.spans = &window_->Main(4);
    o.destination = row_;
    o.depth = mainDepth_.data();
    DrawObjLineHires(o);
  }
  // The sub screen gets sprites only when TS bit 4, CGWSEL bit 1 and any of CGADSUB's low six bits
  // are set, and CGWSEL bits 4-5 are not both set.
  if ((regs_[reg::kTs] & 0x10) && ((cgwsel >> 4) & 3) != 3 && (cgwsel & 2) && (regs_[reg::kCgadsub] & 0x3F)) {
    o.spans = &window_->Sub(4);
    o.destination = subLine_.data();
    o.depth = subDepth_.data();
    DrawObjLineHires(o);
  }
  // When both screens are drawn the second walk repeats the first one's count, so the status is
  // the same.
  regs_[reg::kStat77] = o.spriteStatus;
}

}  // namespace console
