// The status window under the picture (window mode only): a text part and
// four owner-drawn lamps, drawn from the status bar's lamp words. It is the
// Windows side of the StatusWindow seam; the emulation thread only posts to it.
#pragma once

#include <windows.h>

#include <atomic>

#include "frontend/portable/status_bar.h"

namespace frontend {

// The program's one status bar and its window.
StatusBar& TheStatusBar();

class Win32StatusWindow final : public StatusWindow {
 public:
  static constexpr int kControlId = 1;
  static constexpr UINT_PTR kMessageTimer = 8;
  // Posted to the status window so the UI thread starts (wParam ms) or
  // stops the parent's message timer: timers belong to the window's thread.
  static constexpr UINT kStartTimer = WM_APP + 0x10;
  static constexpr UINT kStopTimer = WM_APP + 0x11;

  Win32StatusWindow() = default;
  ~Win32StatusWindow();
  Win32StatusWindow(const Win32StatusWindow&) = delete;
  Win32StatusWindow& operator=(const Win32StatusWindow&) = delete;

  // From the window's start; the bar stays hidden until Show.
  bool SetWindow(HWND parent, HINSTANCE instance);
  bool Show();
  bool Hide();
  void DrawItem(const DRAWITEMSTRUCT& item);
  // Forwards the parent's WM_SIZE.
  void OnParentSize(WPARAM wparam, LPARAM lparam);
  int height() const { return height_; }
  HWND handle() const { return window_.load(); }
  void KillTimer();

  // StatusWindow
  bool Exists() override { return window_.load() != nullptr; }
  void RedrawLamp(int part) override;
  void ShowText(const char* text) override;
  void StartMessageTimer(uint32_t ms) override;
  void StopMessageTimer() override;
  uint32_t Ticks() override { return GetTickCount(); }

 private:
  void DrawLampPart(const DRAWITEMSTRUCT& item, int lamp);
  StatusBar::LampMetrics MeasureLamps(HWND bar, int gap);
  static LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                  DWORD_PTR self);

  HWND parent_ = nullptr;
  HINSTANCE instance_ = nullptr;
  std::atomic<HWND> window_{nullptr};
  int height_ = 0;
  bool timer_ = false;  // UI thread only
  HBITMAP pictures_[6] = {};  // lock, drive, high-density drive; lit and dark
  // Part 0's text; the posted SB_SETTEXT points here.
  char text_[StatusBar::kTextSize] = {};
};

Win32StatusWindow& TheStatusWindow();

}  // namespace frontend
