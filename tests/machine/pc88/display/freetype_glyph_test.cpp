// The native glyph source draws real glyphs the drawn kanji ROM can use.
#include <gtest/gtest.h>

#include <bit>

#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/kanji_rom.h"
#include "machine/pc88/platform/freetype_glyph_source.h"

namespace {

using machine::GlyphCell;
using machine::GlyphSource;

// Counts lit pixels in columns from_x up to to_x across every row. Column x is bit 7 - (x & 7) of
// byte x >> 3, so column 9 is bit 6 of row byte 1.
int Ink(const GlyphCell& cell, int from_x = 0, int to_x = 16) {
  int n = 0;
  for (auto& row : cell.rows)
    for (int x = from_x; x < to_x; ++x) n += (row[x >> 3] >> (7 - (x & 7))) & 1;
  return n;
}

TEST(FreeTypeGlyphSource, DrawsEachKindInsideItsWidth) {
  auto glyphs = machine::CreateFreeTypeGlyphSource();
  // When no glyph source can be made, the failure message shows the font path that was tried.
  ASSERT_NE(glyphs, nullptr) << machine::DefaultGlyphFontPath();
  GlyphCell cell;
  const uint8_t bang[] = {'!'};
  ASSERT_TRUE(glyphs->Render(bang, 1, GlyphSource::Kind::kHalf, &cell));
  EXPECT_GT(Ink(cell), 8);
  EXPECT_EQ(Ink(cell, 8, 16), 0);  // half width stays in the left byte
  // "!" is one thin stroke with a dot under it: ink only near the middle.
  EXPECT_EQ(Ink(cell, 0, 2) + Ink(cell, 6, 8), 0);

  const uint8_t kanji[] = {0x88, 0x9F};  // JIS 0x3021
  ASSERT_TRUE(glyphs->Render(kanji, 2, GlyphSource::Kind::kFull, &cell));
  // Ink in both bytes shows a full-width glyph uses all 16 columns.
  EXPECT_GT(Ink(cell, 0, 8), 10);
  EXPECT_GT(Ink(cell, 8, 16), 10);

  const uint8_t te[] = {0x82, 0xC4};
  ASSERT_TRUE(glyphs->Render(te, 2, GlyphSource::Kind::kHiraganaHalf, &cell));
  EXPECT_GT(Ink(cell), 8);
  EXPECT_EQ(Ink(cell, 8, 16), 0);

  const uint8_t unmapped[] = {0x85, 0x40};  // no character in code page 932
  EXPECT_FALSE(glyphs->Render(unmapped, 2, GlyphSource::Kind::kFull, &cell));
  // A refused code must also leave the cell blank, even though the previous render left ink in it.
  EXPECT_EQ(Ink(cell), 0);
}

TEST(FreeTypeGlyphSource, MissingFontIsRefused) {
  EXPECT_EQ(machine::CreateFreeTypeGlyphSource("/nonexistent/font.ttf"), nullptr);
}

TEST(FreeTypeGlyphSource, DrawnRomReadsShiftedGlyphs) {
  auto glyphs = machine::CreateFreeTypeGlyphSource();
  ASSERT_NE(glyphs, nullptr);
  machine::DrawnKanjiRom rom;
  ASSERT_TRUE(rom.Init(glyphs.get()));
  machine::DeviceRegistry registry;
  machine::PortBus bus;
  bus.Init(machine::PortBus::kMainPorts, &registry);
  bus.Connect(&rom, machine::KanjiRom::kConnectors);
  // Writes the address low byte to port 0xE8 and the high byte to 0xE9. It then reads the word
  // back with its high byte from 0xE9 and its low byte from 0xE8.
  auto read = [&](uint16_t a) {
    bus.Out(0xE8, a & 0xFF);
    bus.Out(0xE9, a >> 8);
    return uint16_t(bus.In(0xE9) << 8 | bus.In(0xE8));
  };
  int ink = 0;
  // These sixteen addresses are the sixteen rows of one full-width character. A clear top bit in
  // every row means the leftmost column stays empty.
  for (uint16_t a = 0x4010; a < 0x4020; ++a) {  // JIS 0x4021
    uint16_t w = read(a);
    EXPECT_EQ(w & 0x8000, 0) << "the glyph lands one pixel right";
    ink += std::popcount(w);
  }
  EXPECT_GT(ink, 30);
  ink = 0;
  for (uint16_t a = 0x0718; a < 0x0720; ++a) ink += std::popcount(read(a));  // hiragana "te"
  EXPECT_GT(ink, 8);
}

}  // namespace
