// A modeless dialog that shows a grid of coloured characters refreshed by a
// timer: the base of the I/O, memory and register monitors. What a frame
// says comes from UpdateText; the grid (debugtools/portable/monitor_grid.h)
// tells which rows changed, and only those are drawn into an off-screen
// bitmap that the window shows.
#pragma once

#include <windows.h>

#include <string_view>

#include "debugtools/portable/monitor_grid.h"

namespace debugtools {

class MonitorWindow {
 public:
  static constexpr int kStatusId = 1;
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr int kDefaultFontHeight = 12;

  MonitorWindow() = default;
  virtual ~MonitorWindow();
  MonitorWindow(const MonitorWindow&) = delete;
  MonitorWindow& operator=(const MonitorWindow&) = delete;

  // No scroll lines, default colours; `template_name` may be MAKEINTRESOURCE.
  bool Init(const char* template_name);
  // Shows the window (an open one is returned as it is) or hides it (closed,
  // the size kept for the next time). Returns the window, null when hidden
  // or when it could not be made.
  HWND Show(HINSTANCE instance, HWND parent, bool show);
  HWND Window() const { return window_; }

  // Text at the cursor, with the grid's colour escapes.
  void Put(std::string_view text) { grid_.Put(text); }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void MoveTo(int column, int row) { grid_.MoveTo(column, row); }

  void SetScrollRange(int lines);
  int ScrollPosition() const { return position_; }
  // 0 stops the timer.
  void SetTimerPeriod(UINT milliseconds);
  void ShowStatusBar(bool show);
  void SetStatusText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Refresh();
  // The cell under a client point; false before the font is known.
  bool PixelToCell(POINT* point) const;

  int FontHeight() const { return font_height_; }
  int CharWidth() const { return char_width_; }
  const MonitorGrid& Grid() const { return grid_; }

 protected:
  virtual void Draw(HDC dc, bool full);
  virtual INT_PTR DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual void UpdateText();
  virtual int Scroll(int code);
  virtual void OnOpen() {}
  virtual void OnClose() {}

  static void FillRectColour(HDC dc, const RECT& r, Colour colour);
  MonitorGrid& TextGrid() { return grid_; }
  // The colours the next text starts with (the bitmap's fill is the back colour).
  void SetColours(Colour text, Colour back) { grid_.SetColours(text, back); }

 private:
  static INT_PTR CALLBACK StaticProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void MakeFont();
  void Layout();
  void Paint();
  void FillBitmap(HDC dc, int top, int height);
  void DrawStatusItem(const DRAWITEMSTRUCT* item);

  HWND window_ = nullptr;
  const char* template_ = nullptr;
  RECT rect_ = {};  // the window's rectangle at the last layout
  bool have_rect_ = false;
  int client_width_ = 0, client_height_ = 0;  // less the status window
  HWND status_ = nullptr;
  HFONT font_ = nullptr;
  int char_width_ = 0;
  int font_height_ = kDefaultFontHeight;
  HBITMAP bitmap_ = nullptr;
  MonitorGrid grid_;
  int position_ = 0;
  int lines_ = 0;
  UINT period_ = 0;
  char status_text_[MonitorGrid::kFormatSize] = {};
};

}  // namespace debugtools
