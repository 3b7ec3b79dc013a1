// The monitor windows' grid: colour escapes, clipping at the edges, the
// changed-row comparison and colour runs, scrolling, and the frames of the
// I/O and register monitors.
#include "debugtools/portable/monitor_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugtools/portable/port_monitor.h"

namespace debugtools {
namespace {

std::string RowText(const MonitorGrid& g, int row) {
  std::string s;
  for (int c = 0; c < g.Columns(); ++c) s += g.At(c, row).ch;
  return s;
}

TEST(MonitorGrid, ColourEscapesAndTheirPreviousColour) {
  MonitorGrid g;
  g.Resize(20, 3);
  g.Put("\x07" "255;AB\x07;C");
  EXPECT_EQ(g.At(0, 0).text, 255u);
  EXPECT_EQ(g.At(1, 0).text, 255u);
  EXPECT_EQ(g.At(2, 0).text, MonitorGrid::kWhite);
  EXPECT_EQ(RowText(g, 0).substr(0, 3), "ABC");

  // Hexadecimal and octal numbers, the ";" optional, and the back colour.
  g.Put("\x07" "0x1F;D\x07" "010E\x08" "0x123456;F");
  EXPECT_EQ(g.At(3, 0).text, 0x1Fu);
  EXPECT_EQ(g.At(4, 0).text, 8u);
  EXPECT_EQ(g.At(5, 0).back, 0x123456u);
  EXPECT_EQ(g.At(5, 0).ch, 'F');
  EXPECT_EQ(g.At(5, 0).text, 8u);
}

TEST(MonitorGrid, TextIsCutAtTheEdgesAndNewlinesBlankTheRest) {
  MonitorGrid g;
  g.Resize(4, 2);
  g.Put("abcdefg\n\x08" "99;xy\nzzz\nmore");
  EXPECT_EQ(RowText(g, 0), "abcd");
  EXPECT_EQ(RowText(g, 1), "xy  ");
  EXPECT_EQ(g.At(3, 1).back, 99u);  // blanks in the colours in use
  EXPECT_EQ(g.CursorRow(), 2);      // past the last row: the rest is dropped

  g.MoveTo(10, -3);  // clamped into the grid
  EXPECT_EQ(g.CursorColumn(), 3);
  EXPECT_EQ(g.CursorRow(), 0);
  g.Put("!");
  EXPECT_EQ(RowText(g, 0), "abc!");
}

TEST(MonitorGrid, OnlyChangedRowsRedrawInRunsOfOneColour) {
  MonitorGrid g;
  g.Resize(6, 3);
  const char* text = "\x07" "16777215;ab\x07" "7;cd\x07;\n\nxy";
  g.BeginFrame();
  g.Put(text);
  EXPECT_TRUE(g.RowChanged(0));
  EXPECT_FALSE(g.RowChanged(1));
  EXPECT_TRUE(g.RowChanged(2));
  std::vector<std::pair<int, std::string>> runs;
  g.ForEachRun(0, [&](int column, std::string_view chars, Colour text, Colour) {
    runs.push_back({column, std::string(chars) + "/" + std::to_string(text)});
  });
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (std::pair<int, std::string>{0, "ab/16777215"}));
  EXPECT_EQ(runs[1], (std::pair<int, std::string>{2, "cd/7"}));
  EXPECT_EQ(runs[2], (std::pair<int, std::string>{4, "  /16777215"}));

  g.BeginFrame();  // the same text again changes nothing
  g.Put(text);
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(g.RowChanged(r)) << r;

  // A shorter frame (a window scrolled to its last line) leaves no row of the
  // longer one behind.
  g.BeginFrame();
  g.Put("x");
  g.EndFrame();
  EXPECT_EQ(RowText(g, 0), "x     ");
  EXPECT_EQ(RowText(g, 2), "      ");
  EXPECT_TRUE(g.RowChanged(0));
  EXPECT_TRUE(g.RowChanged(2));
  g.BeginFrame();  // a full grid has nothing left to blank
  g.Put("123456\n\n654321\n");
  g.EndFrame();
  EXPECT_EQ(RowText(g, 2), "654321");
}

TEST(MonitorGrid, ScrollPositionsAndPictureMoves) {
  struct Case {
    ScrollCode code;
    int position, lines, rows, thumb;
    ScrollStep want;
  } cases[] = {
      {ScrollCode::kLineUp, 0, 16, 10, 0, {0, 0}},
      {ScrollCode::kLineUp, 5, 16, 10, 0, {4, 1}},
      {ScrollCode::kLineUp, 5, 16, 2, 0, {4, 0}},  // fewer than three rows: no picture move
      {ScrollCode::kLineDown, 5, 16, 10, 0, {6, -1}},
      {ScrollCode::kLineDown, 5, 16, 2, 0, {6, 0}},
      {ScrollCode::kLineDown, 15, 16, 10, 0, {15, 0}},
      {ScrollCode::kLineDown, 0, 0, 10, 0, {0, 0}},
      {ScrollCode::kPageDown, 5, 16, 10, 0, {14, 0}},
      {ScrollCode::kPageDown, 10, 16, 10, 0, {15, 0}},
      {ScrollCode::kPageUp, 5, 16, 10, 0, {0, 0}},
      {ScrollCode::kPageUp, 5, 16, 1, 0, {4, 0}},  // a page is at least a line
      {ScrollCode::kThumb, 0, 16, 10, 40, {15, 0}},
      {ScrollCode::kTop, 9, 16, 10, 0, {0, 0}},
      {ScrollCode::kBottom, 0, 16, 10, 0, {15, 0}},
  };
  for (const Case& c : cases) {
    ScrollStep s = Scroll(c.code, c.position, c.lines, c.rows, c.thumb);
    EXPECT_EQ(s.position, c.want.position) << int(c.code) << " from " << c.position;
    EXPECT_EQ(s.shift, c.want.shift) << int(c.code) << " from " << c.position;
  }

  MonitorGrid g;
  g.Resize(2, 3);
  g.Put("a\nb\nc");
  g.BeginFrame();
  g.Shift(1);
  EXPECT_EQ(RowText(g, 0), "  ");
  EXPECT_EQ(RowText(g, 1), "a ");
  EXPECT_EQ(RowText(g, 2), "b ");
  EXPECT_FALSE(g.RowChanged(2));  // the picture moved along with it
  g.Shift(-2);
  EXPECT_EQ(RowText(g, 0), "b ");
  EXPECT_EQ(RowText(g, 2), "  ");
}

TEST(MonitorGrid, HeatColoursSinkFromWhiteToBlue) {
  EXPECT_EQ(HeatColour(255), 0x9F1F1Fu);
  EXPECT_EQ(HeatColour(254), 0xFF2040u);  // red 64, green 32, blue 255
  Colour fresh = HeatColour(0);
  EXPECT_EQ(fresh >> 16, 0xFFu);
  EXPECT_GE(fresh & 0xFF, 0xF0u);
  EXPECT_GE((fresh >> 8) & 0xFF, 0xE0u);
  for (uint32_t age = 1; age < 255; ++age) {
    EXPECT_LE(HeatColour(age) & 0xFF, HeatColour(age - 1) & 0xFF) << age;
    EXPECT_LE((HeatColour(age) >> 8) & 0xFF, (HeatColour(age - 1) >> 8) & 0xFF) << age;
  }
}

TEST(MonitorGrid, IoMonitorFrameShowsValuesInTheirAgeColours) {
  machine::PortBus bus;
  ASSERT_TRUE(bus.Init(machine::PortBus::kMainPorts, nullptr));
  PortMonitor monitor;
  ASSERT_TRUE(monitor.Connect(&bus));
  bus.Out(0x31, 0x12);
  MonitorGrid g;
  g.Resize(60, 20);
  g.BeginFrame();
  WritePortRows(g, monitor, 0);
  // Row 3 is ports 0x30-0x3F; column 1 is port 0x31.
  EXPECT_EQ(RowText(g, 3).substr(0, 12), "30: ff 12 ff");
  EXPECT_EQ(g.At(0, 3).text, MonitorGrid::kWhite);
  EXPECT_EQ(g.At(7, 3).text, HeatColour(0));
  EXPECT_EQ(g.At(4, 3).text, HeatColour(255));
  EXPECT_EQ(RowText(g, 15).substr(0, 3), "f0:");
  EXPECT_EQ(RowText(g, 16), std::string(60, ' '));  // 256 ports fill 16 rows
  EXPECT_EQ(PortMonitor::AgeOf(monitor.Entry(0x31)), 1u);  // aged after the frame

  g.BeginFrame();
  WritePortRows(g, monitor, 3);  // scrolled by three lines
  EXPECT_EQ(RowText(g, 0).substr(0, 12), "30: ff 12 ff");
  EXPECT_EQ(g.At(7, 0).text, HeatColour(1));
}

TEST(MonitorGrid, RegisterMonitorFrame) {
  machine::Z80Registers main{}, sub{};
  main.pc = 0x1234, main.sp = 0xF000, main.a = 0x12, main.f = 0x34, main.i = 0xAB, main.im = 2;
  sub.pc = 0x0005, sub.af2 = 0xBEEF, sub.im = 1;
  MonitorGrid g;
  g.Resize(40, 8);
  g.BeginFrame();
  WriteRegisters(g, main, sub);
  EXPECT_EQ(RowText(g, 0), "PC:1234 SP:f000   PC:0005 SP:0000" + std::string(7, ' '));
  EXPECT_EQ(RowText(g, 1).substr(0, 7), "AF:1234");
  EXPECT_EQ(RowText(g, 4).substr(18, 7), "AF'beef");
  EXPECT_EQ(RowText(g, 6), "I :ab   IM:   2   I :00   IM:   1" + std::string(7, ' '));
}

}  // namespace
}  // namespace debugtools
