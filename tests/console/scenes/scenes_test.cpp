// Whole-frame scenes: each scene cartridge runs headless through System; its
// last frame must show the pixels worked out by hand from the scene's data
// (the spots below), equal its golden hash (golden/hashes.txt, a regression
// guard over pictures first checked by eye: golden/<scene>.png), and leave
// the frame buffer outside the picture untouched. Native builds also write
// the frame as PNG into the build's frames/ folder.
//
// After a deliberate change of a picture: run with SCENES_UPDATE_GOLDEN=1,
// which rewrites the golden hash and PNG of every scene that runs, look at
// the PNGs, and commit them with the hashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/core/registers.h"
#include "console/system/system.h"
#ifdef SCENES_WRITE_PNG
#include "runner.h"
#endif

using namespace console;

namespace {

constexpr int kBufferWidth = 520, kBufferHeight = 488;
constexpr uint16_t kCanary = 0xFFFF;  // no Pixel15 has bit 15 set

constexpr Pixel15 Rgb(int r, int g, int b) { return Pixel15(r | g << 5 | b << 10); }

// A host that owns a frame buffer the size the core asks for, filled with a
// canary, and keeps the size each frame reports.
class FrameHost : public Host {
 public:
  FrameHost() : pixels_(size_t(kBufferWidth) * kBufferHeight, kCanary) {}
  void LockVideo(VideoRequest& r) override {
    r.pixels = pixels_.data();
    r.pitch = kBufferWidth * 2;
  }
  void UnlockVideo(VideoRequest& r) override {
    width = r.width;
    height = r.height;
  }
  void LockAudio(AudioRequest&) override {}
  void UnlockAudio(AudioRequest&) override {}
  void ReadPads(PadRequest& r) override { r.values = pads_; }

  Pixel15 At(int x, int y) const { return pixels_[size_t(y) * kBufferWidth + size_t(x)]; }
  const uint16_t* Pixels() const { return pixels_.data(); }
  int width = 0, height = 0;

 private:
  std::vector<uint16_t> pixels_;
  int pads_[48] = {};
};

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// FNV-1a over the reported picture, row by row, low byte first.
uint64_t FrameHash(const FrameHost& host) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int y = 0; y < host.height; ++y)
    for (int x = 0; x < host.width; ++x) {
      const uint16_t p = host.At(x, y);
      h = (h ^ (p & 0xFF)) * 0x100000001B3ull;
      h = (h ^ (p >> 8)) * 0x100000001B3ull;
    }
  return h;
}

// golden/hashes.txt: "<scene> <width>x<height> <hash>" per line.
std::map<std::string, std::string> ReadGolden() {
  std::map<std::string, std::string> golden;
  std::ifstream in(std::string(GOLDEN_DIR) + "/hashes.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, size, hash;
    if (fields >> name >> size >> hash) golden[name] = size + " " + hash;
  }
  return golden;
}

void WriteGolden(const std::map<std::string, std::string>& golden) {
  std::ofstream out(std::string(GOLDEN_DIR) + "/hashes.txt", std::ios::trunc);
  for (const auto& [name, value] : golden) out << name << ' ' << value << '\n';
}

struct Spot {
  int x, y;
  Pixel15 colour;
  int field = -1;  // interlaced scenes: the field the pixel belongs to
};

struct Scene {
  const char* name;
  int width, height;
  bool interlaced;  // consecutive frames show the two fields
  std::vector<Spot> spots;
};

std::ostream& operator<<(std::ostream& os, const Scene& s) { return os << s.name; }

// Scene data and how each spot follows from it are described in the scenes'
// sources; the comments here give the short reckoning.
const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> scenes = {
      // Frame row r is line r + 1 and shows BG row VOFS + r + 2; column x shows BG column HOFS + x.
      {"mode0", 256, 224, false,
       {
           {0, 0, Rgb(10, 10, 6)},     // BG4 map (0,0): tile 1, colour 96 + 1
           {8, 0, Rgb(14, 14, 6)},     // BG4 map (1,0): tile 2
           {4, 60, Rgb(2, 2, 29)},     // BG3 X 1, Y 62: stripe pixel (1,6) = 3, colour 64 + 3
           {244, 60, Rgb(14, 14, 8)},  // BG4 high (column 30) over BG3: tile 2, palette 1
           {151, 129, Rgb(22, 11, 2)}, // BG1 high dot (column 19, palette 3) over BG2 high
           {148, 126, Rgb(2, 22, 2)},  // through BG1's clear corner: BG2 frame inside, colour 32 + 2
           {79, 129, Rgb(2, 29, 2)},   // BG2 high border over BG1 low (column 10)
           {79, 81, Rgb(22, 8, 2)},    // BG1 low dot (palette 2) over BG2 low
       }},
      {"mode1", 256, 224, false,
       {
           {120, 20, Rgb(20, 10, 11)},  // BG1 (17,2) high: tile 4, palette 3, pixel (0,6) = 10
           {20, 20, Rgb(24, 0, 7)},     // BG1 (4,2) low, flipped: tile 3 pixel (3,6) = 12, palette 2
           {20, 90, Rgb(12, 17, 20)},   // BG2 high (1,6) over BG1 low: v-flipped, quarter 33 pixel (4,7) = 4
           {40, 114, Rgb(24, 24, 8)},   // BG2 (3,7) both flips: quarter 17, diagonal pixel (7,7) = 8
           {40, 121, Rgb(10, 10, 10)},  // BG2's clear diagonal: BG3 low checkerboard, colour 6
           {32, 168, Rgb(31, 12, 0)},   // BG3 high box edge over everything: colour 3
           {35, 168, Rgb(31, 31, 31)},  // its inside: colour 1
           {43, 168, Rgb(31, 31, 0)},   // the cross tile's bar: colour 2
           {44, 168, Rgb(6, 17, 10)},   // the cross's clear pixel: BG2 (3,10) both flips, quarter 17 value 2
       }},
      // Offset per tile: a tile starting at column b >= 8 reads BG3 map column (b - 8) / 8,
      // row 0 horizontal (X := b + offset), row 1 vertical (Y := line + offset).
      {"mode2", 256, 224, false,
       {
           {2, 0, Rgb(12, 0, 16)},      // first tile, no offsets: BG1 (0,0) band pixel (2,2) = 2
           {9, 10, Rgb(12, 8, 16)},     // b 8: vertical offset 0 applies, Y = 11: row 1, band 2
           {40, 5, Rgb(2, 2, 2)},       // b 40: X := 48 (map column 6), left column colour 9
           {41, 0, Rgb(16, 8, 12)},     // ... Y := 1 + 12: row 1 (palette 1), band 3
           {58, 0, Rgb(12, 16, 16)},    // b 56: X := 68, column 8 drawn where column 7 had a gap; Y = 19
           {50, 0, Rgb(20, 28, 28)},    // b 48: X := 58, column 7 is empty: BG2 column 6, palette 5
           {120, 0, Rgb(20, 28, 28)},   // b 120: no offsets; BG1 column 15 empty, BG2 column 15 palette 5
           {152, 0, Rgb(28, 28, 20)},   // b 152: BG2 X := 224 (column 28, palette 4); BG1 column 19 empty
           {156, 0, Rgb(20, 20, 12)},   // ... its checkerboard colour 2
       }},
      // Colour cube: index i is ((i & 7) 4 + 3, ((i >> 3) & 7) 4 + 3, (i >> 6) 8 + 7).
      // Tile t pixel (x, y): index ((t & 3) 8 + x) | ((t >> 2) 2 + (y >> 2)) << 5.
      {"mode3", 256, 240, false,
       {
           {0, 0, Rgb(11, 3, 7)},       // BG1 tile 0 pixel (0,2) is index 0: BG2 edge, colour 2
           {5, 10, Rgb(23, 19, 15)},    // BG1 (0,1) tile 4 pixel (5,4): index 101
           {33, 10, Rgb(27, 19, 15)},   // BG1 (4,1) h-flipped: pixel (6,4), index 102
           {5, 32, Rgb(23, 19, 7)},     // BG1 (0,4) v-flipped: tile 0 pixel (5,5), index 37
           {200, 50, Rgb(11, 3, 7)},    // BG2 high (column 25) over BG1 low: edge colour 2
           {203, 50, Rgb(7, 3, 7)},     // ... inside colour 1
           {203, 170, Rgb(15, 7, 15)},  // BG1 high (25,21) v-flipped over BG2 high: tile 5 pixel (3,3), index 75
           {5, 239, Rgb(23, 19, 23)},   // last overscan row, line 240: BG1 (0,30) tile 8 pixel (5,6), index 165
       }},
      // Big tile n, pixel (c, r): index (8n + c) | (r >> 1) << 5, clear where c or r is 0.
      // A 16-pixel tile at b >= 16 reads offset column b / 8 - 1.
      {"mode4", 256, 224, false,
       {
           {5, 10, Rgb(23, 3, 31)},     // b 0, no offsets: big tile 0, pixel (5,12), index 197
           {21, 10, Rgb(23, 3, 31)},    // b 16, column 1 horizontal: X := 32, big tile 0 instead of 2
           {37, 10, Rgb(23, 19, 15)},   // b 32, column 3 vertical: Y := 11 + 12, pixel (5,7), index 101
           {37, 3, Rgb(23, 3, 7)},      // ... Y := 16 is the clear row 0: BG2 stripe 1, colour 5
           {5, 14, Rgb(27, 3, 7)},      // b 0: Y = 16, clear row: BG2 stripe 2, colour 6
           {6, 150, Rgb(31, 3, 7)},     // BG2 high from map row 14: stripe 3, colour 7
           {2, 150, Rgb(23, 3, 7)},     // ... stripe 1
           {0, 150, Rgb(3, 3, 7)},      // BG2 stripe clear, BG1 grid clear: the backdrop, colour 0
       }},
      // Output column x shows BG column 2 HOFS + x; a map entry covers 16 columns (tile n, then n + 1).
      {"mode5", 512, 224, false,
       {
           {0, 0, Rgb(31, 0, 0)},       // BG1 X 6: pair (2,3), tile 2 pixel 6 = 1, colour 17
           {1, 0, Rgb(0, 31, 0)},       // X 7: pixel 7 = 2
           {2, 0, Rgb(0, 0, 31)},       // X 8: tile 3 pixel 0 = 3
           {14, 0, Rgb(31, 0, 31)},     // X 20: pair (4,5) diagonal at column 4, row 2: colour 6
           {10, 0, Rgb(28, 28, 28)},    // X 16 clear: BG2 X 10, tile 2 pixel (2,2) = 1
           {11, 0, Rgb(8, 8, 8)},       // BG2 pixel (3,2) = 2
           {205, 60, Rgb(12, 19, 16)},  // sprite doubled from column 200: pixel (2,1) = 4
           {231, 74, Rgb(21, 10, 16)},  // its last column and row: pixel (15,15) = 7
           {504, 5, Rgb(31, 0, 31)},    // X 510: pair (4,5) tile 5, diagonal at row 7
           {510, 5, Rgb(31, 0, 0)},     // X 516 wraps to map column 0: tile 2 pixel 4 = 1
           {511, 5, Rgb(0, 0, 0)},      // doubled window lists end at 2 x 255: the last column keeps the backdrop
       }},
      // Interlace: line L = r + 1 shows BG row 1 + 2L + field; OBJ line 2L + field.
      {"mode6", 512, 224, true,
       {
           {0, 0, Rgb(19, 12, 8), 0},   // BG row 3: tile row 3, colour 4, palette 0
           {0, 0, Rgb(16, 15, 8), 1},   // BG row 4: colour 5
           {0, 3, Rgb(8, 25, 6), 0},    // BG row 9: map row 1 (palette 1), tile row 1, colour 2
           {0, 3, Rgb(8, 22, 9), 1},    // BG row 10: colour 3
           {15, 3, Rgb(31, 31, 31)},    // the pair's last column, colour 9
           {16, 3, Rgb(8, 25, 6), 0},   // the next pair's first column
           {81, 19, Rgb(28, 28, 31)},   // sprite row 0 (field 0) or 1 (field 1), column 0: outer ring 4
           {112, 27, Rgb(7, 7, 31)},    // sprite row 16 or 17, column 16: the middle, colour 1
           {143, 27, Rgb(28, 28, 31)},  // its last output column (sprite column 31): ring 4
           {144, 27, Rgb(8, 25, 6), 0}, // past the sprite: BG row 57, map row 7 (palette 1), tile row 1
           {144, 27, Rgb(8, 22, 9), 1}, // ... BG row 58, tile row 2
       }},
      // Mode 7 at row r, column x (line L = r + 1): U = A t + B y + 256 cx + A x,
      // V = C t + D y + 256 cy + C x with t = HOFS - cx, y = L + (VOFS + 1 - cy);
      // tile cell (U >> 11, V >> 11), pixel ((U >> 8) & 7, (V >> 8) & 7).
      // Here A = D = 277, B = 160, C = -160, t = -112, y = L - 103.
      {"mode7", 256, 224, false,
       {
           {0, 0, Rgb(27, 2, 2)},       // U -14576, V 18338: cell (120,8) tile 1, pixel (7,7): 31
           {128, 111, Rgb(27, 27, 2)},  // U 38640, V 28605: cell (18,13) tile 4, pixel (6,7): 79
           {200, 50, Rgb(31, 31, 31)},  // U 48824, V 188: cell (23,0), pixel row 0: colour 1
           {17, 200, Rgb(2, 2, 23)},    // U 22133, V 71018: cell (10,34) tile 3, pixel (6,5): 59
           {255, 223, Rgb(15, 15, 2)},  // U 91739, V 39309: cell (44,19) tile 4, pixel (6,1): 67
           {90, 30, Rgb(2, 26, 2)},     // U 15154, V 12248: cell (7,5) tile 2, pixel (3,7): 46
       }},
      // Line L: d = 8192 / (L + 16), A = 4d, D = 256d / (L + 101), t = -128, y = L + 101;
      // outside U, V in 0..0x3FFFF the backdrop (12, 20, 31) shows. Direct colour
      // BBGGGRRR: $FF (28, 28, 24), $07 red, $38 green, $C0 blue, $3F yellow.
      {"mode7_floor", 256, 224, false,
       {
           {0, 0, Rgb(12, 20, 31)},     // L 1: A 1924, U -213504: off the playfield
           {110, 0, Rgb(12, 20, 31)},   // U -1864
           {111, 0, Rgb(28, 28, 24)},   // U 60: cell (0,60), pixel column 0: $FF
           {247, 0, Rgb(28, 28, 24)},   // U 261724, the last column inside
           {248, 0, Rgb(12, 20, 31)},   // U 263648: past the right edge
           {130, 100, Rgb(0, 0, 24)},   // U 33328, V 17776: cell (16,8) tile 3, pixel (2,5): $C0
           {140, 120, Rgb(0, 28, 0)},   // U 35600, V 15096: cell (17,7) tile 2: $38
           {20, 200, Rgb(28, 28, 0)},   // U 16784, V 9362: cell (8,4) tile 4: $3F
           {180, 30, Rgb(0, 28, 0)},    // U 68960, V 44484: cell (33,21) tile 2
           {60, 40, Rgb(12, 20, 31)},   // U -6128: off the playfield
       }},
      // Sprites: OBJ line L = r + 1 shows sprite row L - y. Sheet tile (tx,ty) pixel (x,y): clear
      // for x, y < 2, 15 on x = y, else 1 + ((tx + 4ty) & 7) + 6 (x > y); palette p colour k:
      // level 8 + k in p's channels (0 red, 1 green, 2 blue, 3 yellow, 4 magenta, 5 cyan,
      // 6 grey, 7 red + half green), 15 white.
      {"sprites", 256, 224, false,
       {
           {19, 20, Rgb(9, 0, 0)},        // sprite 0 (8 x 8) pixel (3,5): 1
           {20, 19, Rgb(31, 31, 31)},     // its diagonal (4,4)
           {16, 15, Rgb(2, 4, 8)},        // its clear corner: the backdrop
           {56, 18, Rgb(0, 16, 0)},       // sprite 2 h-flipped: column 0 shows tile 1 pixel (7,3): 8
           {106, 16, Rgb(0, 14, 0)},      // sprite 4 both flips, (2,1) shows tile 17 pixel (5,6): 6
           {171, 29, Rgb(20, 20, 0)},     // sprite 7 (priority 0) over sprite 8 (3): tile 17 (3,2): 12
           {0, 44, Rgb(0, 10, 10)},       // sprite 9 at x -8: its column 8, tile 1 pixel (0,5): 2
           {255, 44, Rgb(0, 15, 15)},     // sprite 10 at x 248: column 7, pixel (7,5): 7
           {205, 0, Rgb(19, 19, 19)},     // sprite 11 at y -8: row 9, tile 16 pixel (5,1): 11
           {9, 76, Rgb(15, 0, 0)},        // sprites 12 and 13 share column 9: sprite 12's pixel (7,5)
           {240, 76, Rgb(0, 16, 0)},      // the 34th sprite on the line: tile 1 pixel (7,5), palette 1
           {14, 129, Rgb(0, 21, 21)},     // 32 x 32 priority 0 in a gap of BG1: tile 18 pixel (6,2)
           {10, 129, Rgb(14, 14, 14)},    // ... BG1 low covers it: grille colour 2
           {91, 129, Rgb(0, 21, 21)},     // priority 2 over BG1 low
           {171, 129, Rgb(14, 14, 14)},   // priority 2 under BG1 high
           {174, 129, Rgb(0, 21, 21)},    // ... seen in a gap
           {131, 129, Rgb(0, 21, 21)},    // priority 3 over BG1 high
           {250, 199, Rgb(18, 9, 0)},     // 64 x 64: (60,42), tile (7,5) pixel (4,2): 10
           {0, 169, Rgb(10, 0, 10)},      // 64 x 64 at x -40: (40,10), tile (5,1) pixel (0,2): 2
       }},
      // Windows 1 [64,160] and 2 [112,208] on BG1: band k is frame rows 32k - 1 .. 32k + 30.
      // BG1 row colour 1 + ((py >> 1) & 3) (py = (r + 2) & 7); BG2 behind it.
      {"windows", 256, 224, false,
       {
           {64, 10, Rgb(31, 20, 8)},    // window 1: its edge column stays visible
           {65, 10, Rgb(4, 6, 20)},     // ... inside is hidden: BG2 colour 2
           {159, 10, Rgb(8, 12, 31)},   // ... BG2 colour 1
           {160, 10, Rgb(31, 20, 8)},
           {63, 40, Rgb(4, 6, 20)},     // inverted: hidden outside
           {64, 40, Rgb(31, 14, 8)},    // ... visible from edge to edge
           {160, 40, Rgb(31, 14, 8)},
           {161, 40, Rgb(8, 12, 31)},
           {112, 70, Rgb(31, 8, 8)},    // window 2
           {113, 70, Rgb(8, 12, 31)},
           {64, 80, Rgb(31, 16, 0)},    // sprite row under window 1: sprite 4's column 0
           {65, 80, Rgb(31, 14, 8)},    // ... hidden: BG1 (window 2 leaves it)
           {113, 80, Rgb(8, 12, 31)},   // ... hidden, and BG1 too
           {161, 80, Rgb(31, 31, 0)},   // ... visible again: sprite 10's column 1
           {64, 100, Rgb(31, 26, 8)},   // OR: [64,208] hides 65-207
           {65, 100, Rgb(4, 6, 20)},
           {207, 100, Rgb(8, 12, 31)},
           {208, 100, Rgb(31, 26, 8)},
           {112, 130, Rgb(31, 20, 8)},  // AND: [112,160] hides 113-159
           {113, 130, Rgb(4, 6, 20)},
           {159, 130, Rgb(8, 12, 31)},
           {160, 130, Rgb(31, 20, 8)},
           {65, 170, Rgb(4, 6, 20)},    // XOR: [64,112] and [160,208] hidden
           {111, 170, Rgb(8, 12, 31)},
           {112, 170, Rgb(31, 20, 8)},
           {161, 170, Rgb(4, 6, 20)},
           {208, 170, Rgb(31, 20, 8)},
           {63, 200, Rgb(4, 6, 20)},    // XNOR: only [64,112] and [160,208] visible
           {64, 200, Rgb(31, 14, 8)},
           {113, 200, Rgb(8, 12, 31)},
           {208, 200, Rgb(31, 14, 8)},
           {209, 200, Rgb(8, 12, 31)},
       }},
      // Band k is frame rows 28k - 1 .. 28k + 26. Main: BG1 bar 1 + (x >> 5) below column 224,
      // backdrop (16,16,16) beyond. Sub: BG2 colour 8 (10,20,6) / 9 (4,2,30) by 16 x 16 squares
      // below column 192, the fixed colour (6,3,12) beyond (half never applies to it).
      {"colour_maths", 256, 224, false,
       {
           {10, 10, Rgb(31, 20, 6)},    // add: (31,0,0) + colour 8
           {40, 10, Rgb(10, 31, 6)},    // (0,31,0) + colour 8
           {20, 10, Rgb(31, 2, 30)},    // (31,0,0) + colour 9
           {200, 10, Rgb(26, 23, 31)},  // (20,20,20) + fixed, blue saturates
           {230, 10, Rgb(22, 19, 28)},  // backdrop + fixed
           {10, 38, Rgb(20, 10, 3)},    // add half: (15 + 5, 0 + 10, 0 + 3)
           {230, 38, Rgb(22, 19, 28)},  // ... not halved over the fixed-colour fill
           {10, 66, Rgb(21, 0, 0)},     // subtract colour 8, clamped at 0
           {100, 66, Rgb(21, 11, 0)},   // (31,31,0) - colour 8
           {116, 66, Rgb(27, 29, 0)},   // (31,31,0) - colour 9
           {230, 66, Rgb(10, 13, 4)},   // backdrop - fixed
           {100, 94, Rgb(10, 5, 0)},    // subtract half: (15 - 5, 15 - 10, 0)
           {230, 94, Rgb(10, 13, 4)},   // ... whole over the fill
           {10, 113, Rgb(31, 3, 12)},   // fixed add: (31,0,0) + (6,3,12)
           {5, 122, Rgb(12, 12, 12)},   // sprite of palette 3: no maths
           {20, 122, Rgb(18, 15, 24)},  // sprite of palette 4: + fixed
           {10, 150, Rgb(12, 0, 0)},    // fixed subtract half: (15 - 3, 0, 0)
           {40, 150, Rgb(0, 14, 0)},    // (0, 15 - 1, 0)
           {230, 150, Rgb(5, 7, 2)},    // (8 - 3, 8 - 1, 8 - 6)
           {63, 178, Rgb(0, 31, 0)},    // maths inside window 1 only: outside untouched
           {64, 178, Rgb(4, 2, 31)},    // (0,0,31) + colour 9 from the window's edge
           {191, 178, Rgb(10, 31, 31)}, // (0,31,31) + colour 8 up to its other edge
           {192, 178, Rgb(20, 20, 20)}, // outside again
           {10, 206, Rgb(4, 2, 30)},    // clipped outside window 1: the sub screen, colour 9
           {64, 206, Rgb(4, 2, 30)},    // the edge is clipped too
           {65, 206, Rgb(4, 2, 31)},    // inside: (0,0,31) + colour 9
           {190, 206, Rgb(10, 31, 31)}, // (0,31,31) + colour 8
           {191, 206, Rgb(10, 20, 6)},  // clipped: colour 8
           {230, 206, Rgb(6, 3, 12)},   // clipped: the fixed-colour fill
       }},
      // Level k on frame rows 14k - 1 .. 14k + 12; column c (x / 8) has (c, 31 - c, 7c & 31).
      {"brightness", 256, 224, false,
       {
           {100, 5, Rgb(0, 0, 0)},      // level 0
           {131, 19, Rgb(1, 0, 1)},     // 1: (16,15,16) >> 4
           {251, 47, Rgb(4, 0, 4)},     // 3: (c >> 4) + (c >> 3) of (31,0,25)
           {251, 103, Rgb(14, 0, 11)},  // 7: (c >> 1) - (c >> 4) of (31,0,25)
           {11, 117, Rgb(0, 15, 3)},    // 8: (1,30,7) >> 1
           {163, 159, Rgb(14, 9, 9)},   // 11: c - (c >> 4) - (c >> 2) of (20,11,12)
           {139, 187, Rgb(14, 11, 19)}, // 13: c - (c >> 2) + (c >> 4) of (17,14,23)
           {75, 215, Rgb(9, 22, 31)},   // 15: unchanged
       }},
      // Size s = k + 1 on frame rows 14k - 1 .. 14k + 12. Y := s floor((L + 1) / s), tile row
      // s floor((Y & 7) / s); a block from x0 takes map entry of X0 = 5 + x0 and column
      // (s floor(X0 / s)) & 7. Tile t pixel (x,y): 1 + ((x + 2y) & 7) + 7t; palette p colour k
      // (2k, 4p, 31 - 2k).
      {"mosaic", 256, 224, false,
       {
           {3, 5, Rgb(28, 0, 3)},       // size 1 (off): X 8, Y 7: tile 1 pixel (0,7): 14
           {10, 47, Rgb(24, 0, 7)},     // size 4: block 8-11, X0 13, Y 48: tile 1 pixel (4,0): 12
           {13, 75, Rgb(24, 0, 7)},     // size 6: block 12-17, X0 17, Y 72: tile 1 pixel (4,0)
           {255, 103, Rgb(2, 28, 29)},  // size 8: block 248-255, X0 253: entry (31,13) tile 0 palette 7
           {251, 159, Rgb(16, 28, 15)}, // size 12: block 240-251, X0 245: entry (30,19) tile 1 pixel (0,0)
           {255, 159, Rgb(24, 0, 7)},   // ... the last block, cut at 255: X0 257 wraps to map column 0
           {100, 215, Rgb(2, 12, 29)},  // size 16: block 96-111, X0 101, Y 208: entry (12,26), palette 3
       }},
  };
  return scenes;
}

constexpr int kFrames = 8;  // set-up, the first whole frame, then steady frames

class SceneTest : public ::testing::TestWithParam<Scene> {};

TEST_P(SceneTest, DrawsItsPicture) {
  const Scene& scene = GetParam();
  const std::string name = std::string("scene_") + scene.name + ".cart";
  std::ifstream in(std::string(CART_DIR) + "/" + name, std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(image.size(), 131072u) << "cartridge not built: " << name;

  FrameHost host;
  System sys(host);
  sys.LoadGame(image.data(), image.size(), nullptr, 0);
  std::vector<uint64_t> hashes;
  std::vector<int> fields;  // the field each frame was drawn with (toggled as a frame begins)
  std::vector<uint16_t> previous;
  for (int f = 0; f < kFrames; ++f) {
    sys.RunFrame();
    hashes.push_back(FrameHash(host));
    fields.push_back(sys.GetBus().registers[reg::kStat78] >> 7);
    if (f == kFrames - 2) previous.assign(host.Pixels(), host.Pixels() + size_t(kBufferWidth) * kBufferHeight);
  }

  // The display came on and stayed on for the last frames.
  const uint8_t* wram = sys.GetBus().workRam.data();
  ASSERT_EQ(std::memcmp(wram + 0x1000, "SCNE", 4), 0) << "the scene never turned the display on";
  ASSERT_GE(wram[0x1004] | wram[0x1005] << 8, 3);
  ASSERT_EQ(host.width, scene.width);
  ASSERT_EQ(host.height, scene.height);
  EXPECT_EQ(hashes[kFrames - 1], hashes[kFrames - (scene.interlaced ? 3 : 2)]) << "the picture is not steady";

#ifdef SCENES_WRITE_PNG
  std::string error;
  EXPECT_TRUE(conrun::WritePng(std::string(FRAME_DIR) + "/" + scene.name + ".png", host.Pixels(), host.width,
                               host.height, kBufferWidth, error))
      << error;
#endif

  // Nothing outside the reported picture was written.
  for (int y = 0; y < kBufferHeight; ++y)
    for (int x = (y < host.height ? host.width : 0); x < kBufferWidth; ++x)
      ASSERT_EQ(host.At(x, y), kCanary) << "written outside the picture at " << x << "," << y;

  // Spots of the other field are checked in the frame before the last.
  for (const Spot& s : scene.spots) {
    const bool last = s.field < 0 || s.field == fields.back();
    ASSERT_TRUE(last || s.field == fields[kFrames - 2]);
    const Pixel15 got = last ? host.At(s.x, s.y) : previous[size_t(s.y) * kBufferWidth + size_t(s.x)];
    EXPECT_EQ(got, s.colour) << "at " << s.x << "," << s.y << (s.field >= 0 ? " field " : "")
                             << (s.field >= 0 ? std::to_string(s.field) : "");
  }

  const std::string got = std::to_string(host.width) + "x" + std::to_string(host.height) + " " +
                          Hex(hashes.back());
  auto golden = ReadGolden();
  if (std::getenv("SCENES_UPDATE_GOLDEN")) {
    golden[scene.name] = got;
    WriteGolden(golden);
#ifdef SCENES_WRITE_PNG
    EXPECT_TRUE(conrun::WritePng(std::string(GOLDEN_DIR) + "/" + scene.name + ".png", host.Pixels(), host.width,
                                 host.height, kBufferWidth, error))
        << error;
#endif
    return;
  }
  ASSERT_TRUE(golden.count(scene.name)) << "no golden hash for " << scene.name;
  EXPECT_EQ(got, golden[scene.name]);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTest, ::testing::ValuesIn(Scenes()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
