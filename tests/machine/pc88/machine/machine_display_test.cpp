// The display devices inside the whole machine: what a missing character ROM
// does to the start, which kanji ROM the machine builds, the logo's frames,
// and a guest that drives the CRT controller as far as its registers reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/framework/error_state.h"
#include "machine/pc88/crt_controller.h"
#include "machine/pc88/kanji_rom.h"
#include "machine/pc88/screen_device.h"
#include "machine_fixture.h"

namespace machine {
namespace {

using pc88test::MachineBench;

TEST(MachineDisplay, NoWholeCharacterRomNoStart) {
  const std::vector<uint8_t> short_rom(2047, 0x55);
  for (std::span<const uint8_t> trom : {std::span<const uint8_t>{}, std::span<const uint8_t>(short_rom)}) {
    ErrorState::Set(ErrorState::kNone);
    MachineBench b(pc88test::ProjectBoot(), pc88test::TitleConfig(), trom);
    EXPECT_FALSE(b.ok) << trom.size();
    EXPECT_EQ(ErrorState::Get(), ErrorState::kGeneral) << trom.size();
  }
}

uint16_t ReadKanji(Machine& m, uint16_t address) {
  m.MainBus().Out(0xE8, address & 0xFF);
  m.MainBus().Out(0xE9, address >> 8);
  return uint16_t(m.MainBus().In(0xE9) << 8 | m.MainBus().In(0xE8));
}

// Draws every asked code as a full cell and remembers the codes.
class InkGlyphs : public GlyphSource {
 public:
  bool Render(const uint8_t* code, int length, Kind, GlyphCell* cell) override {
    codes.push_back(length == 2 ? uint16_t(code[0] << 8 | code[1]) : code[0]);
    for (auto& row : cell->rows) row[0] = row[1] = 0xFF;
    return true;
  }
  std::vector<uint16_t> codes;
};

TEST(MachineDisplay, KanjiRomFromTheImageElseDrawn) {
  // With the image "FTR1": its words, high byte first.
  std::vector<uint8_t> image(0x20000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 9));
  MachineBench with_image(pc88test::ProjectBoot(), pc88test::TitleConfig(), pc88test::ProjectTrom(),
                          [&](MachineBench& b) { b.resources.Add("FTR1", image); });
  ASSERT_TRUE(with_image.ok);
  EXPECT_NE(dynamic_cast<KanjiPatternRom*>(with_image.m.Kanji()), nullptr);
  EXPECT_EQ(ReadKanji(with_image.m, 0x4010), uint16_t(image[0x8020] << 8 | image[0x8021]));

  // Without: drawn through the glyph source the machine was given; address
  // 0x4010 is JIS 0x4021, Shift_JIS 0x909F, drawn one pixel to the right.
  InkGlyphs glyphs;
  MachineBench drawn(pc88test::ProjectBoot(), pc88test::TitleConfig(), pc88test::ProjectTrom(),
                     [&](MachineBench& b) { b.m.SetGlyphSource(&glyphs); });
  ASSERT_TRUE(drawn.ok);
  EXPECT_NE(dynamic_cast<DrawnKanjiRom*>(drawn.m.Kanji()), nullptr);
  EXPECT_EQ(ReadKanji(drawn.m, 0x4010), 0x7FFF);
  EXPECT_EQ(glyphs.codes, (std::vector<uint16_t>{0x909F}));
  // The character ROM's first bytes at 0x0800.
  const auto trom = pc88test::ProjectTrom();
  EXPECT_EQ(ReadKanji(drawn.m, 0x0800), uint16_t(trom[0] << 8 | trom[1]));
}

TEST(MachineDisplay, LogoHoldsTheMachineForItsFrames) {
  MachineBench b;
  ASSERT_TRUE(b.ok);
  int frames = 0;
  while (b.m.IsLogoRunning()) {
    b.Frame();
    ++frames;
    ASSERT_LE(frames, 300);
  }
  EXPECT_EQ(frames, 255);
  EXPECT_EQ(b.m.GetTime(), 0);
  EXPECT_EQ(b.m.Cpu1().Clock(), 0u);
  b.Frame();
  EXPECT_EQ(b.m.GetTime(), 28 * 64);
}

// What the guest brought the CRT controller to, frame by frame.
struct Reached {
  int chars = 0, rows = 0, lines = 0, pairs_running = 0, bytes_running = 0;
  int32_t period = 0;
  bool refused_wide = false;
  void See(CrtController& c, int32_t frame_period) {
    chars = std::max(chars, c.Chars());
    rows = std::max(rows, c.Rows());
    lines = std::max(lines, c.LinesPerRow());
    period = std::max(period, frame_period);
    const bool running = c.GetStatus() & CrtController::kStatusDisplay;
    if (running) {
      pairs_running = std::max(pairs_running, c.AttributePairs());
      bytes_running = std::max(bytes_running, c.Chars() + 2 * c.AttributePairs());
    }
    if (c.Chars() == 129 && !(c.Mode() & CrtController::kModeEnabled)) refused_wide = true;
  }
};

class CrtcHostileGuest : public ::testing::TestWithParam<bool> {};

TEST_P(CrtcHostileGuest, DrawsInsideItsBuffers) {
  static const uint8_t kGuest[] = {
#include "crtc_hostile.inc"
  };
  const bool k15 = GetParam();
  ConfigRecord c = pc88test::TitleConfig();
  c.BASIC = k15 ? 0x02 : 0x00;  // rows from main RAM
  MachineBench b(kGuest, c);
  ASSERT_TRUE(b.ok);
  b.PastLogo();
  Reached reached;
  for (int frame = 0; frame < 90; ++frame) {
    b.Frame();
    reached.See(*b.m.Crtc(), b.m.GetFramePeriod());
    if (frame % 8 == 0) b.m.UpdateScreen(true);  // full redraws too
  }
  // The widest rows the registers allow, the most pairs and rows, the
  // tallest rows, drawn while the display ran.
  EXPECT_EQ(reached.chars, 129);
  EXPECT_TRUE(reached.refused_wide);
  EXPECT_EQ(reached.rows, 64);
  EXPECT_EQ(reached.lines, k15 ? 64 : 32);
  EXPECT_EQ(reached.pairs_running, 32);
  EXPECT_EQ(reached.bytes_running, 152);
  EXPECT_GE(reached.period, 72 * (k15 ? 200 : 128));
  // The machine still saves and loads its state, and runs on.
  std::vector<uint8_t> block(b.m.Registry().GetStatusSize());
  ASSERT_TRUE(b.m.Registry().SaveStatus(block.data(), block.size()));
  EXPECT_TRUE(b.m.Registry().LoadStatus(block.data(), block.size()));
  const uint32_t clock = b.m.GetCpuClock();
  const int32_t time = b.m.GetTime();
  b.Frames(5);
  EXPECT_GT(b.m.GetTime() - time, 0);
  EXPECT_GT(b.m.GetCpuClock() - clock, uint32_t(b.m.GetTime() - time) * 80 * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Monitors, CrtcHostileGuest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "15kHz" : "24kHz"; });

}  // namespace
}  // namespace machine
