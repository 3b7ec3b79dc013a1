// Kanji glyphs drawn natively with FreeType from a fixed-pitch Japanese
// TrueType font, Shift_JIS (code page 932) turned into Unicode first.
#pragma once

#include <memory>

#include "machine/pc88/glyph_source.h"

namespace machine {

// The font the build names (a Debian Japanese Gothic).
const char* DefaultGlyphFontPath();

// Null when the font cannot be opened.
std::unique_ptr<GlyphSource> CreateFreeTypeGlyphSource(const char* font_path = DefaultGlyphFontPath());

}  // namespace machine
