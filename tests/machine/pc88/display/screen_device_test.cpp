// The screen device over real main memory: graphics in the three modes as
// frame-pixel bytes, palettes as the draw target receives them, the logo
// and its fade, and logos that are damaged or odd.
#include <gtest/gtest.h>

#include <array>

#include "crt_test_rig.h"
#include "machine/framework/page_map.h"
#include "machine/pc88/main_memory.h"
#include "machine/pc88/screen_device.h"

namespace {

using machine::PaletteEntry;
using machine::ScreenDevice;

// Copies each SetPalette range into a 256-entry table, so a test can turn a frame byte into the
// colour the target was given.
class PaletteTarget : public machine::DrawTarget {
 public:
  bool Init(int, int, int) override { return true; }
  bool Cleanup() override { return true; }
  bool Lock(uint8_t**, int*) override { return false; }
  bool Unlock() override { return true; }
  uint32_t GetStatus() override { return kReady; }
  void Resize(int, int) override {}
  void Update(const machine::DrawRect&) override {}
  void SetPalette(int first, int count, const PaletteEntry* e) override {
    for (int i = 0; i < count; ++i) palette[first + i] = e[i];
  }
  void SetOption(uint32_t) override {}
  void RefreshLamps(bool) override {}
  std::array<PaletteEntry, 256> palette = {};
};

// Main memory and the screen device on top of the CRT rig. The constructor registers the resources
// before MainMemory::Init, and connects the screen before its Init. It applies skip-line fill
// before the reset.
struct ScreenRig : displaytest::CrtRig {
  machine::MemoryManager mm;
  machine::PageEntry read_pages[64], write_pages[64];
  uint32_t waits[64] = {};
  machine::MainMemory memory;
  std::unique_ptr<ScreenDevice> screen;
  PaletteTarget target;

  // With no logo given, no LOGO resource is registered.
  explicit ScreenRig(const std::vector<uint8_t>* logo = nullptr) {
    std::vector<uint8_t> boot(0x8000, 0x76);  // ROM 0 only
    resources.Add("BOOT", boot);
    if (logo) resources.Add("LOGO", *logo);
    mm.Init(0x10000, read_pages, write_pages);
    memory_ok = memory.Init(&mm, &bus, &crtc, waits);
    screen = std::make_unique<ScreenDevice>();
    bus.Connect(screen.get(), ScreenDevice::kConnectors);
    screen->Init(&bus, &memory, &crtc);
    machine::ConfigRecord config;
    // Skip-line fill is what makes odd frame lines copies of the line above in the tests below.
    config.Flags = machine::kFlagSkipLineFill;
    screen->ApplyConfig(config);
    bus.Out(machine::kPortReset, 0);
  }
  bool memory_ok = false;

  // After the logo ends, one more Frame draws the first frame of the machine's own screen.
  void SkipLogo() {
    while (screen->IsLogoRunning()) Frame();
    Frame();
  }
  // The rectangle is emptied before each render, so it shows only what that render drew.
  void Frame(bool full = false) {
    rect = machine::DrawRect::Empty();
    screen->Render(frame.Data(), displaytest::Frame::kWidth, &rect, full);
    screen->UpdatePalette(&target);
  }
  // A GVRAM byte of one plane at line y, byte x, as a CPU write leaves it.
  void Plane(int plane, int y, int x, uint8_t value) {
    // Each line has 80 word offsets, and plane p occupies bits 8p..8p+7 of the word. Plane(2, 10,
    // 3, 0x80) sets bits 16..23 of word 803.
    uint32_t offset = uint32_t(y * 80 + x);
    uint32_t& w = memory.Gvram()[offset];
    w = (w & ~(0xFFu << (8 * plane))) | uint32_t(value) << (8 * plane);
    // One flag covers 16 words. Word 803 raises flag 50, and word 8079 raises flag 504.
    memory.GvramChanged()[(offset >> 4) & 0x3FF] = 1;
  }
  PaletteEntry Colour(int x, int y) { return target.palette[frame.At(x, y)]; }
};

bool Same(const PaletteEntry& a, int r, int g, int b) { return a.red == r && a.green == g && a.blue == b; }

TEST(ScreenDevice, ColourGraphicsWithDigitalPalette) {
  ScreenRig rig;
  ASSERT_TRUE(rig.ok && rig.memory_ok);
  rig.SkipLogo();
  rig.bus.Out(0x31, 0x18);  // colour, graphics shown
  rig.bus.Out(0x53, 0x01);  // text hidden
  rig.Plane(2, 10, 3, 0x80);  // green dot at (24, 20)
  rig.Plane(0, 10, 3, 0x01);  // blue dot at (31, 20)
  rig.bus.Out(0x55, 0x03);    // register 1 magenta
  rig.Plane(0, 11, 0, 0x80);  // colour 1 at (0, 22)
  rig.Frame();
  EXPECT_EQ(rig.frame.At(24, 20), 0x80);
  EXPECT_TRUE(Same(rig.Colour(24, 20), 0, 255, 0));
  EXPECT_TRUE(Same(rig.Colour(24, 21), 0, 255, 0));  // skip-line fill copies the line
  EXPECT_TRUE(Same(rig.Colour(31, 20), 255, 0, 255));  // plane 0 alone: register 1
  EXPECT_TRUE(Same(rig.Colour(0, 22), 255, 0, 255));
  EXPECT_TRUE(Same(rig.Colour(25, 20), 0, 0, 0));
  EXPECT_EQ(rig.rect.top, 0);  // the first frame in colour redraws everything
  rig.Plane(1, 100, 79, 0x01);
  rig.Frame();
  EXPECT_EQ(rig.rect.left, 512);
  EXPECT_EQ(rig.rect.right, 639);
  EXPECT_EQ(rig.rect.top, 200);
  EXPECT_EQ(rig.rect.bottom, 201);
  // Plane 1 alone reads red here.
  EXPECT_TRUE(Same(rig.Colour(639, 200), 255, 0, 0));
  // Graphics off: black under hidden text.
  rig.bus.Out(0x31, 0x10);
  rig.Frame();
  EXPECT_TRUE(Same(rig.Colour(24, 20), 0, 0, 0));
}

TEST(ScreenDevice, PaletteRegisters) {
  // reg names the register whose bytes are checked. The three expected bytes are stored red, blue,
  // green, in that order.
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint8_t>> outs;
    int reg;  // 8 = background
    uint8_t red, blue, green;
  } cases[] = {
      {"digital", {{0x55, 0x03}}, 1, 7, 7, 0},
      {"analogue green", {{0x32, 0x20}, {0x54, 0x47}}, 0, 0, 0, 7},
      {"analogue red, blue", {{0x32, 0x20}, {0x5B, 0x1D}}, 7, 3, 5, 7},
      {"analogue background", {{0x32, 0x20}, {0x54, 0xC5}, {0x54, 0x80}}, 8, 0, 0, 5},
      {"digital background", {{0x52, 0x30}}, 8, 7, 0, 7},
  };
  for (const auto& c : cases) {
    ScreenRig rig;
    for (auto [port, value] : c.outs) rig.bus.Out(port, value);
    uint8_t record[ScreenDevice::kStatusSize];
    ASSERT_TRUE(rig.screen->SaveStatus(record));
    // Register n sits at record byte 4 + 4n, so register 7 is at byte 32. The background is at
    // byte 36.
    const uint8_t* r = record + (c.reg == 8 ? 36 : 4 + 4 * c.reg);
    EXPECT_EQ(r[0], c.red) << c.what;
    EXPECT_EQ(r[1], c.blue) << c.what;
    EXPECT_EQ(r[2], c.green) << c.what;
  }
}

TEST(ScreenDevice, AnaloguePaletteLevelsAndTheFullIntensityTable) {
  // Runs once without and once with the second palette table. Red level 1 and blue level 2 read
  // 0x24 and 0x49 without it, and 255 with it.
  for (bool full : {false, true}) {
    ScreenRig rig;
    machine::ConfigRecord config;
    config.Flags = full ? uint32_t(machine::kFlagSecondPalette) : 0u;
    rig.screen->ApplyConfig(config);
    rig.SkipLogo();
    rig.bus.Out(0x32, 0x20);
    rig.bus.Out(0x31, 0x18);
    rig.bus.Out(0x53, 0x01);
    rig.bus.Out(0x54, 0x0A);  // register 0: red 1, blue 2
    rig.Frame();
    // Every plane is empty, so pixel (0, 0) shows register 0.
    EXPECT_TRUE(Same(rig.Colour(0, 0), full ? 255 : 0x24, 0, full ? 255 : 0x49)) << full;
  }
}

TEST(ScreenDevice, MonochromeModes) {
  ScreenRig rig;
  rig.SkipLogo();
  // 200 lines: planes OR-ed unless hidden; odd lines carry the skip mark.
  rig.bus.Out(0x31, 0x09);
  rig.bus.Out(0x53, 0x05);  // text and plane 1 hidden
  rig.bus.Out(0x30, 0x02);  // monochrome text colours: dots in colour 7
  rig.Plane(0, 5, 0, 0x80);
  rig.Plane(1, 5, 0, 0x40);
  rig.Frame();
  // Sampled bytes carry 0x40, with 0x20 for a lit dot. The filled odd line carries 0x80 in place
  // of 0x40.
  EXPECT_EQ(rig.frame.At(0, 10) & 0xE0, 0x60);
  EXPECT_EQ(rig.frame.At(1, 10) & 0xE0, 0x40);  // plane 1 hidden
  EXPECT_EQ(rig.frame.At(0, 11) & 0xE0, 0xA0);  // filled odd line
  EXPECT_TRUE(Same(rig.Colour(0, 10), 255, 255, 255));
  EXPECT_TRUE(Same(rig.Colour(1, 10), 0, 0, 0));
  // 400 lines: plane 0 on top, plane 1 below.
  rig.bus.Out(0x31, 0x08);
  rig.Frame();
  EXPECT_EQ(rig.frame.At(0, 5) & 0x20, 0x20);
  EXPECT_EQ(rig.frame.At(1, 205) & 0x20, 0x20);
  EXPECT_EQ(rig.frame.At(0, 205) & 0x20, 0x00);
}

// Builds an 8-bit BMP. The 40-byte info header sits at 14, and the 256-entry colour table at 54
// has red equal to the index. Pixels start at 1078 = 54 + 1024. A negative height stores rows
// top-down, and stride may exceed width to pad rows. The first stored row uses fill_index + 1, so
// a test can tell which end of the picture it sees.
std::vector<uint8_t> Bmp(int width, int height, uint32_t stride, int fill_index) {
  int rows = height < 0 ? -height : height;
  std::vector<uint8_t> b(1078 + size_t(stride) * rows, 0);
  b[0] = 'B', b[1] = 'M';
  machine::WriteLE32(&b[10], 1078);
  machine::WriteLE32(&b[14], 40);
  machine::WriteLE32(&b[18], uint32_t(width));
  machine::WriteLE32(&b[22], uint32_t(height));
  machine::WriteLE16(&b[26], 1);
  machine::WriteLE16(&b[28], 8);
  for (int i = 0; i < 256; ++i) b[54 + 4 * i + 2] = uint8_t(i);  // red = index
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width; ++x) b[1078 + size_t(r) * stride + x] = uint8_t(fill_index + (r == 0 ? 1 : 0));
  return b;
}

TEST(ScreenDevice, LogoFadesInAndTheMachineStartsAfterIt) {
  // A 64 x 32 picture is centred at x = (640 - 64) / 2 = 288 and rows 184..215. Its frame bytes
  // are the colour index plus 16.
  auto logo = Bmp(64, 32, 64, 5);
  ScreenRig rig(&logo);
  ASSERT_TRUE(rig.screen->Logo().Valid());
  int frames = 0;
  while (rig.screen->IsLogoRunning()) {
    rig.Frame();
    ++frames;
    if (frames == 1) {
      EXPECT_EQ(rig.frame.At(0, 0), ScreenDevice::kLogoBackground);
      EXPECT_EQ(rig.frame.At(288, 184), 5 + 16);  // the top row
      EXPECT_EQ(rig.frame.At(288, 215), 6 + 16);  // the bottom row is stored first
      // Entry 21 is index 5 + 16. On the first frame it is still close to white.
      EXPECT_GE(rig.target.palette[21].red, 253);  // from white
      EXPECT_GE(rig.target.palette[21].blue, 253);
    }
    if (frames == 128) {
      // By frame 128 the fade has reached the picture's own red of 5.
      EXPECT_EQ(rig.target.palette[21].red, 5);  // the picture
    }
  }
  EXPECT_EQ(frames, 255);
  rig.Frame();
  EXPECT_EQ(rig.frame.At(0, 0) & 0xF0, 0x40);  // graphics layer back
}

TEST(ScreenDevice, DamagedOrOddLogos) {
  auto good = Bmp(64, 32, 64, 5);
  // Each variant breaks one field of a good file. The short file is one byte short, the data
  // offset is wild, the width is huge, the depth is 4 bits, or the pixel data starts at 50, inside
  // the 54 header bytes.
  auto shorter = good;
  shorter.resize(good.size() - 1);
  auto offset = good;
  machine::WriteLE32(&offset[10], 0x7FFFFFF0);
  auto huge = Bmp(64, 32, 64, 5);
  machine::WriteLE32(&huge[18], 0x40000000);
  auto four_bit = good;
  machine::WriteLE16(&four_bit[28], 4);
  auto header = good;
  machine::WriteLE32(&header[10], 50);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool valid;
    int sample_x, sample_y, sample;
  } cases[] = {
      {"short", shorter, false, 320, 200, 79},
      {"wild offset", offset, false, 320, 200, 79},
      {"huge width", huge, false, 320, 200, 79},
      {"4-bit", four_bit, false, 320, 200, 79},
      {"data inside the header", header, false, 320, 200, 79},
      {"top-down", Bmp(64, -32, 64, 5), true, 288, 184, 6 + 16},
      {"width 30, rows padded", Bmp(30, 2, 32, 9), true, 305, 199, 9 + 16},
      {"colours past 224 held", Bmp(8, 2, 8, 250), true, 316, 199, 239},
      {"wider and taller than the frame", Bmp(700, 500, 700, 3), true, 0, 0, 3 + 16},
      {"taller than the frame: its bottom rows show", Bmp(700, 500, 700, 3), true, 0, 399, 4 + 16},
      {"taller and top-down: its bottom rows show", Bmp(8, -500, 8, 3), true, 316, 0, 3 + 16},
      {"empty file", {}, false, 320, 200, 79},
  };
  // An invalid logo must still let the logo phase end and the title start.
  for (const auto& c : cases) {
    ScreenRig rig(&c.file);
    EXPECT_EQ(rig.screen->Logo().Valid(), c.valid) << c.what;
    rig.Frame();
    EXPECT_EQ(rig.frame.At(c.sample_x, c.sample_y), c.sample) << c.what;
    while (rig.screen->IsLogoRunning()) rig.Frame();  // and the title starts
  }
}

TEST(ScreenDevice, LogoWithAShortColourTable) {
  // 8 x 2 pixels of index 1 behind a table of `stored` entries, colour i
  // with red 0x10 + i; the header names `used` colours (0: all 256).
  auto bmp = [](uint32_t used, int stored) {
    // The pixel data follows a table of stored entries. Every byte before it is zero, and the 16
    // pixel bytes of the 8 x 2 picture are 1.
    const uint32_t offset = 54 + 4 * uint32_t(stored);
    std::vector<uint8_t> b(offset + 16, 1);
    std::fill(b.begin(), b.begin() + offset, 0);
    b[0] = 'B', b[1] = 'M';
    machine::WriteLE32(&b[10], offset);
    machine::WriteLE32(&b[14], 40);
    machine::WriteLE32(&b[18], 8);
    machine::WriteLE32(&b[22], 2);
    machine::WriteLE16(&b[26], 1);
    machine::WriteLE16(&b[28], 8);
    // Byte 46 is the header's count of colours used.
    machine::WriteLE32(&b[46], used);
    for (int i = 0; i < stored; ++i) b[54 + 4 * i + 2] = uint8_t(0x10 + i);
    return b;
  };
  struct Case {
    uint32_t used;
    int stored, colours;
  } cases[] = {{16, 16, 16}, {0, 16, 16}, {256, 2, 2}, {4, 16, 4}, {0, 0, 0}};
  for (const Case& c : cases) {
    auto logo = bmp(c.used, c.stored);
    ScreenRig rig(&logo);
    ASSERT_TRUE(rig.screen->Logo().Valid()) << c.used << "/" << c.stored;
    for (int f = 0; f < 128; ++f) rig.Frame();  // the picture's own colours
    // An 8 x 2 picture is centred at x = 316, y = 199. Its index 1 shows as frame byte 17.
    EXPECT_EQ(rig.frame.At(316, 199), 1 + 16);
    for (int i = 0; i < 32; ++i) {
      const PaletteEntry& e = rig.target.palette[16 + i];
      if (i < c.colours)
        EXPECT_TRUE(Same(e, 0x10 + i, 0, 0)) << c.used << "/" << c.stored << " colour " << i;
      else
        EXPECT_TRUE(Same(e, 0, 0, 0)) << c.used << "/" << c.stored << " colour " << i;
    }
  }
}

TEST(ScreenDevice, StateRecordRoundTrip) {
  ScreenRig rig;
  rig.bus.Out(0x31, 0x18);
  rig.bus.Out(0x32, 0x20);
  rig.bus.Out(0x54, 0x2B);
  rig.bus.Out(0x53, 0x01);
  uint8_t record[ScreenDevice::kStatusSize];
  ASSERT_TRUE(rig.screen->SaveStatus(record));
  // Byte 0 is the record's version, and byte 41 holds the 0x18 written to port 0x31.
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[41], 0x18);
  ScreenRig other;
  ASSERT_TRUE(other.screen->LoadStatus(record));
  uint8_t again[ScreenDevice::kStatusSize];
  other.screen->SaveStatus(again);
  // Loading and saving again must return the first 44 bytes unchanged. A record whose version byte
  // is changed to 2 is refused.
  EXPECT_EQ(std::vector<uint8_t>(again, again + 44), std::vector<uint8_t>(record, record + 44));
  record[0] = 2;
  EXPECT_FALSE(other.screen->LoadStatus(record));
}

}  // namespace
