// The full-screen lamp strip below the picture: which of the four lamps to
// draw again each frame, and whether the strip is then blitted or cleared.
// The drawing itself belongs to the full-screen backend.
#pragma once

#include <cstdint>

#include "frontend/portable/status_bar.h"

namespace frontend {

class LampStrip {
 public:
  static constexpr int kLampX[StatusBar::kLamps] = {360, 435, 510, 585};
  static constexpr int kLampY = 450;

  enum Result : int {
    kUnchanged = 0,   // nothing to show
    kBlit = 1,        // lamps were drawn into the back buffer: blit the strip
    kClear = 2,       // the emulated screen is hidden: fill the strip black
    kLost = 3,        // drawing failed; the strip stays dirty for next time
  };

  // What the backend draws one lamp with; false when its surface was lost.
  class Painter {
   public:
    virtual bool DrawLamp(int lamp, int x, int y, bool on, StatusBar::LampPicture picture, bool clear_strip) = 0;

   protected:
    ~Painter() = default;
  };

  void MarkDirty() { dirty_ = true; }
  bool dirty() const { return dirty_; }
  bool visible() const { return visible_; }

  // One refresh of the strip from the status bar's lamps.
  Result Refresh(StatusBar& bar, bool screen_visible, Painter& painter);

 private:
  uint32_t drawn_[StatusBar::kLamps] = {};
  bool visible_ = false;
  bool dirty_ = true;
};

}  // namespace frontend
