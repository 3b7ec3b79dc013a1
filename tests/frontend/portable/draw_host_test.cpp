// The draw manager with fake backends: mode changes and the fall-back to
// GDI, the refresh request after a change, the dirty rectangle, merged
// palette ranges and nested GUI mode.
#include "frontend/portable/draw_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend {
namespace {

using machine::DrawRect;
using machine::DrawTarget;
using machine::PaletteEntry;

struct Log {
  std::vector<std::string> calls;
  std::vector<FrameRect> draws;
  std::vector<bool> fulls;
  struct PaletteCall {
    int first, count;
    PaletteEntry first_entry;
  };
  std::vector<PaletteCall> palettes;
  std::vector<bool> gui;
  const DisplayDevice* device = nullptr;
  bool device_given = false;
  uint8_t frame[640 * 400] = {};
};

class FakeBackend : public DrawBackend {
 public:
  FakeBackend(DrawMode mode, bool fails, Log& log) : mode_(mode), fails_(fails), log_(log) {}
  ~FakeBackend() override { Note("delete"); }
  bool Init(int width, int height, const DisplayDevice* device) override {
    Note("init");
    log_.device_given = device != nullptr;
    if (device) saved_device_ = *device;
    log_.device = device ? &saved_device_ : nullptr;
    status_ = kNeedsFullRedraw;
    return !fails_ && width == 640 && height == 400;
  }
  bool Resize(int, int) override { return true; }
  bool Cleanup() override { return true; }
  void SetPalette(const PaletteEntry* entries, int first, int count) override {
    log_.palettes.push_back({first, count, entries[0]});
  }
  void QueryNewPalette() override {}
  bool Draw(const FrameRect& rect, bool full) override {
    log_.draws.push_back(rect);
    log_.fulls.push_back(full);
    return true;
  }
  bool Lock(uint8_t** pixels, int* pitch) override {
    *pixels = log_.frame;
    *pitch = 640;
    return true;
  }
  bool Unlock() override {
    status_ = 0;
    return true;
  }
  void SetGuiMode(bool on) override { log_.gui.push_back(on); }
  uint32_t GetStatus() override { return status_; }
  bool SetOption(uint32_t) override { return false; }
  void Move(int, int) override {}
  bool DrawLamps(bool) override { return true; }

 private:
  void Note(const char* what) {
    static const char* names[] = {"none", "gdi", "window", "full"};
    log_.calls.push_back(std::string(names[int(mode_)]) + " " + what);
  }
  DrawMode mode_;
  bool fails_;
  Log& log_;
  uint32_t status_ = 0;
  DisplayDevice saved_device_;
};

class FakePlatform : public DrawPlatform {
 public:
  explicit FakePlatform(Log& log) : log_(log) {}
  std::unique_ptr<DrawBackend> CreateBackend(DrawMode mode, uint32_t) override {
    ++created;
    return std::make_unique<FakeBackend>(mode, failing[int(mode)], log_);
  }
  bool FindDevice(DisplayDevice* device) override {
    device->id[0] = monitor;
    return monitor != 0;
  }
  void ShowCursor(bool show) override { cursor += show ? 1 : -1; }

  bool failing[4] = {};
  uint8_t monitor = 0;
  int created = 0;
  int cursor = 0;  // the system's show count
 private:
  Log& log_;
};

struct DrawHostTest : ::testing::Test {
  void SetUp() override {
    host.Attach(&platform);
    host.Init(640, 400, 8);
  }
  // A frame drawn by the machine: lock, unlock, present.
  void DrawFrame(const DrawRect& rect) {
    uint8_t* pixels;
    int pitch;
    ASSERT_TRUE(host.Lock(&pixels, &pitch));
    host.Unlock();
    host.Update(rect);
  }
  Log log;
  FakePlatform platform{log};
  DrawHost host;
};

TEST_F(DrawHostTest, WindowModeAsksForOneFullRedrawUntilTheNextFrame) {
  EXPECT_EQ(host.GetStatus(), 0u);  // no backend yet
  ASSERT_TRUE(host.ChangeMode(false, 0));
  EXPECT_EQ(host.mode(), DrawMode::kWindow);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"window init"}));
  EXPECT_EQ(log.gui, (std::vector<bool>{false}));

  // Bit 1 stays until a Lock / Unlock completes, even across status reads.
  EXPECT_EQ(host.GetStatus(), DrawTarget::kReady | DrawTarget::kFullRefresh);
  EXPECT_EQ(host.GetStatus() & DrawTarget::kFullRefresh, DrawTarget::kFullRefresh);
  DrawFrame({0, 0, 639, 399});
  EXPECT_EQ(host.GetStatus(), DrawTarget::kReady);
  ASSERT_EQ(log.draws.size(), 1u);
  EXPECT_TRUE(log.fulls[0]);  // the first paint after a change is full

  // The same mode again keeps the backend.
  EXPECT_TRUE(host.ChangeMode(false, 0));
  EXPECT_EQ(platform.created, 1);
}

TEST_F(DrawHostTest, AFailingBackendFallsBackToGdi) {
  platform.failing[int(DrawMode::kFullScreen)] = true;
  platform.monitor = 7;
  EXPECT_FALSE(host.ChangeMode(true, 0));
  EXPECT_EQ(host.mode(), DrawMode::kGdi);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"full init", "full delete", "gdi init"}));
  EXPECT_FALSE(log.device_given);  // GDI is not tied to a monitor's device
  EXPECT_EQ(platform.cursor, 0);   // never went full screen, cursor untouched
  uint8_t* pixels;
  int pitch;
  EXPECT_TRUE(host.Lock(&pixels, &pitch));
  host.Unlock();

  // Nothing at all: no backend, no drawing, retried at the next change.
  platform.failing[int(DrawMode::kGdi)] = true;
  platform.failing[int(DrawMode::kWindow)] = true;
  EXPECT_FALSE(host.ChangeMode(false, 0));
  EXPECT_EQ(host.mode(), DrawMode::kNone);
  EXPECT_FALSE(host.Lock(&pixels, &pitch));
  EXPECT_EQ(host.GetStatus(), 0u);
  host.Update({0, 0, 10, 10});
  EXPECT_TRUE(log.draws.empty());
}

TEST_F(DrawHostTest, FullScreenGetsTheMonitorsDeviceAndHidesTheCursor) {
  platform.monitor = 9;
  ASSERT_TRUE(host.ChangeMode(true, 0));
  ASSERT_TRUE(log.device_given);
  EXPECT_EQ(log.device->id[0], 9);
  EXPECT_EQ(platform.cursor, -1);
  log.gui.clear();
  ASSERT_TRUE(host.ChangeMode(false, 0));
  EXPECT_EQ(platform.cursor, 0);
  // The old backend is told GUI mode before it goes, the new one is not in it.
  EXPECT_EQ(log.gui, (std::vector<bool>{true, false}));
  EXPECT_EQ(log.calls.back(), "window init");
}

TEST_F(DrawHostTest, UpdateRectanglesAreClippedToTheFrame) {
  ASSERT_TRUE(host.ChangeMode(false, 0));
  struct Case {
    DrawRect changed;
    FrameRect drawn;
  };
  const Case cases[] = {
      {{0, 0, 639, 399}, {0, 0, 640, 400}},          // the last column and line included
      {{-8, -3, 700, 450}, {0, 0, 640, 400}},        // beyond the frame
      {{128, 200, 255, 201}, {128, 200, 256, 202}},  // one block, two lines
      {{0x7FFF, 0x7FFF, -1, -1}, {0x7FFF, 0x7FFF, 0, 0}},  // nothing changed: empty
  };
  for (const Case& c : cases) {
    DrawFrame(c.changed);
    const FrameRect& r = log.draws.back();
    EXPECT_EQ(r.left, c.drawn.left);
    EXPECT_EQ(r.top, c.drawn.top);
    EXPECT_EQ(r.right, c.drawn.right);
    EXPECT_EQ(r.bottom, c.drawn.bottom);
  }
}

TEST_F(DrawHostTest, PaletteChangesBeforeAPaintArePushedAsOneRange) {
  ASSERT_TRUE(host.ChangeMode(false, 0));
  const PaletteEntry low[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  const PaletteEntry high[1] = {{7, 8, 9, 0}};
  host.SetPalette(200, 1, high);
  host.SetPalette(10, 2, low);
  EXPECT_TRUE(log.palettes.empty());  // nothing pushed before the paint
  DrawFrame({0, 0, 0, 0});
  ASSERT_EQ(log.palettes.size(), 1u);
  EXPECT_EQ(log.palettes[0].first, 10);
  EXPECT_EQ(log.palettes[0].count, 191);
  EXPECT_EQ(log.palettes[0].first_entry.red, 1);
  DrawFrame({0, 0, 0, 0});
  EXPECT_EQ(log.palettes.size(), 1u);  // the range was reset

  // A range reaching past entry 255 is cut at the end of the palette.
  PaletteEntry many[8] = {};
  host.SetPalette(252, 8, many);
  DrawFrame({0, 0, 0, 0});
  EXPECT_EQ(log.palettes.back().first, 252);
  EXPECT_EQ(log.palettes.back().count, 4);
}

TEST_F(DrawHostTest, UpdatesWaitWhileThePictureIsHidden) {
  ASSERT_TRUE(host.ChangeMode(false, 0));
  host.SetVisible(false);  // minimised
  host.Update({0, 0, 9, 9});
  EXPECT_TRUE(log.draws.empty());
  EXPECT_EQ(host.GetStatus() & DrawTarget::kReady, 0u);
  host.Update({20, 20, 29, 29});  // ignored while one is pending
  host.SetVisible(true);
  host.Invalidate();  // WM_PAINT
  ASSERT_EQ(log.draws.size(), 1u);
  EXPECT_TRUE(log.fulls[0]);
  EXPECT_EQ(log.draws[0].right, 10);
  EXPECT_EQ(host.GetStatus() & DrawTarget::kReady, DrawTarget::kReady);
}

TEST_F(DrawHostTest, NestedGuiModeSwitchesOnlyAtTheOutermostLevel) {
  ASSERT_TRUE(host.ChangeMode(true, 0));
  log.gui.clear();
  host.SetGuiMode(true);
  host.SetGuiMode(true);
  host.SetGuiMode(false);
  EXPECT_EQ(log.gui, (std::vector<bool>{true}));
  EXPECT_EQ(platform.cursor, 0);  // shown over the menu
  host.SetGuiMode(false);
  EXPECT_EQ(log.gui, (std::vector<bool>{true, false}));
  EXPECT_EQ(platform.cursor, -1);
}

TEST_F(DrawHostTest, ALeaveWithoutItsEnterDoesNotLoseTheNextMenu) {
  ASSERT_TRUE(host.ChangeMode(false, 0));
  host.SetGuiMode(true);          // a menu opens
  ASSERT_TRUE(host.ChangeMode(true, 0));  // the mode changes under it
  log.gui.clear();
  host.SetGuiMode(false);         // the menu closes
  EXPECT_EQ(host.gui_depth(), 0);
  EXPECT_TRUE(log.gui.empty());
  host.SetGuiMode(true);          // the next menu must be shown
  EXPECT_EQ(log.gui, (std::vector<bool>{true}));
}

TEST_F(DrawHostTest, ASecondLockFailsInsteadOfWaitingOnItself) {
  ASSERT_TRUE(host.ChangeMode(false, 0));
  uint8_t* pixels;
  int pitch;
  ASSERT_TRUE(host.Lock(&pixels, &pitch));
  EXPECT_EQ(pitch, 640);
  EXPECT_FALSE(host.Lock(&pixels, &pitch));
  EXPECT_TRUE(host.Unlock());
  EXPECT_FALSE(host.Unlock());
  EXPECT_TRUE(host.Lock(&pixels, &pitch));
  host.Unlock();
}

}  // namespace
}  // namespace frontend
