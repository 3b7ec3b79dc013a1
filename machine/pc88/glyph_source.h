// Where the drawn kanji ROM gets its glyphs from: a host font that renders
// one Shift_JIS character into a 16 x 16 one-bit cell. The ROM device keeps
// the address map, the packing and the one-pixel shift; a source only draws.
#pragma once

#include <cstdint>

namespace machine {

// One drawn cell: 16 rows of 16 pixels, bit 7 of byte 0 is the leftmost
// pixel, a set bit is ink.
struct GlyphCell {
  uint8_t rows[16][2];
};

// Contract for an implementation (GDI in the Windows shell, FreeType
// natively, a table in tests):
// - The cell is cleared first, then the character is drawn with its top-left
//   corner at (0, 0) the way a fixed-pitch Japanese font of cell height 16
//   draws it (ascent above the baseline, descent below, no antialiasing).
// - kFull: a double-byte code (two bytes, lead byte first), full width,
//   16 pixels wide.
// - kHalf: a single byte (length 1; JIS X 0201: ASCII and half-width
//   katakana), 8 pixels wide.
// - kHiraganaHalf: a double-byte hiragana squeezed to half width, 8 pixels.
// - Returns false when the code has no glyph or cannot be drawn; the cell
//   then stays blank. Called on the emulation thread, one call at a time.
class GlyphSource {
 public:
  enum class Kind { kFull, kHalf, kHiraganaHalf };

  virtual ~GlyphSource() = default;
  virtual bool Render(const uint8_t* code, int length, Kind kind, GlyphCell* cell) = 0;
};

}  // namespace machine
