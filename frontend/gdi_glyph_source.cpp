// GDI glyphs: white ink on black, opaque, no antialiasing, read back from
// the DIB's rows.
#include "frontend/gdi_glyph_source.h"

#include <cstring>

namespace frontend {
namespace {

// The cell's pixel height and width: the DIB is this size and the fonts are asked for this height.
constexpr int kCell = 16;
constexpr int kStride = 4;  // a 16-pixel one-bit row, padded to 32 bits
constexpr char kFace[] = "ＭＳ ゴシック";

// `width` is the average character width passed to CreateFontA: 8 gives the regular font and 4 the
// squeezed one. Non-antialiased quality with the Shift-JIS charset and fixed pitch keeps every
// stroke a plain one-bit pixel.
HFONT MakeFont(int width) {
  return CreateFontA(kCell, width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, kFace);
}

}  // namespace

// The saved bitmap and font go back into the DC before it is deleted, because GDI will not delete
// an object that is still selected into a DC.
GdiGlyphSource::~GdiGlyphSource() {
  if (dc_) {
    if (old_font_) SelectObject(dc_, old_font_);
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
  }
  if (dib_) DeleteObject(dib_);
  if (font_) DeleteObject(font_);
  if (squeezed_) DeleteObject(squeezed_);
}

bool GdiGlyphSource::Prepare() {
  // Setup runs once. Later calls only report whether it worked, so a failed setup is not retried
  // for every glyph.
  if (tried_) return dc_ != nullptr;
  tried_ = true;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = kCell;
  info.header.biHeight = -kCell;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biCompression = BI_RGB;
  // Palette entry 0 stays black from the zero-initialisation and entry 1 is white, so white ink
  // reads back as set bits.
  info.colours[1] = {255, 255, 255, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = dc ? CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0)
                   : nullptr;
  font_ = MakeFont(8);
  squeezed_ = MakeFont(4);
  // The fonts stay in their members on failure and the destructor frees them; dc_ stays null, so
  // every later Prepare returns false.
  if (!dc || !dib || !bits || !font_ || !squeezed_) {
    if (dib) DeleteObject(dib);
    if (dc) DeleteDC(dc);
    return false;
  }
  dc_ = dc;
  dib_ = dib;
  bits_ = static_cast<uint8_t*>(bits);
  // With the DIB selected, TextOutA draws straight into bits_.
  old_bitmap_ = SelectObject(dc_, dib_);
  old_font_ = SelectObject(dc_, font_);
  SetTextColor(dc_, RGB(255, 255, 255));
  SetBkColor(dc_, RGB(0, 0, 0));
  SetBkMode(dc_, OPAQUE);
  return true;
}

bool GdiGlyphSource::Render(const uint8_t* code, int length, Kind kind, machine::GlyphCell* cell) {
  // The cell is cleared first, so every false return leaves an empty glyph.
  std::memset(cell, 0, sizeof *cell);
  if (!code || length < 1 || length > 2 || !Prepare()) return false;
  // Clears all 4 x 16 = 64 bytes, so no pixels from the previous glyph survive outside the new
  // one.
  std::memset(bits_, 0, kStride * kCell);
  SelectObject(dc_, kind == Kind::kHiraganaHalf ? squeezed_ : font_);
  char text[2] = {char(code[0]), length > 1 ? char(code[1]) : '\0'};
  BOOL drawn = TextOutA(dc_, 0, 0, text, length);
  // GdiFlush makes GDI finish the batched drawing before the bits are read directly.
  GdiFlush();
  if (!drawn) return false;
  // Row y starts at byte y * 4. Byte 0 holds pixels 0 to 7 and byte 1 holds pixels 8 to 15; only
  // full-width glyphs keep the right half.
  for (int y = 0; y < kCell; ++y) {
    cell->rows[y][0] = bits_[y * kStride];
    cell->rows[y][1] = kind == Kind::kFull ? bits_[y * kStride + 1] : 0;
  }
  return true;
}

}  // namespace frontend
