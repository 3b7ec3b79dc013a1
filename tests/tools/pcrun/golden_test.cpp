// Golden pictures of the whole machine: the small programs of golden/ (and
// the project's ROM set) run as pcrun runs them. Each picture's palette
// indices hash to what golden/goldens.txt records, its colours are those of
// the committed PNG, and pixels worked out by hand from the programs, the
// character ROM and the logo hold.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner.h"

namespace {

using machine::PaletteEntry;

struct Golden {
  std::string name, program;
  int frames = 0;
  uint64_t hash = 0;
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

std::vector<Golden> Manifest() {
  std::vector<Golden> list;
  std::ifstream in(GOLDEN_DIR "/goldens.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Golden g;
    std::string hash;
    fields >> g.name >> g.program >> g.frames >> hash;
    g.hash = std::stoull(hash, nullptr, 16);
    list.push_back(g);
  }
  return list;
}

std::vector<uint8_t> Load(const std::string& path) {
  std::vector<uint8_t> data;
  EXPECT_TRUE(pcrun::ReadFile(path, data)) << path;
  return data;
}

const std::vector<uint8_t>& Trom() {
  static const std::vector<uint8_t> trom = Load(TROM_FILE);
  return trom;
}

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// Colour index bit 0 blue, bit 1 red, bit 2 green.
constexpr Rgb kDigital[8] = {{0, 0, 0},       {0, 0, 255},   {255, 0, 0},   {255, 0, 255},
                             {0, 255, 0},     {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
constexpr Rgb kBlack = {0, 0, 0};
constexpr uint8_t kLevels[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDB, 0xFF};

// The finished picture.
struct Shot {
  const pcrun::HeadlessScreen* screen;
  uint8_t Index(int x, int y) const { return screen->Pixels()[size_t(y) * 640 + size_t(x)]; }
  Rgb Colour(int x, int y) const {
    const PaletteEntry& e = screen->Palette()[Index(x, y)];
    return {e.red, e.green, e.blue};
  }
};

// ---- Text cells, worked out from the character ROM.

struct Cell {
  uint8_t ch;
  int colour = 7;
  bool reverse = false, hidden = false, underline = false, overline = false, semigraphic = false;
};

bool PatternBit(const Cell& c, int row, int x) {
  uint8_t ch = c.hidden ? 0 : c.ch;
  if (c.semigraphic) {
    int band = row / 2;
    uint8_t bits = uint8_t(((ch >> band) & 1 ? 0xF0 : 0) | ((ch >> (band + 4)) & 1 ? 0x0F : 0));
    return bits & (0x80 >> x);
  }
  return Trom()[ch * 8 + row] & (0x80 >> x);
}

// Text bits of pixel (x, l) of a cell in rows of `lines` lines (8 pattern
// rows on the first 16 lines); `wide` cells are 16 pixels.
uint8_t TextBits(const Cell& c, int x, int l, int lines, bool wide, bool colour_layout) {
  bool on = l < 16 && PatternBit(c, l / 2, wide ? x / 2 : x);
  if ((l == 0 && c.overline) || (l == lines - 1 && c.underline && lines > 14)) on = true;
  uint8_t bits = uint8_t(c.colour | (on ? 0x08 : 0));
  if (c.reverse) bits ^= colour_layout ? 0x08 : 0x10;
  return bits;
}

// A cell of colour-mode text over empty graphics (graphics bits 0x40) with
// graphics not shown: pattern pixels in the digital colour, the rest black.
void ExpectColourCell(const Shot& s, int col, int row, const Cell& c, int lines = 16, bool wide = false) {
  const int width = wide ? 16 : 8;
  for (int l = 0; l < lines; ++l)
    for (int x = 0; x < width; ++x) {
      const int px = col * 8 + x, py = row * lines + l;
      const uint8_t bits = TextBits(c, x, l, lines, wide, true);
      ASSERT_EQ(s.Index(px, py), 0x40 | bits) << "cell " << col << "," << row << " pixel " << x << "," << l;
      ASSERT_EQ(s.Colour(px, py), (bits & 0x08) ? kDigital[bits & 7] : kBlack) << px << "," << py;
    }
}

// ---- Checks by picture.

void NoDisk(const Shot& s) {
  const char* message = "No disk in drive 1";
  for (int i = 0; i < 18; ++i) ExpectColourCell(s, 30 + i, 11, {uint8_t(message[i])});
  ExpectColourCell(s, 26, 13, {'I'});
  ExpectColourCell(s, 0, 0, {' '});
  ExpectColourCell(s, 79, 24, {' '});
}

// The logo: bottom-up 8-bit BMP rows centred in the frame; index + 16 on the
// background 79, colours faded from white (fade 255) to the picture (128).
void Logo(const Shot& s, int frames) {
  static const std::vector<uint8_t> bmp = Load(LOGO_FILE);
  ASSERT_GE(bmp.size(), 1078u);
  const uint32_t offset = machine::ReadLE32(&bmp[10]);
  const int w = int(machine::ReadLE32(&bmp[18])), h = int(machine::ReadLE32(&bmp[22]));
  ASSERT_EQ(w % 4, 0);
  const int x0 = (640 - w) / 2, y0 = (400 - h) / 2;
  const int fade = 256 - frames;
  auto faded = [&](int logo_index) {
    const uint8_t* c = &bmp[54 + 4 * logo_index];  // blue, green, red
    auto f = [&](int v) { return uint8_t(fade >= 128 ? 255 - (255 - v) * (512 - 2 * fade) / 256 : v * fade / 127); };
    return Rgb{f(c[2]), f(c[1]), f(c[0])};
  };
  for (auto [x, y] : {std::pair{0, 0}, {639, 399}, {x0 - 1, y0}, {x0 + w, y0 + h - 1}}) {
    EXPECT_EQ(s.Index(x, y), 79) << x << "," << y;
    EXPECT_EQ(s.Colour(x, y), faded(79 - 16)) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{x0, y0}, {x0 + w - 1, y0 + h - 1}, {320, 200}, {x0 + 75, y0 + 48}}) {
    const int stored = h - 1 - (y - y0);
    const uint8_t index = bmp[offset + size_t(stored) * size_t(w) + size_t(x - x0)];
    EXPECT_EQ(s.Index(x, y), index + 16) << x << "," << y;
    EXPECT_EQ(s.Colour(x, y), faded(index)) << x << "," << y;
  }
}

void Text80(const Shot& s, bool blink_shown) {
  ExpectColourCell(s, 0, 2, {'B', 0});        // black text: nothing to see
  ExpectColourCell(s, 10, 2, {'B', 1});
  ExpectColourCell(s, 32, 2, {'G', 3});
  ExpectColourCell(s, 71, 2, {'H', 7});
  ExpectColourCell(s, 10, 4, {'R', 7, true});
  ExpectColourCell(s, 19, 4, {' ', 7, true});
  ExpectColourCell(s, 40, 4, {'R', 2, true});
  ExpectColourCell(s, 10, 6, {'B', 7, false, !blink_shown});
  ExpectColourCell(s, 10, 8, {'U', 7, false, false, true});
  ExpectColourCell(s, 29, 8, {' ', 7, false, false, true});
  ExpectColourCell(s, 10, 10, {'U', 7, false, false, false, true});
  ExpectColourCell(s, 10, 12, {'S', 7, false, true});
  ExpectColourCell(s, 30, 12, {'S', 7});
  ExpectColourCell(s, 10, 14, {0x01, 7, false, false, false, false, true});
  ExpectColourCell(s, 21, 14, {0x55, 7, false, false, false, false, true});
  ExpectColourCell(s, 26, 14, {0x33, 2, false, false, false, false, true});
  ExpectColourCell(s, 10, 16, {'R', 7, true, false, true});            // the line reversed too
  ExpectColourCell(s, 22, 16, {'R', 7, true, !blink_shown});
  ExpectColourCell(s, 34, 16, {'O', 7, false, false, true, true});
  ExpectColourCell(s, 47, 16, {'R', 4, true});
  // The blinking reverse cursor shows with the blinking text.
  ExpectColourCell(s, 13, 18, {' ', 7, blink_shown});
  ExpectColourCell(s, 8, 22, {0xA0, 7});
  ExpectColourCell(s, 40, 23, {0x01, 7});
}

void Text40(const Shot& s) {
  auto cell = [&](int col, int row, const Cell& c) { ExpectColourCell(s, col, row, c, 20, true); };
  cell(0, 0, {'4'});
  cell(18, 2, {'B', 1});
  cell(54, 2, {'M', 3});
  cell(36, 3, {'Y', 6});
  cell(18, 5, {'R', 7, true});
  cell(18, 7, {'B', 7});  // blink shown in this frame
  cell(18, 9, {'U', 7, false, false, true});
  cell(36, 9, {'U', 7, false, false, false, true});
  cell(18, 11, {'S', 7, false, true});
  cell(18, 13, {0xFF, 5, false, false, false, false, true});
  cell(26, 13, {0x88, 7, false, false, false, false, true});
  cell(24, 16, {' ', 7, true});  // the steady reverse cursor
}

// Colour bars k = 0-7 at x 80k-80k+79 on lines 0-299 (GVRAM 0-149).
void Bars(const Shot& s, const std::function<Rgb(int)>& bar) {
  for (int k = 0; k < 8; ++k)
    for (auto [x, y] : {std::pair{80 * k, 160}, {80 * k + 79, 299}, {80 * k + 40, 161}}) {
      EXPECT_EQ(s.Index(x, y), 0x47 + 16 * k) << x << "," << y;  // text row blank, white
      EXPECT_EQ(s.Colour(x, y), bar(k)) << x << "," << y;
    }
}

void ColourGraphics(const Shot& s) {
  Bars(s, [](int k) { return kDigital[k]; });
  // Below the bars: plane 0 checkered on lines 320-327, plane 2 dotted on
  // line 360 and full on 398-399; the fill covers the odd lines.
  EXPECT_EQ(s.Index(0, 320), 0x57);
  EXPECT_EQ(s.Colour(0, 320), kDigital[1]);
  EXPECT_EQ(s.Index(1, 321), 0x47);
  EXPECT_EQ(s.Index(1, 322), 0x57);
  EXPECT_EQ(s.Index(8, 360), 0x87);
  EXPECT_EQ(s.Colour(8, 360), kDigital[4]);
  EXPECT_EQ(s.Index(9, 360), 0x47);
  EXPECT_EQ(s.Colour(9, 360), kBlack);
  EXPECT_EQ(s.Index(300, 399), 0x87);
  // Text over the bars: colour 7 over bar 0, colour 0 over bar 7 (black
  // letters on white), reverse text letting the bar through its letters.
  for (int l = 0; l < 16; ++l)
    for (int x = 0; x < 8; ++x) {
      const bool seven = PatternBit({'7'}, l / 2, x), zero = PatternBit({'0'}, l / 2, x);
      EXPECT_EQ(s.Colour(x, 80 + l), seven ? kDigital[7] : kBlack);
      EXPECT_EQ(s.Index(560 + x, 80 + l), 0xB0 | (zero ? 0x08 : 0));
      EXPECT_EQ(s.Colour(560 + x, 80 + l), zero ? kBlack : kDigital[7]);
      const bool o = PatternBit({'O'}, l / 2, x);  // column 13, over bar 1
      EXPECT_EQ(s.Colour(104 + x, 128 + l), o ? kDigital[1] : kDigital[7]);
    }
}

// Monochrome: group bits text pattern, reverse, graphics dot, skipped line;
// white (digital 7) where the pixel is lit, the background elsewhere.
void Mono200(const Shot& s) {
  const Rgb blue = kDigital[1], white = kDigital[7];
  // Plane 0: the top line and the left edge, on the even lines only.
  EXPECT_EQ(s.Index(300, 0), 0x67);
  EXPECT_EQ(s.Colour(300, 0), white);
  EXPECT_EQ(s.Index(300, 1), 0xA7);
  EXPECT_EQ(s.Colour(300, 1), blue);
  EXPECT_EQ(s.Colour(0, 100), white);
  EXPECT_EQ(s.Colour(1, 100), blue);
  EXPECT_EQ(s.Colour(639, 398), white);
  // Plane 2's block is hidden; plane 1's shows.
  EXPECT_EQ(s.Index(200, 240), 0x47);
  EXPECT_EQ(s.Colour(200, 240), blue);
  EXPECT_EQ(s.Index(400, 240), 0x67);
  EXPECT_EQ(s.Colour(400, 240), white);
  EXPECT_EQ(s.Colour(400, 241), blue);
  // Text: plain, reverse, secret, a semigraphic block.
  for (int l = 2; l < 16; l += 2)
    for (int x = 0; x < 8; ++x) {
      const bool m = PatternBit({'M'}, l / 2, x), r = PatternBit({'R'}, l / 2, x);
      EXPECT_EQ(s.Index(16 + x, 16 + l), 0x47 | (m ? 0x08 : 0));
      EXPECT_EQ(s.Colour(16 + x, 16 + l), m ? white : blue);
      EXPECT_EQ(s.Index(96 + x, 48 + l), 0x57 | (r ? 0x08 : 0));
      EXPECT_EQ(s.Colour(96 + x, 48 + l), r ? blue : white);
      EXPECT_EQ(s.Colour(344 + x, 48 + l), blue);  // "SECRET"
      EXPECT_EQ(s.Colour(96 + x, 80 + l), white);  // semigraphic 0xFF
    }
}

void Mono400(const Shot& s) {
  const Rgb red = kDigital[2], white = kDigital[7];
  // Plane 0 on lines 0-199: the frame and the block at x 80-239, y 40-99.
  EXPECT_EQ(s.Colour(0, 100), white);
  EXPECT_EQ(s.Colour(639, 101), white);
  EXPECT_EQ(s.Colour(300, 199), white);
  EXPECT_TRUE(s.Index(100, 99) & 0x20);
  EXPECT_EQ(s.Colour(100, 99), white);
  EXPECT_EQ(s.Index(300, 60), 0x47);
  EXPECT_EQ(s.Colour(300, 60), red);
  // Plane 1 on lines 200-399: stripes 0xCC on the right half, the last line.
  EXPECT_EQ(s.Index(320, 300), 0x67);
  EXPECT_EQ(s.Colour(320, 300), white);
  EXPECT_EQ(s.Colour(321, 301), white);
  EXPECT_EQ(s.Colour(322, 300), red);
  EXPECT_EQ(s.Colour(0, 300), red);
  EXPECT_EQ(s.Colour(5, 399), white);
  EXPECT_EQ(s.Colour(5, 398), red);
}

void DigitalPalette(const Shot& s) {
  Bars(s, [](int k) { return kDigital[7 - k]; });
}

void AnaloguePalette(const Shot& s) {
  Bars(s, [](int k) { return Rgb{kLevels[k], kLevels[k / 2], kLevels[7 - k]}; });
}

const std::map<std::string, std::function<void(const Shot&)>>& Checks() {
  static const std::map<std::string, std::function<void(const Shot&)>> checks = {
      {"nodisk", NoDisk},
      {"logo_white", [](const Shot& s) { Logo(s, 1); }},
      {"logo_rising", [](const Shot& s) { Logo(s, 64); }},
      {"logo_full", [](const Shot& s) { Logo(s, 128); }},
      {"logo_fading", [](const Shot& s) { Logo(s, 200); }},
      {"text80_blink_off", [](const Shot& s) { Text80(s, false); }},
      {"text80_blink_on", [](const Shot& s) { Text80(s, true); }},
      {"text40", Text40},
      {"gcolour", ColourGraphics},
      {"gmono200", Mono200},
      {"gmono400", Mono400},
      {"pdigital", DigitalPalette},
      {"panalog", AnaloguePalette},
  };
  return checks;
}

// The committed PNG, decoded to RGB.
std::vector<uint8_t> ReadPng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (image.width != 640 || image.height != 400 || !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
    return {};
  return rgb;
}

class GoldenPicture : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenPicture, MatchesAndShowsWhatTheProgramDrew) {
  const Golden& g = GetParam();
  pcrun::Inputs in;
  in.boot = Load(g.program == "boot" ? std::string(PROJECT_BOOT) : PROGRAM_DIR "/" + g.program + ".bin");
  pcrun::Session session;
  std::string error;
  ASSERT_TRUE(session.Start(in, error)) << error;
  session.RunFrames(g.frames);
  const pcrun::HeadlessScreen& screen = session.Screen();

  EXPECT_EQ(pcrun::ScreenHash(screen), g.hash) << std::hex << pcrun::ScreenHash(screen);
  const std::vector<uint8_t> golden = ReadPng(GOLDEN_DIR "/" + g.name + ".png");
  ASSERT_EQ(golden.size(), size_t(640 * 400 * 3)) << g.name << ".png";
  int differ = 0;
  for (size_t i = 0; i < screen.Pixels().size(); ++i) {
    const PaletteEntry& e = screen.Palette()[screen.Pixels()[i]];
    if (golden[3 * i] != e.red || golden[3 * i + 1] != e.green || golden[3 * i + 2] != e.blue) ++differ;
  }
  EXPECT_EQ(differ, 0) << "pixels whose colour differs from " << g.name << ".png";

  auto check = Checks().find(g.name);
  ASSERT_NE(check, Checks().end()) << "no hand-worked pixels for " << g.name;
  check->second(Shot{&screen});
}

INSTANTIATE_TEST_SUITE_P(Pictures, GoldenPicture, ::testing::ValuesIn(Manifest()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
