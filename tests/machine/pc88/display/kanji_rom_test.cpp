// The kanji ROM devices through their ports: the drawn ROM's address map,
// hiragana rule, packing and one-time drawing; the pattern file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "display_test_util.h"
#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/kanji_rom.h"

namespace {

using machine::DrawnKanjiRom;
using machine::GlyphCell;
using machine::GlyphSource;
using machine::KanjiPatternRom;
using machine::KanjiRom;

// Records what it was asked to draw; draws a cell whose every row is `ink`.
class RecordingGlyphs : public GlyphSource {
 public:
  struct Call {
    std::vector<uint8_t> code;
    Kind kind;
  };
  bool Render(const uint8_t* code, int length, Kind kind, GlyphCell* cell) override {
    calls.push_back({std::vector<uint8_t>(code, code + length), kind});
    for (auto& row : cell->rows) row[0] = row[1] = ink;
    return succeed;
  }
  std::vector<Call> calls;
  uint8_t ink = 0xFF;
  bool succeed = true;
};

struct Rig {
  machine::DeviceRegistry registry;
  machine::PortBus bus;
  Rig(KanjiRom* rom) {
    bus.Init(machine::PortBus::kMainPorts, &registry);
    bus.Connect(rom, KanjiRom::kConnectors);
  }
  uint16_t Read(uint16_t address) {
    bus.Out(0xE8, address & 0xFF);
    bus.Out(0xE9, address >> 8);
    return uint16_t(bus.In(0xE9) << 8 | bus.In(0xE8));
  }
};

TEST(DrawnKanjiRom, AddressesDrawTheRightCodeOfTheRightKind) {
  using K = GlyphSource::Kind;
  struct Case {
    uint16_t address;
    std::vector<uint8_t> code;
    K kind;
  } cases[] = {
      {0x0000, {0x20}, K::kHalf},         // below 0x100: a space
      {0x0108, {0x21}, K::kHalf},         // '!'
      {0x0400, {0xA0}, K::kHalf},         // 0x80 ^ 0x20, outside the hiragana run
      {0x0530, {0xA6}, K::kHalf},         // katakana as it stands: no XOR, no hiragana
      {0x0718, {0x82, 0xC4}, K::kHiraganaHalf},  // 0xE3 ^ 0x20 = 0xC3: hiragana "te"
      {0x04D0, {0x82, 0xB1}, K::kHiraganaHalf},  // 0x9A ^ 0x20 = 0xBA: hiragana "ko"
      {0x07F8, {0xDF}, K::kHalf},         // 0xFF ^ 0x20 = 0xDF, past the hiragana run
      {0x1210, {0x81, 0x40}, K::kFull},   // JIS 0x2121, the full-width space
      {0x4010, {0x90, 0x9F}, K::kFull},   // JIS 0x4021, first character of row 0x40
      {0x4015, {0x90, 0x9F}, K::kFull},   // another row of the same character
  };
  for (const auto& c : cases) {
    RecordingGlyphs glyphs;
    DrawnKanjiRom rom;
    ASSERT_TRUE(rom.Init(&glyphs));
    Rig rig(&rom);
    rig.Read(c.address);
    ASSERT_EQ(glyphs.calls.size(), 1u) << std::hex << c.address;
    EXPECT_EQ(glyphs.calls[0].code, c.code) << std::hex << c.address;
    EXPECT_EQ(glyphs.calls[0].kind, c.kind) << std::hex << c.address;
  }
}

TEST(DrawnKanjiRom, PacksGlyphsOnePixelRightAndDrawsEachCharacterOnce) {
  RecordingGlyphs glyphs;
  glyphs.ink = 0x81;
  DrawnKanjiRom rom;
  ASSERT_TRUE(rom.Init(&glyphs));
  Rig rig(&rom);
  // Half-width: word i = rows 2i and 2i + 1 of the left byte, shifted right.
  for (uint16_t a = 0x0208; a < 0x0210; ++a) EXPECT_EQ(rig.Read(a), 0x4040) << std::hex << a;
  // Full-width: the 16-bit row shifted right loses its last column.
  for (uint16_t a = 0x4010; a < 0x4020; ++a) EXPECT_EQ(rig.Read(a), 0x40C0) << std::hex << a;
  EXPECT_EQ(glyphs.calls.size(), 2u);
}

TEST(DrawnKanjiRom, FontAreaGapAndUndrawableCharacters) {
  displaytest::PackedResources resources;
  std::vector<uint8_t> font = displaytest::TestFont();
  resources.Add("TROM", font);
  machine::ScopedResourceSource scope(resources);
  RecordingGlyphs glyphs;
  glyphs.succeed = false;
  DrawnKanjiRom rom;
  ASSERT_TRUE(rom.Init(&glyphs));
  Rig rig(&rom);
  for (int k : {0, 1, 0x155, 0x3FF})
    EXPECT_EQ(rig.Read(uint16_t(0x800 + k)), font[2 * k] << 8 | font[2 * k + 1]) << k;
  EXPECT_EQ(rig.Read(0x0C00), 0xFFFF);
  EXPECT_EQ(rig.Read(0x11FF), 0xFFFF);
  // A code the font cannot draw reads blank and is not asked for again.
  EXPECT_EQ(rig.Read(0x4010), 0x0000);
  EXPECT_EQ(rig.Read(0x4011), 0x0000);
  EXPECT_EQ(glyphs.calls.size(), 1u);
}

TEST(DrawnKanjiRom, WithoutFontOrGlyphSource) {
  DrawnKanjiRom rom;  // no TROM resource, no glyph source
  ASSERT_TRUE(rom.Init(nullptr));
  Rig rig(&rom);
  EXPECT_EQ(rig.Read(0x0800), 0xFFFF);
  EXPECT_EQ(rig.Read(0x4010), 0x0000);
}

TEST(DrawnKanjiRom, JisToShiftJis) {
  struct {
    uint16_t jis, sjis;
  } cases[] = {{0x2121, 0x8140}, {0x2422, 0x82A0}, {0x3021, 0x889F}, {0x4F53, 0x9872}, {0x5021, 0x989F}};
  for (auto c : cases) EXPECT_EQ(DrawnKanjiRom::JisToShiftJis(c.jis), c.sjis) << std::hex << c.jis;
}

TEST(KanjiRom, StateRecordKeepsTheAddress) {
  DrawnKanjiRom rom;
  ASSERT_TRUE(rom.Init(nullptr));
  Rig rig(&rom);
  rig.Read(0xBEEF);
  uint8_t record[KanjiRom::kStatusSize];
  ASSERT_EQ(rom.GetStatusSize(), 4u);
  ASSERT_TRUE(rom.SaveStatus(record));
  EXPECT_EQ(record[0], 0xEF);
  EXPECT_EQ(record[1], 0xBE);
  DrawnKanjiRom other;
  ASSERT_TRUE(other.Init(nullptr));
  ASSERT_TRUE(other.LoadStatus(record));
  EXPECT_EQ(other.GetAddress(), 0xBEEF);
}

TEST(KanjiPatternRom, ReadsWordsHighByteFirstAndKeepsAShortFileSafe) {
  std::string path = ::testing::TempDir() + "kanji_pattern_test.rom";
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 0x100; ++i) out.put(char(i));  // far shorter than 128 KB
  }
  KanjiPatternRom rom;
  ASSERT_TRUE(rom.LoadFile(path.c_str()));
  Rig rig(&rom);
  EXPECT_EQ(rig.Read(0x0000), 0x0001);
  EXPECT_EQ(rig.Read(0x0010), 0x2021);
  EXPECT_EQ(rig.Read(0x0080), 0xFFFF);
  EXPECT_EQ(rig.Read(0xFFFF), 0xFFFF);
  std::remove(path.c_str());

  KanjiPatternRom missing;
  EXPECT_FALSE(missing.LoadFile("*FTR1"));
}

}  // namespace
