// The pacer's sleep sequence against a fake millisecond clock, and the loop's
// choice of pacing record and frame skip.
#include "console/shell/portable/frame_pacer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace shell {
namespace {

class FakeClock : public PacerClock {
 public:
  uint32_t Now() override { return now; }
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
  uint32_t now = 0xFFFFFF00;  // wraps during the tests
  std::vector<uint32_t> sleeps;
};

TEST(FramePacer, SixtyFpsSleepsSixteenAndSeventeen) {
  FakeClock clock;
  FramePacer pacer(clock);
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(pacer.Step(60));
  std::vector<uint32_t> first(clock.sleeps.begin(), clock.sleeps.begin() + 9);
  EXPECT_EQ(first, (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16}));
  EXPECT_EQ(std::accumulate(clock.sleeps.begin(), clock.sleeps.end(), 0u), 999u);
}

TEST(FramePacer, WorkTimeIsSubtracted) {
  FakeClock clock;
  FramePacer pacer(clock);
  pacer.Step(60);        // sleeps 16
  clock.now += 10;       // a frame's work
  pacer.Step(60);        // 17 - 10
  EXPECT_EQ(clock.sleeps.back(), 7u);
}

TEST(FramePacer, LateTurnsSetLateOrResynchronise) {
  FakeClock clock;
  FramePacer pacer(clock);
  pacer.Step(60);
  clock.now += 17 + 60;  // 60 ms over a 17 ms frame: three frames late
  EXPECT_TRUE(pacer.Step(60));
  size_t sleeps = clock.sleeps.size();
  clock.now += 16 + 20;  // late by less than three frames, measured from the kept lateness
  pacer.Step(60);
  EXPECT_EQ(clock.sleeps.size(), sleeps);  // still behind: no sleep

  FakeClock other;
  FramePacer resync(other);
  resync.Step(60);
  other.now += 17 + 300;  // 250 ms or more: start afresh, not late
  EXPECT_FALSE(resync.Step(60));
  resync.Step(60);  // the next frame is a full one from now
  EXPECT_EQ(other.sleeps.back(), 16u);
}

TEST(FramePacer, ZeroFpsNeverWaitsAndKeepsLate) {
  FakeClock clock;
  FramePacer pacer(clock);
  pacer.Step(60);
  clock.now += 100;
  EXPECT_TRUE(pacer.Step(60));
  size_t sleeps = clock.sleeps.size();
  EXPECT_FALSE(pacer.Step(0));  // the change of rate clears late
  clock.now += 1000;
  EXPECT_FALSE(pacer.Step(0));
  EXPECT_EQ(clock.sleeps.size(), sleeps);
}

TEST(FramePacer, ChangingTheRateRestartsAtNow) {
  FakeClock clock;
  FramePacer pacer(clock);
  pacer.Step(60);
  clock.now += 5;
  size_t before = clock.sleeps.size();
  for (int i = 0; i < 4; ++i) pacer.Step(30);  // 33.33 ms frames, counted from this moment
  std::vector<uint32_t> after(clock.sleeps.begin() + before, clock.sleeps.end());
  EXPECT_EQ(after, (std::vector<uint32_t>{33, 33, 33, 34}));
}

class DefaultsProfile : public Profile {
 public:
  int GetInt(const char*, const char*, const char*, int fallback) override { return fallback; }
  void PutString(const char*, const char*, const char*, const char*) override {}
};

TEST(PaceTurn, FrameSkipByRecord) {
  struct Case {
    PacingSettings normal;
    bool waitVBlank;
    bool late;  // the turn runs 100 ms behind
    int skip;
  };
  const Case cases[] = {
      {{0, 60, 1, 1}, false, false, 0},  // the defaults
      {{0, 60, 1, 1}, false, true, 9},   // late with automatic skipping
      {{3, 60, 0, 1}, false, true, 3},   // a fixed skip
      {{2, 60, 1, 0}, false, false, 9},  // no pacing, automatic skipping
      {{2, 60, 0, 0}, false, false, 2},
      {{0, 60, 1, 1}, true, true, 0},    // the vertical blank paces
  };
  DefaultsProfile profile;
  for (const Case& c : cases) {
    Settings settings("C:\\k.exe", "\\k.ini", profile);
    settings.normalPacing = c.normal;
    settings.display.waitVBlank = c.waitVBlank;
    FakeClock clock;
    FramePacer pacer(clock);
    PaceTurn(pacer, settings, false);
    if (c.late) clock.now += 100;
    EXPECT_EQ(PaceTurn(pacer, settings, false), c.skip);
    size_t sleeps = c.normal.pacingOn && !c.waitVBlank ? (c.late ? 1 : 2) : 0;
    EXPECT_EQ(clock.sleeps.size(), sleeps);
  }
}

TEST(PaceTurn, FastForwardTakesTheFastRecord) {
  DefaultsProfile profile;
  Settings settings("C:\\k.exe", "\\k.ini", profile);
  settings.fastPacing.fps = 120;
  FakeClock clock;
  FramePacer pacer(clock);
  PaceTurn(pacer, settings, true);
  EXPECT_EQ(clock.sleeps.back(), 8u);  // 8.33 ms frames
  PaceTurn(pacer, settings, false);
  EXPECT_EQ(clock.sleeps.back(), 16u);
}

}  // namespace
}  // namespace shell
