// FreeType glyph source: cell height 16 like the Windows font it stands in
// for, half-width 8 pixels, full-width 16, hiragana squeezed to 8.
#include "machine/pc88/platform/freetype_glyph_source.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <cstring>

namespace machine {

namespace {

// The cell is 16 pixels high; full-width glyphs are 16 wide and all other kinds 8.
constexpr int kCell = 16;

class FreeTypeGlyphSource final : public GlyphSource {
 public:
  // Each resource is freed only if it was created, since Open can fail between steps and leave the
  // rest unset.
  ~FreeTypeGlyphSource() override {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }

  bool Open(const char* path) {
    if (FT_Init_FreeType(&library_) != 0) return false;
    if (FT_New_Face(library_, path, 0, &face_) != 0) return false;
    // Two-byte codes are converted from code page 932 to one little-endian UTF-32 code point.
    cd_ = iconv_open("UTF-32LE", "CP932");
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    // The cell (ascent + descent) is 16 pixels; half-width forms are half
    // an em, so an em 16 pixels wide gives them 8.
    int span = face_->ascender - face_->descender;
    if (span <= 0) return false;
    // y_em_ is the vertical em in 26.6 units that makes ascent plus descent fill 16 pixels,
    // rounded; e.g. units_per_EM 1000, ascender 880 and descender -120 give span 1000, y_em_ 1024
    // (16 px) and baseline_ (14080 + 500) / 1000 = 14.
    y_em_ = (kCell * 64 * face_->units_per_EM + span / 2) / span;  // 26.6
    baseline_ = (kCell * face_->ascender + span / 2) / span;
    return true;
  }

  bool Render(const uint8_t* code, int length, Kind kind, GlyphCell* cell) override {
    std::memset(cell, 0, sizeof *cell);
    // False, with an all-zero cell, when the code has no Unicode value or the face lacks the
    // glyph.
    uint32_t ch = ToUnicode(code, length);
    if (ch == 0) return false;
    FT_UInt index = FT_Get_Char_Index(face_, ch);
    if (index == 0) return false;
    // The half-width hiragana kind halves only the horizontal em, so the glyph keeps the full
    // height but is 8 pixels wide.
    int x_em = kind == Kind::kHiraganaHalf ? kCell / 2 : kCell;
    if (FT_Set_Char_Size(face_, x_em * 64, y_em_, 72, 72) != 0) return false;
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
      return false;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    int width = kind == Kind::kFull ? kCell : kCell / 2;
    for (unsigned y = 0; y < bm.rows; ++y) {
      // bitmap_top is the distance from the baseline up to the bitmap's top row; e.g. baseline_ 14
      // and bitmap_top 12 put bitmap row 0 at cell row 2. Rows outside 0-15 are dropped.
      int dy = baseline_ - slot->bitmap_top + int(y);
      if (dy < 0 || dy >= kCell) continue;
      const uint8_t* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
      for (unsigned x = 0; x < bm.width; ++x) {
        int dx = slot->bitmap_left + int(x);
        if (dx < 0 || dx >= width) continue;
        // Source and cell rows both pack pixels eight to a byte, leftmost in bit 7; columns past
        // the kind's width are clipped.
        if (src[x >> 3] & (0x80 >> (x & 7))) cell->rows[dy][dx >> 3] |= uint8_t(0x80 >> (dx & 7));
      }
    }
    return true;
  }

 private:
  // Returns 0 for no character. Half-width katakana 0xA1-0xDF map in order from U+FF61, e.g. 0xB1
  // to U+FF71.
  uint32_t ToUnicode(const uint8_t* code, int length) {
    if (length == 1) {
      // JIS X 0201: the Roman half differs from ASCII in two places.
      uint8_t c = code[0];
      if (c == 0x5C) return 0xA5;     // yen sign
      if (c == 0x7E) return 0x203E;   // overline
      if (c >= 0x20 && c < 0x7F) return c;
      if (c >= 0xA1 && c <= 0xDF) return 0xFF61 + (c - 0xA1);
      return 0;
    }
    if (length != 2) return 0;
    char in[2] = {char(code[0]), char(code[1])};
    uint8_t out[4] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inleft = 2, outleft = 4;
    // The null call resets the converter's state, so each code converts on its own.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // outleft must reach 0, so the pair has to yield exactly one four-byte code point.
    if (iconv(cd_, &inp, &inleft, &outp, &outleft) == size_t(-1) || outleft != 0) return 0;
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
  // Defaults until Open computes them from the face.
  FT_F26Dot6 y_em_ = kCell * 64;
  int baseline_ = 14;
};

}  // namespace

// OSPREY_GLYPH_FONT is a macro the build defines.
const char* DefaultGlyphFontPath() { return OSPREY_GLYPH_FONT; }

std::unique_ptr<GlyphSource> CreateFreeTypeGlyphSource(const char* font_path) {
  auto source = std::make_unique<FreeTypeGlyphSource>();
  // A null path or a failed Open yields null; the partly opened source is freed with it.
  if (!font_path || !source->Open(font_path)) return nullptr;
  return source;
}

}  // namespace machine
