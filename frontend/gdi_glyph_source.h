// Kanji glyphs for the drawn kanji ROM, drawn through GDI with the system's
// fixed-pitch Japanese font into a 16 x 16 one-bit DIB section.
#pragma once

#include <windows.h>

#include "machine/pc88/glyph_source.h"

namespace frontend {

class GdiGlyphSource final : public machine::GlyphSource {
 public:
  GdiGlyphSource() = default;
  ~GdiGlyphSource() override;
  GdiGlyphSource(const GdiGlyphSource&) = delete;
  GdiGlyphSource& operator=(const GdiGlyphSource&) = delete;

  bool Render(const uint8_t* code, int length, Kind kind, machine::GlyphCell* cell) override;

 private:
  // Fonts, device context and DIB on first use (the emulation thread).
  bool Prepare();

  bool tried_ = false;
  HDC dc_ = nullptr;
  HBITMAP dib_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  HGDIOBJ old_font_ = nullptr;
  uint8_t* bits_ = nullptr;
  // 16 high, average width 8: single bytes 8 wide, double bytes 16 wide.
  HFONT font_ = nullptr;
  // Average width 4: double-byte hiragana squeezed to 8 wide.
  HFONT squeezed_ = nullptr;
};

}  // namespace frontend
