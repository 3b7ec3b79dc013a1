// The lamp strip's refresh decisions.
#include "frontend/portable/lamp_strip.h"

namespace frontend {

LampStrip::Result LampStrip::Refresh(StatusBar& bar, bool screen_visible, Painter& painter) {
  if (screen_visible != visible_) dirty_ = true;
  visible_ = screen_visible;
  Result result = kUnchanged;
  if (screen_visible || !dirty_) {
    bool clear_strip = dirty_;
    for (int i = 0; i < StatusBar::kLamps; ++i) {
      // The state the frame's update took, as in the window's status bar: a
      // lamp lit and put out within one frame still shows for a frame.
      uint32_t shown = bar.ShownWord(i);
      if (dirty_ || ((shown ^ drawn_[i]) & StatusBar::kLampShown)) {
        drawn_[i] = shown;
        if (!painter.DrawLamp(i, kLampX[i], kLampY, StatusBar::IsLit(shown), StatusBar::PictureOf(i, shown),
                              clear_strip)) {
          dirty_ = true;
          return kLost;
        }
        clear_strip = false;
        result = kBlit;
      }
      bar.TakeDeferred(i);
    }
  } else {
    result = kClear;
  }
  dirty_ = false;
  return result;
}

}  // namespace frontend
