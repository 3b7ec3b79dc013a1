// Status lamps: drive-lamp sequences across frames with the deferred state,
// lock lamps, what the window is asked to redraw, the part edges with room
// for every label, and the timed messages of part 0.
#include "frontend/portable/status_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

namespace frontend {
namespace {

class FakeStatusWindow : public StatusWindow {
 public:
  bool Exists() override { return exists; }
  void RedrawLamp(int part) override { redrawn.push_back(part); }
  void ShowText(const char* text) override { texts.push_back(text); }
  void StartMessageTimer(uint32_t ms) override { timer = int(ms); }
  void StopMessageTimer() override { timer = -1; }
  uint32_t Ticks() override { return now; }

  bool exists = true;
  std::vector<int> redrawn;
  std::vector<std::string> texts;
  int timer = -1;
  uint32_t now = 0xFFFFF000u;  // wraps during the tests
};

TEST(StatusBar, DriveLampSequences) {
  struct Call {
    bool kind, on;
  };
  // One emulated frame: the floppy controller's calls, then the frame's
  // update; what the window then draws and whether it was asked to.
  struct Frame {
    std::vector<Call> calls;
    bool lit, hd, redrawn;
  };
  struct Case {
    const char* what;
    std::vector<Frame> frames;
  };
  const Case cases[] = {
      {"an access within one frame is lit for that frame",
       {{{{false, true}, {false, false}}, true, false, true},
        {{}, false, false, true},
        {{}, false, false, false}}},
      {"an access over two frames goes out a frame after its end",
       {{{{false, true}}, true, false, true},
        {{}, true, false, false},
        {{{false, false}}, true, false, false},
        {{}, false, false, true}}},
      {"a high-density access keeps its picture",
       {{{{true, true}, {true, false}}, true, true, true}, {{}, false, true, true}}},
      {"on, off, on in one frame stays on",
       {{{{false, true}, {false, false}, {false, true}}, true, false, true},
        {{}, true, false, false},
        {{{false, false}}, false, false, true}}},
  };
  for (const Case& c : cases) {
    StatusBar bar;
    FakeStatusWindow window;
    bar.SetWindow(&window);
    int n = 0;
    for (const Frame& f : c.frames) {
      window.redrawn.clear();
      for (const Call& call : f.calls) bar.SetDriveLamp(1, call.kind, call.on);
      bar.Update();
      uint32_t shown = bar.ShownWord(StatusBar::kDrive1);
      EXPECT_EQ(StatusBar::IsLit(shown), f.lit) << c.what << ", frame " << n;
      EXPECT_EQ(StatusBar::PictureOf(StatusBar::kDrive1, shown),
                f.hd ? StatusBar::kPictureDriveHD : StatusBar::kPictureDrive)
          << c.what << ", frame " << n;
      EXPECT_EQ(window.redrawn, f.redrawn ? std::vector<int>{2} : std::vector<int>{}) << c.what << ", frame " << n;
      EXPECT_EQ(bar.ShownWord(StatusBar::kDrive0), 0u);
      ++n;
    }
  }
}

TEST(StatusBar, LockLampsAndAHiddenWindow) {
  StatusBar bar;
  FakeStatusWindow window;
  bar.SetWindow(&window);
  bar.SetLockLamp(StatusBar::kCapsLock, true);
  bar.SetLockLamp(StatusBar::kKanaLock, true);
  bar.Update();
  EXPECT_EQ(window.redrawn, (std::vector<int>{3, 4}));
  EXPECT_EQ(StatusBar::PictureOf(StatusBar::kKanaLamp, bar.ShownWord(StatusBar::kKanaLamp)),
            StatusBar::kPictureLock);

  // Full screen: nothing is posted, but the state moves on.
  window.exists = false;
  window.redrawn.clear();
  bar.SetLockLamp(StatusBar::kCapsLock, false);
  bar.Update();
  EXPECT_TRUE(window.redrawn.empty());
  EXPECT_FALSE(StatusBar::IsLit(bar.ShownWord(StatusBar::kCapsLamp)));
}

TEST(StatusBar, PartEdgesGiveTheLampsTheirWidths) {
  auto edges = StatusBar::PartEdges(640, 32);
  EXPECT_EQ(edges, (std::array<int, 5>{396, 464, 532, 586, 640}));
  EXPECT_EQ(edges[1] - edges[0], 32 + 36);  // drive lamps
  EXPECT_EQ(edges[4] - edges[3], 32 + 22);  // lock lamps
}

TEST(StatusBar, LampTextWidthFitsEveryLabel) {
  // Pictures as the program's: drives 30 wide, locks 16; a frame of 4.
  const std::array<int, 4> pictures{30, 30, 16, 16};
  struct Case {
    const char* what;
    int char_width;
    std::array<int, 4> labels;
    int want;
  };
  const Case cases[] = {
      // Labels that fit in four average characters keep that width.
      {"fitting font", 8, {28, 28, 30, 16}, 32},
      {"fits to the pixel", 7, {26, 26, 26, 20}, 28},
      // A font narrow on average but wide in these letters (the
      // proportional face Wine substitutes: 24 would cut "FDD1" to "DD1").
      {"drive label wider", 6, {33, 33, 31, 22}, 4 + 30 + 2 + 33 + 2 - 36},
      {"lock label wider", 5, {24, 24, 40, 24}, 4 + 16 + 2 + 40 + 2 - 22},
      {"kana label wider", 6, {24, 24, 24, 44}, 4 + 16 + 2 + 44 + 2 - 22},
      // Nothing measured: the average alone.
      {"no extents", 6, {0, 0, 0, 0}, 24},
  };
  for (const Case& c : cases) {
    StatusBar::LampMetrics m;
    m.char_width = c.char_width;
    m.label = c.labels;
    m.picture = pictures;
    m.frame = 4;
    int width = StatusBar::LampTextWidth(m);
    EXPECT_EQ(width, c.want) << c.what;
    // Every label then has its room between picture + 2 and edge - 2.
    auto edges = StatusBar::PartEdges(640, width);
    for (int lamp = 0; lamp < 4; ++lamp) {
      int part = edges[lamp + 1] - edges[lamp];
      EXPECT_LE(m.frame + pictures[lamp] + 2 + c.labels[lamp] + 2, part) << c.what << " lamp " << lamp;
    }
  }
}

TEST(StatusBar, TimedMessagesByPriority) {
  StatusBar bar;
  FakeStatusWindow window;
  bar.SetWindow(&window);
  uint32_t start = window.now;
  bar.Update();
  EXPECT_TRUE(window.texts.empty());  // nothing pending: part 0 untouched

  EXPECT_TRUE(bar.PostText(3, 2000, "Drive %d", 1));
  EXPECT_TRUE(bar.PostText(8, 3000, "later"));
  bar.Update();
  EXPECT_EQ(window.texts.back(), "Drive 1");
  EXPECT_EQ(window.timer, 2000);

  EXPECT_TRUE(bar.PostText(8, 0, "ignored"));  // a more urgent one is shown
  window.now = start + 2000;
  bar.ShowNextMessage();  // the timer
  EXPECT_EQ(window.texts.back(), "later");
  EXPECT_EQ(window.timer, 1000);

  window.now = start + 3000;
  bar.ShowNextMessage();
  EXPECT_EQ(window.texts.back(), "");
  EXPECT_EQ(window.timer, -1);

  bar.PostText(5, 0, "%s", std::string(300, 'x').c_str());
  bar.PostText(10000, 0, "never");
  bar.Update();
  EXPECT_EQ(window.texts.back(), std::string(127, 'x'));
  EXPECT_EQ(window.timer, -1);
  bar.ShowNextMessage();  // shown once, then gone
  EXPECT_EQ(window.texts.back(), "");
}

// The UI thread hands the window over while the emulation thread is already
// updating every frame; the frames after the hand-over reach the window.
TEST(StatusBar, TheWindowIsHandedOverWhileFramesRun) {
  StatusBar bar;
  FakeStatusWindow window;
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread emulation([&] {
    for (int i = 0; !stop; ++i) {
      bar.SetLockLamp(StatusBar::kCapsLock, i & 1);
      bar.Update();
      ++frames;
    }
  });
  while (frames < 100) std::this_thread::yield();
  bar.SetWindow(&window);
  int seen = frames;
  while (frames < seen + 100) std::this_thread::yield();
  stop = true;
  emulation.join();
  EXPECT_FALSE(window.redrawn.empty());
  bar.SetWindow(nullptr);
}

}  // namespace
}  // namespace frontend
