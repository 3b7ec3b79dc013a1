// The CRT controller on a small machine: reset parameters, row timing and
// retrace, DMA fetch and underrun, special codes, attributes and the cursor
// as drawn into the frame, the state record, and hostile register values.
#include <gtest/gtest.h>

#include "crt_test_rig.h"

namespace {

using displaytest::CrtRig;
using machine::CrtController;

TEST(CrtController, ResetParametersDecode) {
  struct Case {
    bool k15;
    std::vector<uint8_t> params;
    int chars, rows, blink, lines, retrace, pairs, row_time;
  } cases[] = {
      {false, {0xCE, 0x98, 0x6F, 0x58, 0x53}, 80, 25, 96, 16, 3, 20, 64},
      {true, {0xCE, 0x58, 0x07, 0xE0, 0x13}, 80, 25, 64, 16, 8, 20, 50},   // 15 kHz: 8 lines drawn 16 tall
      {false, {0x26, 0x13, 0x13, 0x58, 0x20}, 40, 20, 32, 20, 3, 0, 80},   // mode 1: no attributes
      {false, {0xFF, 0xFF, 0x1F, 0xFF, 0x5F}, 129, 64, 128, 32, 8, 32, 128},  // the register limits
  };
  for (const auto& c : cases) {
    CrtRig rig(c.k15);
    ASSERT_TRUE(rig.ok);
    rig.Command(0x00);
    for (uint8_t p : c.params) rig.bus.Out(0x50, p);
    EXPECT_EQ(rig.crtc.Chars(), c.chars);
    EXPECT_EQ(rig.crtc.Rows(), c.rows);
    EXPECT_EQ(rig.crtc.BlinkPeriod(), c.blink);
    EXPECT_EQ(rig.crtc.LinesPerRow(), c.lines);
    EXPECT_EQ(rig.crtc.RetraceRows(), c.retrace);
    EXPECT_EQ(rig.crtc.AttributePairs(), c.pairs);
    EXPECT_EQ(rig.crtc.RowTime(), c.row_time);
    EXPECT_EQ(rig.crtc.GetFramePeriod(), (c.rows + c.retrace) * c.row_time);
  }
}

TEST(CrtController, CommandsAndStatus) {
  CrtRig rig;
  ASSERT_TRUE(rig.ok);
  rig.Start80x25();
  EXPECT_EQ(rig.bus.In(0x51) & CrtController::kStatusDisplay, CrtController::kStatusDisplay);
  EXPECT_EQ(rig.bus.In(0x50), rig.bus.In(0x51));  // reading status changes nothing
  EXPECT_EQ(rig.crtc.Chars(), 80);
  rig.Command(0x40);  // interrupt mask with bit 0 clear: status 0
  EXPECT_EQ(rig.bus.In(0x51), 0);

  // Characters + pairs above 120 keep the display from starting.
  CrtRig wide;
  wide.Command(0x00);
  wide.Params({0xF6, 0x98, 0x6F, 0x58, 0x53});  // 120 characters, 20 pairs
  wide.Command(0x20);
  EXPECT_EQ(wide.bus.In(0x51) & CrtController::kStatusDisplay, 0);
}

TEST(CrtController, FrameTimingAndRetrace) {
  CrtRig rig;
  rig.Start80x25();
  rig.Run(10 * 1792);
  const auto& v = rig.probe.retrace_starts;
  ASSERT_GE(v.size(), 5u);
  // The last row takes a full row time before retrace: (25 + 3) rows apart,
  // not 27.
  for (size_t i = 1; i < v.size(); ++i) EXPECT_EQ(v[i] - v[i - 1], 28 * 64) << i;
}

TEST(CrtController, DmaUnderrunStopsTheDisplay) {
  CrtRig rig;
  rig.ProgramDma(0xF300, 200);
  rig.bus.Out(0x68, 0x04);  // no autoload: the channel runs dry in the first frame
  rig.Command(0x00);
  rig.Params({0xCE, 0x98, 0x6F, 0x58, 0x53});
  rig.Command(0x20);
  rig.Run(2 * 1792);
  uint32_t status = rig.bus.In(0x51);
  EXPECT_EQ(status & CrtController::kStatusDisplay, 0);
  EXPECT_EQ(status & CrtController::kStatusUnderrun, CrtController::kStatusUnderrun);
  EXPECT_EQ(rig.crtc.Mode() & CrtController::kModeEnabled, 0u);
}

TEST(CrtController, EndOfScreenCodeBlanksLaterRowsAndEndsTheFrameEarly) {
  CrtRig rig;
  for (int r = 0; r < 25; ++r) std::memset(&rig.ram[0xF300 + r * 120], 'X', 80);
  rig.ram[0xF300 + 2 * 120 + 118] = 0x60;  // row 2 ends in (0x60, 0x01)
  rig.ram[0xF300 + 2 * 120 + 119] = 0x01;
  // The attribute mode that recognises the special code; DMA reloads after
  // the three rows a frame now reads.
  rig.ProgramDma(0xF300, 3 * 120);
  rig.Command(0x00);
  rig.Params({0xCE, 0x98, 0x6F, 0x58, 0x53});
  rig.Command(0x20);
  rig.Frames(6);
  const auto& v = rig.probe.retrace_starts;
  ASSERT_GE(v.size(), 3u);
  // Rows 0-2 fetched, then the skipped rest still takes its row times.
  EXPECT_EQ(v[v.size() - 1] - v[v.size() - 2], 28 * 64);
  auto ink = [&](int row) {
    int n = 0;
    for (int y = row * 16; y < row * 16 + 16; ++y)
      for (int x = 0; x < 640; ++x) n += (rig.frame.At(x, y) & 0x08) != 0;
    return n;
  };
  EXPECT_GT(ink(2), 0);
  EXPECT_EQ(ink(3), 0);
  EXPECT_EQ(ink(24), 0);
}

TEST(CrtController, AttributesAsDrawn) {
  CrtRig rig;
  uint8_t* row = &rig.ram[0xF300];
  const char text[] = "ABCDEFG";
  std::memcpy(row, text, 7);
  const uint8_t pairs[][2] = {{0, 0xE8},  // white (colour byte)
                              {1, 0x48},  // red
                              {2, 0x04},  // reverse
                              {3, 0x20},  // underline
                              {4, 0x10},  // overline
                              {5, 0x01},  // secret: shows character 0
                              {6, 0x00}};
  for (int k = 0; k < 20; ++k) {
    row[80 + 2 * k] = k < 7 ? pairs[k][0] : 0x7F;
    row[81 + 2 * k] = k < 7 ? pairs[k][1] : 0;
  }
  rig.Start80x25();
  rig.Frames(2);
  auto& f = rig.frame;
  // Character c, pattern row r = c ^ (r * 0x11), each row two lines tall.
  EXPECT_EQ(f.At(0, 0), 7);        // 'A' row 0 = 0x41: x 0 clear, white
  EXPECT_EQ(f.At(1, 0), 7 | 8);
  EXPECT_EQ(f.At(1, 1), 7 | 8);
  EXPECT_EQ(f.At(8 + 1, 0), 2 | 8);  // 'B' in red
  EXPECT_EQ(f.At(8 + 0, 0), 2);
  EXPECT_EQ(f.At(16 + 0, 0), 2 ^ 8);  // 'C' reversed
  EXPECT_EQ(f.At(16 + 1, 0), (2 | 8) ^ 8);
  EXPECT_EQ(f.At(24 + 0, 15), 2 | 8);  // underline on the last line
  EXPECT_EQ(f.At(24 + 0, 14), 2 | (((0x44 ^ 0x77) & 0x80) ? 8 : 0));
  EXPECT_EQ(f.At(32 + 0, 0), 2 | 8);   // overline on the first line
  EXPECT_EQ(f.At(40 + 1, 0), 2);       // secret: character 0, row 0 empty
  EXPECT_EQ(f.At(40 + 0, 2), 2);
  EXPECT_EQ(f.At(48 + 1, 0), 2 | 8);   // plain again
  // The rectangle covers the changed cells: the first row, every column
  // (the rest of the row is character 0 in red).
  EXPECT_EQ(rig.rect.left, 0);
  EXPECT_EQ(rig.rect.top, 0);
  EXPECT_EQ(rig.rect.right, 639);
  EXPECT_EQ(rig.rect.bottom, 399);
  // Nothing changed: nothing redrawn.
  rig.Frames(1);
  EXPECT_TRUE(rig.rect.IsEmpty());
}

TEST(CrtController, MonochromeReverseAndSemigraphic) {
  CrtRig rig;
  rig.crtc.SetTextLayerMasks(false);
  uint8_t* row = &rig.ram[0xF300];
  row[0] = 0x0F;  // semigraphic: bands 0-3 left halves
  row[1] = 'A';
  const uint8_t pairs[][2] = {{0, 0x80}, {1, 0x04}};
  for (int k = 0; k < 20; ++k) {
    row[80 + 2 * k] = k < 2 ? pairs[k][0] : 0x7F;
    row[81 + 2 * k] = k < 2 ? pairs[k][1] : 0;
  }
  rig.Start80x25(0x13);  // monochrome attributes
  rig.Frames(3);
  EXPECT_EQ(rig.frame.At(0, 0), 7 | 8);    // left half lit
  EXPECT_EQ(rig.frame.At(4, 0), 7);        // right half dark
  EXPECT_EQ(rig.frame.At(8, 0), 7 ^ 0x10); // reverse flips bit 4 in monochrome
  EXPECT_EQ(rig.frame.At(9, 0), (7 | 8) ^ 0x10);
}

TEST(CrtController, BlinkingCursorShowsInTheSecondAndFourthQuarter) {
  CrtRig rig;
  rig.Start80x25();  // cursor form 3: blinking block, blink period 96
  rig.Command(0x81);  // load cursor, on
  rig.Params({5, 0});
  int visible_quarters[4] = {};
  for (int frame = 0; frame < 96; ++frame) {
    rig.Run(1792);
    rig.Draw(true);
    // The cursor cell is blank text reversed: pattern bit set.
    if (frame % 24 < 2 || frame % 24 > 21) continue;  // the quarters' edges
    if (rig.frame.At(5 * 8, 4) & 8) visible_quarters[frame / 24]++;
  }
  EXPECT_EQ(visible_quarters[0], 0);
  EXPECT_EQ(visible_quarters[1], 20);
  EXPECT_EQ(visible_quarters[2], 0);
  EXPECT_EQ(visible_quarters[3], 20);
}

TEST(CrtController, StateRecordRoundTrip) {
  CrtRig rig;
  rig.Start80x25();
  rig.Command(0x81);
  rig.Params({12, 7});
  rig.Run(1792 + 300);
  uint8_t record[CrtController::kStatusSize];
  ASSERT_TRUE(rig.crtc.SaveStatus(record));
  EXPECT_EQ(record[0], 2);

  CrtRig other;
  ASSERT_TRUE(other.crtc.LoadStatus(record));
  EXPECT_EQ(other.crtc.Chars(), 80);
  EXPECT_EQ(other.crtc.AttributePairs(), 20);
  EXPECT_EQ(other.bus.In(0x51) & CrtController::kStatusDisplay, CrtController::kStatusDisplay);
  uint8_t again[CrtController::kStatusSize];
  ASSERT_TRUE(other.crtc.SaveStatus(again));
  for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20}) EXPECT_EQ(again[i], record[i]) << i;
  EXPECT_EQ(again[15] & 0x3F, record[15] & 0x3F);  // bits 6-7 are redraw requests
  other.Run(3 * 1792);  // and the display runs on
  EXPECT_GE(other.probe.retrace_starts.size(), 2u);

  record[0] = 9;
  EXPECT_FALSE(other.crtc.LoadStatus(record));
}

TEST(CrtController, MissingOrShortCharacterRomFails) {
  CrtRig none(false, {});
  EXPECT_FALSE(none.ok);
  CrtRig shorter(false, std::vector<uint8_t>(1000, 0x55));
  EXPECT_FALSE(shorter.ok);
}

// The widest rows, most pairs and most rows the registers allow, attribute
// columns past the screen and a cursor far off it: everything stays inside
// the buffers (the sanitizers watch).
TEST(CrtController, HostileRegistersStayInsideTheBuffers) {
  struct Case {
    std::vector<uint8_t> params;
    bool k15;
  } cases[] = {
      {{0xD8, 0xFF, 0x1F, 0xFF, 0x5F}, false},  // 90 characters + 32 pairs... refused, then below
      {{0xD6, 0xFF, 0x00, 0xFF, 0x5F}, false},  // 88 characters, 32 pairs, 64 rows of 1 line
      {{0xF6, 0xFF, 0x1F, 0xFF, 0x3F}, true},   // 120 characters, no pairs, 64 rows of 64 lines
      {{0xD6, 0xFF, 0x0E, 0xFF, 0xDF}, false},  // 15 lines: odd pattern height
  };
  for (const auto& c : cases) {
    CrtRig rig(c.k15);
    for (size_t i = 0; i < rig.ram.size(); ++i) rig.ram[i] = uint8_t(i * 7 + 0x75);  // columns up to 0x7F
    rig.ProgramDma(0x0000, 0x3FFF);
    rig.Command(0x00);
    for (uint8_t p : c.params) rig.bus.Out(0x50, p);
    rig.Command(0x21);
    rig.Command(0x81);
    rig.Params({0xFF, 0xFF});
    rig.crtc.SetWideCharacters(true);
    for (int frame = 0; frame < 4; ++frame) {
      rig.Run(rig.crtc.GetFramePeriod());
      rig.Draw(frame == 0);
      rig.crtc.SetWideCharacters(frame & 1);
    }
    EXPECT_LE(rig.rect.bottom, 399);
    EXPECT_LE(rig.rect.right, 639);
  }
}

// A cell placed by one geometry and drawn with another, as a reset or a
// state load in the middle of a draw would leave it: a 16-pixel cell in
// column 79 of 80-column text, row 24 of 16-line rows drawn 20 lines tall.
// Only the frame's pixels change; the guard around it stays.
TEST(CrtController, CellsDrawnWithChangedValuesStayInsideTheFrame) {
  constexpr int kPitch = 640 + 16, kGuard = 0xA5;
  struct Case {
    const char* what;
    int x, y, width, lines;
    int drawn_right, drawn_bottom;  // the last pixel and line inside the frame
  } cases[] = {
      {"16-pixel cell at column 79", 79 * 8, 0, 16, 16, 639, 15},
      {"20 lines at row 24", 0, 24 * 16, 8, 20, 7, 399},
      {"both at the corner", 79 * 8, 24 * 16, 16, 20, 639, 399},
      {"cell wholly below the frame", 0, 25 * 20, 8, 20, -1, -1},
  };
  const std::vector<uint8_t> patterns(512 * 8 * 16, 0x08);
  for (const Case& c : cases) {
    std::vector<uint8_t> frame(size_t(kPitch) * (400 + 24), kGuard);
    for (int y = 0; y < 400; ++y) std::fill_n(&frame[size_t(y) * kPitch], 640, 0);
    const CrtController::TextCells cells = {frame.data(), kPitch, patterns.data(), c.width, c.lines, 16, 0xF0, 0x08};
    cells.Draw(c.x, c.y, 'A', 0xE0 | 0x08);  // white, underlined
    for (int y = 0; y < 400 + 24; ++y)
      for (int x = 0; x < kPitch; ++x) {
        const uint8_t v = frame[size_t(y) * kPitch + x];
        const bool inside = x < 640 && y < 400;
        const bool drawn = inside && x >= c.x && x <= c.drawn_right && y >= c.y && y <= c.drawn_bottom;
        ASSERT_EQ(v, drawn ? 0x0F : inside ? 0 : kGuard) << c.what << " at " << x << "," << y;
      }
  }
}

}  // namespace
