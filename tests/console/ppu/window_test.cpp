// Window span lists: the case table, all four logics, and every list
// against an independent model on a half-column grid.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "console/ppu/window.h"
#include "ppu_rig.h"

namespace ppu_test {
namespace {

using console::PpuWindow;
using console::SpanList;

// Flattens a span list into (start, end) pairs, so gtest can compare whole lists and print both of
// them on a mismatch.
std::vector<std::pair<int, int>> Spans(const SpanList& l) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < l.count; ++i) out.emplace_back(l.starts[i], l.ends[i]);
  return out;
}
using V = std::vector<std::pair<int, int>>;

// Pairs a rig with a PpuWindow built over the rig's bus. The window reads the registers written
// through Set only when Update runs, so every test writes first and updates after.
struct WindowRig {
  Rig rig;
  PpuWindow w{rig.bus};
  void Set(uint16_t a, uint8_t v) { rig.Reg(a, v); }
};

TEST(Window, CaseTable) {
  struct Case {
    const char* what;
    int w12sel, wh0, wh1, wh2, wh3, wbglog;
    V bg1;
  };
  // Each list gives the columns where BG1 stays visible, as closed spans that keep the window's
  // own edges. Window [50,100] hides 51-99 and leaves {0,50} and {100,255}. OR of [10,50] and
  // [30,80] covers [10,80], so only {0,10} and {80,255} remain. AND of the touching windows covers
  // only column 50, leaving two spans that meet there.
  const Case cases[] = {
      {"window 1 [50,100]", 0x02, 50, 100, 0, 0, 0, {{0, 50}, {100, 255}}},
      {"window 1 [50,100] inverted", 0x03, 50, 100, 0, 0, 0, {{50, 100}}},
      {"left above right", 0x02, 100, 50, 0, 0, 0, {{0, 255}}},
      {"left above right inverted", 0x03, 100, 50, 0, 0, 0, {}},
      {"window [0,255]", 0x02, 0, 255, 0, 0, 0, {}},
      {"left equals right inverted", 0x03, 70, 70, 0, 0, 0, {}},
      {"OR", 0x0A, 10, 50, 30, 80, 0, {{0, 10}, {80, 255}}},
      {"AND", 0x0A, 10, 50, 30, 80, 1, {{0, 30}, {50, 255}}},
      {"XOR", 0x0A, 10, 50, 30, 80, 2, {{0, 10}, {30, 50}, {80, 255}}},
      {"XNOR", 0x0A, 10, 50, 30, 80, 3, {{10, 30}, {50, 80}}},
      {"window 2 alone", 0x08, 10, 50, 30, 80, 0, {{0, 30}, {80, 255}}},
      {"OR of disjoint windows", 0x0A, 10, 20, 40, 60, 0, {{0, 10}, {20, 40}, {60, 255}}},
      {"AND of touching windows", 0x0A, 10, 50, 50, 80, 1, {{0, 50}, {50, 255}}},
  };
  for (const Case& c : cases) {
    WindowRig r;
    r.Set(0x2123, uint8_t(c.w12sel));
    r.Set(0x2126, uint8_t(c.wh0));
    r.Set(0x2127, uint8_t(c.wh1));
    r.Set(0x2128, uint8_t(c.wh2));
    r.Set(0x2129, uint8_t(c.wh3));
    r.Set(0x212A, uint8_t(c.wbglog));
    r.Set(0x212E, 0x01);  // TMW: BG1
    r.w.Update();
    EXPECT_EQ(Spans(r.w.Main(0)), c.bg1) << c.what;
    // With TSW clear, the sub-screen list is the whole line.
    EXPECT_EQ(Spans(r.w.Sub(0)), (V{{0, 255}})) << c.what << ": TSW clear";
  }
}

TEST(Window, ColourWindowClipAndAllowLists) {
  struct Case {
    int cgwsel, wobjsel;
    V clip, allow;
  };
  // Colour window = window 1 [40, 60].
  const Case cases[] = {
      {0x00, 0x20, {}, {{0, 255}}},
      {0xC0, 0x20, {{0, 255}}, {{0, 255}}},
      {0x40, 0x20, {{0, 40}, {60, 255}}, {{0, 255}}},
      {0x80, 0x20, {{40, 60}}, {{0, 255}}},
      {0x10, 0x20, {}, {{40, 60}}},
      {0x20, 0x20, {}, {{0, 40}, {60, 255}}},
      {0x30, 0x20, {}, {}},
      {0x50, 0x00, {}, {{0, 255}}},  // no colour window enabled
  };
  // Going by the rows, CGWSEL 0x40 clips outside [40,60] and 0x80 inside it. For the allow list,
  // 0x10 gives the inside, 0x20 the outside and 0x30 nothing. With WOBJSEL 0, no colour window is
  // enabled, and 0x50 yields no clip and a full allow list.
  for (const Case& c : cases) {
    WindowRig r;
    r.Set(0x2125, uint8_t(c.wobjsel));
    r.Set(0x2126, 40);
    r.Set(0x2127, 60);
    r.Set(0x2130, uint8_t(c.cgwsel));
    r.w.Update();
    EXPECT_EQ(Spans(r.w.Main(PpuWindow::kClip)), c.clip) << std::hex << c.cgwsel;
    EXPECT_EQ(Spans(r.w.Sub(PpuWindow::kAllow)), c.allow) << std::hex << c.cgwsel;
  }
}

TEST(Window, SpanOperations) {
  SpanList l;
  // An empty list inverts to the whole line.
  PpuWindow::InvertSpans(l);
  EXPECT_EQ(Spans(l), (V{{0, 255}}));
  l.count = 3;
  l.starts[0] = 0; l.ends[0] = 10;
  l.starts[1] = 20; l.ends[1] = 30;
  l.starts[2] = 40; l.ends[2] = 255;
  // Inversion keeps the shared ends, so the gaps are {10,20} and {30,40}. Spans touching 0 and 255
  // leave no empty span at the ends of the line.
  PpuWindow::InvertSpans(l);
  EXPECT_EQ(Spans(l), (V{{10, 20}, {30, 40}}));
  l.count = 3;
  l.starts[0] = 0; l.ends[0] = 0;
  l.starts[1] = 5; l.ends[1] = 9;
  l.starts[2] = 255; l.ends[2] = 255;
  // Compaction drops spans whose start equals their end: {0,0} and {255,255} go, and {5,9} stays.
  PpuWindow::CompactSpans(l);
  EXPECT_EQ(Spans(l), (V{{5, 9}}));
}

TEST(Window, HiresDoublesEveryListOnlyInModes5And6) {
  for (int mode : {1, 5}) {
    WindowRig r;
    r.Set(0x2105, uint8_t(mode));
    r.Set(0x2123, 0x02);
    r.Set(0x2126, 50);
    r.Set(0x2127, 100);
    r.Set(0x212E, 0x01);
    // Only mode 5 doubles the lists. {0,50},{100,255} becomes {0,100},{200,510}, and BG2's full
    // list becomes {0,510}. Mode 1 keeps its 256-column lists even with hires output set.
    r.w.SetHiresOutput(true);
    r.w.Update();
    if (mode == 5) {
      EXPECT_EQ(Spans(r.w.Main(0)), (V{{0, 100}, {200, 510}}));
      EXPECT_EQ(Spans(r.w.Main(1)), (V{{0, 510}}));
    } else {
      EXPECT_EQ(Spans(r.w.Main(0)), (V{{0, 50}, {100, 255}}));
    }
  }
}

// The independent model: sets on a grid of half columns, so that closed
// intervals, their shared ends and the closure of a difference are exact.
using Grid = std::vector<bool>;  // 511 points: 2 x column, and the gaps between

Grid Area(int l, int r, bool inverted) {
  // A window whose left edge is above its right becomes the point 0. Plain, Invert turns that
  // point into the full line; inverted, it covers every point and leaves nothing visible, as the
  // "left above right" rows expect.
  if (l > r) l = r = 0;
  Grid g(511, false);
  for (int i = 0; i < 511; ++i) {
    const bool in = i >= 2 * l && i <= 2 * r;
    // An inverted window takes the closure of its complement, so points 2l and 2r belong to both
    // the window and its inverse.
    g[size_t(i)] = inverted ? (i <= 2 * l || i >= 2 * r) : in;
  }
  return g;
}

// Runs of a grid, closed outward to whole columns, touching runs merged.
V RunsOf(const Grid& g) {
  V out;
  for (int i = 0; i < 511;) {
    if (!g[size_t(i)]) { ++i; continue; }
    int j = i;
    while (j + 1 < 511 && g[size_t(j + 1)]) ++j;
    // A run over half points i..j closes outward to whole columns. For example, a run over 20..101
    // gives columns 10..51.
    const int s = i / 2, e = (j + 1) / 2;
    if (!out.empty() && s <= out.back().second) out.back().second = std::max(out.back().second, e);
    else out.emplace_back(s, e);
    i = j + 1;
  }
  return out;
}

// The list of a layer from its area, by the shared-boundary rules.
V Invert(const V& area) {
  V out;
  int from = 0;
  for (auto [s, e] : area) {
    // Each gap runs from one run's end to the next run's start, sharing both, so area {10,80}
    // yields {0,10} and {80,255}. Gaps whose start equals their end are dropped below.
    out.emplace_back(from, s);
    from = e;
  }
  out.emplace_back(from, 255);
  V kept;
  for (auto [s, e] : out)
    if (s < e) kept.emplace_back(s, e);
  return kept;
}
V Compact(const V& in) {
  // For XNOR, the visible list is the XOR area itself, taken without inversion but with
  // single-column runs removed.
  V kept;
  for (auto [s, e] : in)
    if (s < e) kept.emplace_back(s, e);
  return kept;
}

TEST(Window, EveryCombinationMatchesTheGridModel) {
  // The edge values include both line ends, neighbouring pairs and 100's neighbours, so random
  // picks often give equal, adjacent, reversed or full-width windows.
  const int edges[] = {0, 1, 2, 50, 99, 100, 101, 200, 254, 255};
  std::mt19937 rng(3);
  // One rig serves every check. Each pass rewrites every register the list depends on before
  // Update.
  WindowRig r;
  r.Set(0x212E, 0x01);
  int checked = 0;
  for (int nibble = 0; nibble < 16; ++nibble)
    for (int logic = 0; logic < 4; ++logic)
      for (int k = 0; k < 60; ++k) {
        const int l1 = edges[rng() % 10], r1 = edges[rng() % 10], l2 = edges[rng() % 10], r2 = edges[rng() % 10];
        r.Set(0x2123, uint8_t(nibble));
        r.Set(0x2126, uint8_t(l1));
        r.Set(0x2127, uint8_t(r1));
        r.Set(0x2128, uint8_t(l2));
        r.Set(0x2129, uint8_t(r2));
        r.Set(0x212A, uint8_t(logic));
        r.w.Update();
        // Bit 1 enables window 1 and bit 0 inverts it; bits 3 and 2 do the same for window 2.
        const bool e1 = nibble & 2, e2 = nibble & 8;
        V want;
        if (!e1 && !e2) {
          want = {{0, 255}};
        } else {
          const Grid a = Area(l1, r1, nibble & 1), b = Area(l2, r2, nibble & 4);
          Grid g(511);
          for (size_t i = 0; i < 511; ++i) {
            // Logics 2 and 3 both build the XOR area; the choice below inverts it for XOR and
            // keeps it for XNOR.
            if (e1 && e2) g[i] = logic == 0 ? (a[i] || b[i]) : logic == 1 ? (a[i] && b[i]) : (a[i] != b[i]);
            else g[i] = e1 ? a[i] : b[i];
          }
          const V area = RunsOf(g);
          want = (e1 && e2 && logic == 3) ? Compact(area) : Invert(area);
        }
        ASSERT_EQ(Spans(r.w.Main(0)), want)
            << "nibble " << nibble << " logic " << logic << " w1 " << l1 << "," << r1 << " w2 " << l2 << "," << r2;
        ++checked;
      }
  EXPECT_EQ(checked, 16 * 4 * 60);
}

}  // namespace
}  // namespace ppu_test
