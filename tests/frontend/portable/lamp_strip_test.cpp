// The full-screen lamp strip: what is drawn again each frame, the clear of
// the strip while the emulated screen is hidden, and recovery from a lost
// surface.
#include "frontend/portable/lamp_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend {
namespace {

class FakePainter : public LampStrip::Painter {
 public:
  bool DrawLamp(int lamp, int x, int y, bool on, StatusBar::LampPicture picture, bool clear_strip) override {
    if (fail) return false;
    std::string s = std::to_string(lamp) + (on ? "+" : "-") + std::to_string(int(picture));
    if (clear_strip) s = "clear " + s;
    drawn.push_back(s);
    xs.push_back(x);
    EXPECT_EQ(y, 450);
    return true;
  }
  std::vector<std::string> drawn;
  std::vector<int> xs;
  bool fail = false;
};

TEST(LampStrip, DrawsWhatChangedOncePerFrame) {
  StatusBar bar;
  LampStrip strip;
  FakePainter painter;
  bar.Update();
  EXPECT_EQ(strip.Refresh(bar, true, painter), LampStrip::kBlit);
  EXPECT_EQ(painter.drawn, (std::vector<std::string>{"clear 0-1", "1-1", "2-0", "3-0"}));
  EXPECT_EQ(painter.xs, (std::vector<int>{360, 435, 510, 585}));

  painter.drawn.clear();
  bar.Update();
  EXPECT_EQ(strip.Refresh(bar, true, painter), LampStrip::kUnchanged);
  EXPECT_TRUE(painter.drawn.empty());

  // A high-density access within one frame: lit for that frame, then out.
  bar.SetDriveLamp(1, true, true);
  bar.SetDriveLamp(1, true, false);
  bar.SetLockLamp(StatusBar::kCapsLock, true);
  bar.Update();
  EXPECT_EQ(strip.Refresh(bar, true, painter), LampStrip::kBlit);
  bar.Update();
  strip.Refresh(bar, true, painter);
  EXPECT_EQ(painter.drawn, (std::vector<std::string>{"1+2", "2+0", "1-2"}));
}

TEST(LampStrip, AHiddenScreenClearsTheStripOnce) {
  StatusBar bar;
  LampStrip strip;
  FakePainter painter;
  strip.Refresh(bar, true, painter);
  painter.drawn.clear();
  EXPECT_EQ(strip.Refresh(bar, false, painter), LampStrip::kClear);  // the logo starts
  EXPECT_TRUE(painter.drawn.empty());
  EXPECT_EQ(strip.Refresh(bar, false, painter), LampStrip::kUnchanged);
  EXPECT_EQ(strip.Refresh(bar, true, painter), LampStrip::kBlit);  // back: all four again
  EXPECT_EQ(painter.drawn.size(), 4u);
}

TEST(LampStrip, ALostSurfaceRedrawsEverythingNextTime) {
  StatusBar bar;
  LampStrip strip;
  FakePainter painter;
  strip.Refresh(bar, true, painter);
  bar.SetLockLamp(StatusBar::kKanaLock, true);
  bar.Update();
  painter.fail = true;
  EXPECT_EQ(strip.Refresh(bar, true, painter), LampStrip::kLost);
  painter.fail = false;
  painter.drawn.clear();
  EXPECT_EQ(strip.Refresh(bar, true, painter), LampStrip::kBlit);
  EXPECT_EQ(painter.drawn, (std::vector<std::string>{"clear 0-1", "1-1", "2-0", "3+0"}));
}

}  // namespace
}  // namespace frontend
