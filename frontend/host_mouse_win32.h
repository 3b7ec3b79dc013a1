// The Windows side of the host mouse: system mouse parameters, the cursor,
// and the window that boxes it in (UM_CLIPCURSOR).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "frontend/portable/host_mouse.h"

namespace frontend {

class Win32MouseHost final : public MouseHost {
 public:
  // `buttons` reads the window's mouse-button bits.
  Win32MouseHost(HWND window, std::function<uint32_t()> buttons)
      : window_(window), buttons_(std::move(buttons)) {}

  bool GetMouseParams(int32_t params[3]) override;
  bool SetMouseParams(const int32_t params[3]) override;
  void ShowCursor(bool show) override;
  void ClipCursor(int32_t change) override;
  void WindowCentre(int32_t* x, int32_t* y) override;
  void GetCursor(int32_t* x, int32_t* y) override;
  void SetCursor(int32_t x, int32_t y) override;
  uint32_t Ticks() override { return GetTickCount(); }
  uint32_t Buttons() override { return buttons_ ? buttons_() : 0; }

 private:
  HWND window_;
  std::function<uint32_t()> buttons_;
};

}  // namespace frontend
