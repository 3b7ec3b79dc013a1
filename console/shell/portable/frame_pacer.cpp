/*
 * Paces the main loop to a wanted frame rate. Step sleeps off whatever is left of each frame's
 * time and reports when the loop runs well behind. PaceTurn chooses normal or fast settings and
 * turns that report into a frame-skip count. Times are kept in 1/65536 ms, so uneven frame lengths
 * add up exactly.
 */
#include "console/shell/portable/frame_pacer.h"

namespace shell {
namespace {

constexpr uint32_t kMsUnits = 65536000;  // one second in 1/65536 ms
constexpr uint32_t kResyncMs = 250;
constexpr int kLateSkip = 9;

}  // namespace

bool FramePacer::Step(int wantedFps) {
  if (!started_) {
    started_ = true;
    base_ = clock_.Now();
    late_ = false;
    fps_ = 60;
    // 65536000 / 60 = 1092266 units, about 16.67 ms.
    period_ = kMsUnits / 60;
    fraction_ = 0;
  }
  if (wantedFps != fps_) {
    base_ = clock_.Now();
    late_ = false;
    fps_ = wantedFps;
    if (fps_ != 0) {
      fraction_ = 0;
      period_ = kMsUnits / uint32_t(fps_);
    }
  }
  uint32_t now = clock_.Now();
  // A rate of 0 turns pacing off, and Step returns the last late_, which a rate change has set to
  // false.
  if (fps_ == 0) return late_;

  // The low 16 bits carry the remainder. At 60 fps the frames come out as 16, 17 and 16 ms, since
  // 1092266 >> 16 = 16 with 43690 left over, and 43690 + 1092266 >> 16 = 17.
  fraction_ = (fraction_ & 0xFFFF) + period_;
  uint32_t frameMs = fraction_ >> 16;
  uint32_t elapsed = now - base_;
  if (elapsed < frameMs) {
    late_ = false;
    clock_.Sleep(frameMs - elapsed);
    base_ += frameMs;
  } else {
    uint32_t over = elapsed - frameMs;
    if (over >= kResyncMs) over = 0;  // resynchronise instead of catching up
    // Late means three frames behind or more; at 16 ms frames that is 48 ms over.
    late_ = over >= 3 * frameMs;
    // The lag is kept in base_, so the following frames get less time and catch up.
    base_ = now - over;
  }
  return late_;
}

int PaceTurn(FramePacer& pacer, const Settings& settings, bool fastHeld) {
  if (settings.display.waitVBlank) return 0;  // the present waits for the blank instead
  const PacingSettings& p = fastHeld ? settings.fastPacing : settings.normalPacing;
  if (p.pacingOn) {
    bool late = pacer.Step(p.fps);
    if (p.autoSkip) return late ? kLateSkip : 0;
    return p.frameSkip;
  }
  // Without pacing, auto skip always skips kLateSkip frames.
  return p.autoSkip ? kLateSkip : p.frameSkip;
}

}  // namespace shell
