// The shell's own view of the host object: what the window procedure, the Key
// Config dialog and the storage code ask of it.
#pragma once

#include "console/shell/portable/input.h"
#include "console/shell/portable/settings.h"

namespace shell {

struct DisplayMode {
  int width, height, bitsPerPixel;  // a width of -1 ends the list
};
inline constexpr int kMaxDisplayModes = 100;

class HostControl {
 public:
  virtual ~HostControl() = default;
  virtual void SetFrameSkip(int n) = 0;
  // 63 button bindings and 4 direction bindings (RIGHT, LEFT, DOWN, UP), packed.
  virtual void SetPadBindings(int pad, const PadBinding* buttons, const PadBinding* directions) = 0;
  virtual void SetShowFps(bool on) = 0;
  // An on-screen message for two seconds.
  virtual void ShowMessage(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual PadBinding PollAnyInput() = 0;
  virtual void OnWindowMoved() = 0;
  virtual void SetMenuMode(bool on) = 0;
  virtual void ApplyDisplay(DisplaySettings* settings) = 0;
  virtual bool IsBindingActive(PadBinding binding) = 0;
  virtual void SetDisplaySize(int fw, int fh, int dw, int dh) = 0;
  virtual const DisplayMode* GetDisplayModes() = 0;
};

}  // namespace shell
