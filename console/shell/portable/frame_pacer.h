// Paces the loop's turns to a frame rate with a millisecond clock and Sleep.
#pragma once

#include <cstdint>

#include "console/shell/portable/settings.h"

namespace shell {

class PacerClock {
 public:
  virtual ~PacerClock() = default;
  virtual uint32_t Now() = 0;  // milliseconds, wrapping
  virtual void Sleep(uint32_t ms) = 0;
};

class FramePacer {
 public:
  explicit FramePacer(PacerClock& clock) : clock_(clock) {}

  // One turn at `wantedFps`: sleeps out the rest of the frame, or notes how late
  // the turn is. Returns `late`: at least three frames behind.
  bool Step(int wantedFps);
  bool late() const { return late_; }

 private:
  PacerClock& clock_;
  bool started_ = false;
  int fps_ = 0;
  uint32_t period_ = 0;    // one frame in 1/65536 ms
  uint32_t fraction_ = 0;  // the part of a millisecond not yet waited
  uint32_t base_ = 0;      // clock value at the current frame's start
  bool late_ = false;
};

// Steps 3 to 7 of a loop turn: paces the turn and returns the frame-skip count
// to hand to the host. `fastHeld`: the fast-forward hotkey is active.
int PaceTurn(FramePacer& pacer, const Settings& settings, bool fastHeld);

}  // namespace shell
