// The status window: creation with its five parts, and the owner drawing of
// the text part and the four lamps.
#include "frontend/status_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "frontend/resource.h"

namespace frontend {

// A function-local static: built on first call, one instance for the program.
StatusBar& TheStatusBar() {
  static StatusBar bar;
  return bar;
}

Win32StatusWindow& TheStatusWindow() {
  static Win32StatusWindow window;
  return window;
}

Win32StatusWindow::~Win32StatusWindow() {
  for (HBITMAP b : pictures_) {
    if (b) DeleteObject(b);
  }
}

// Loads six bitmaps from consecutive resource IDs; ones already loaded are kept, and a failed load
// stays null and is drawn as text only.
bool Win32StatusWindow::SetWindow(HWND parent, HINSTANCE instance) {
  parent_ = parent;
  instance_ = instance;
  for (int i = 0; i < 6; ++i) {
    if (!pictures_[i]) pictures_[i] = LoadBitmapA(instance_, MAKEINTRESOURCEA(IDB_STATUS_LOCK + i));
  }
  return true;
}

// The sizes the lamp parts are made from, in the status window's font.
StatusBar::LampMetrics Win32StatusWindow::MeasureLamps(HWND bar, int gap) {
  StatusBar::LampMetrics m;
  // Fallback width if the font's metrics cannot be read.
  m.char_width = 8;
  // A part is its rectangle less the gap before it, and the item drawn is
  // that less its sunken edge, a line on either side.
  m.frame = gap + 2 * GetSystemMetrics(SM_CXBORDER);
  // For each lamp, the widest bitmap it may show and its label's width in the bar's font.
  for (int lamp = 0; lamp < StatusBar::kLamps; ++lamp) {
    // Either picture of a lamp, lit or dark, of either drive kind.
    int first = lamp >= StatusBar::kCapsLamp ? 0 : 2;
    int last = lamp >= StatusBar::kCapsLamp ? 1 : 5;
    for (int i = first; i <= last; ++i) {
      BITMAP info;
      if (pictures_[i] && GetObjectA(pictures_[i], sizeof info, &info))
        m.picture[lamp] = std::max(m.picture[lamp], int(info.bmWidth));
    }
  }
  if (HDC dc = GetDC(bar)) {
    // The bar's font is selected so label widths match what DrawText will produce; the old object
    // is restored before the DC is released.
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(bar, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm;
    if (GetTextMetricsA(dc, &tm)) m.char_width = tm.tmAveCharWidth;
    for (int lamp = 0; lamp < StatusBar::kLamps; ++lamp) {
      const char* label = StatusBar::kLampLabels[lamp];
      SIZE size;
      if (GetTextExtentPoint32A(dc, label, int(std::strlen(label)), &size)) m.label[lamp] = size.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
  }
  return m;
}

bool Win32StatusWindow::Show() {
  // Showing twice keeps the existing bar.
  if (window_.load()) return true;
  if (!parent_) return false;
  HWND bar = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", parent_, kControlId);
  if (!bar) return false;
  // borders[2], the gap between parts, feeds the lamp widths; the right edge is the client width
  // less borders[1].
  int borders[3] = {};
  SendMessageA(bar, SB_GETBORDERS, 0, LPARAM(borders));
  RECT client;
  GetClientRect(parent_, &client);
  int text_width = StatusBar::LampTextWidth(MeasureLamps(bar, borders[2]));
  auto edges = StatusBar::PartEdges(client.right - borders[1], text_width);
  int parts[5];
  // PartEdges gives the five parts' right edges, copied into the array SB_SETPARTS expects.
  std::copy(edges.begin(), edges.end(), parts);
  SendMessageA(bar, SB_SETPARTS, 5, LPARAM(parts));
  InvalidateRect(parent_, nullptr, FALSE);
  RECT rect;
  GetWindowRect(bar, &rect);
  // height() reports this until Hide sets it back to zero.
  height_ = rect.bottom - rect.top;
  // Subclassed before window_ is published, so the timer messages posted once Exists() is true
  // reach BarProc.
  SetWindowSubclass(bar, BarProc, 0, DWORD_PTR(this));
  window_ = bar;
  // Parts 1 to kLamps are redrawn from the lamp words already recorded.
  for (int part = 1; part <= StatusBar::kLamps; ++part) RedrawLamp(part);
  return true;
}

bool Win32StatusWindow::Hide() {
  // exchange lets only one caller destroy the bar, and other threads see null at once and stop
  // posting.
  if (HWND bar = window_.exchange(nullptr)) DestroyWindow(bar);
  height_ = 0;
  return true;
}

void Win32StatusWindow::OnParentSize(WPARAM wparam, LPARAM lparam) {
  if (HWND bar = window_.load()) SendMessageA(bar, WM_SIZE, wparam, lparam);
}

void Win32StatusWindow::RedrawLamp(int part) {
  // Owner-drawn SB_SETTEXT with lParam 0: the bar asks its parent to draw the part, and DrawItem
  // reads the lamp word itself.
  if (HWND bar = window_.load()) PostMessageA(bar, SB_SETTEXTA, WPARAM(part) | SBT_OWNERDRAW, 0);
}

void Win32StatusWindow::ShowText(const char* text) {
  // The last byte of the zero-filled text_ is never written, so the copy always ends in a
  // terminator.
  std::strncpy(text_, text ? text : "", sizeof text_ - 1);
  if (HWND bar = window_.load()) PostMessageA(bar, SB_SETTEXTA, 0 | SBT_OWNERDRAW, LPARAM(text_));
}

// Both may come from the emulation thread (StatusBar::Update): the UI
// thread does the work when it handles the posted message.
void Win32StatusWindow::StartMessageTimer(uint32_t ms) {
  if (HWND bar = window_.load()) PostMessageA(bar, kStartTimer, WPARAM(ms), 0);
}

void Win32StatusWindow::StopMessageTimer() {
  if (HWND bar = window_.load()) PostMessageA(bar, kStopTimer, 0, 0);
}

LRESULT CALLBACK Win32StatusWindow::BarProc(HWND bar, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                            DWORD_PTR self_data) {
  auto* self = reinterpret_cast<Win32StatusWindow*>(self_data);
  switch (message) {
    case kStartTimer:
      // The timer belongs to the parent, so WM_TIMER with kMessageTimer goes there; timer_ records
      // whether SetTimer succeeded.
      self->timer_ = SetTimer(self->parent_, kMessageTimer, UINT(wparam), nullptr) != 0;
      return 0;
    case kStopTimer:
      self->KillTimer();
      return 0;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message, so the subclass is removed before default handling.
      RemoveWindowSubclass(bar, BarProc, 0);
      break;
  }
  return DefSubclassProc(bar, message, wparam, lparam);
}

// On the UI thread.
void Win32StatusWindow::KillTimer() {
  if (timer_) ::KillTimer(parent_, kMessageTimer);
  timer_ = false;
}

// Called for the parent's WM_DRAWITEM: part 0 draws the text in itemData, parts 1 to kLamps a
// lamp, higher parts nothing.
void Win32StatusWindow::DrawItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == 0) {
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    if (const char* text = reinterpret_cast<const char*>(item.itemData)) {
      SetBkMode(item.hDC, TRANSPARENT);
      SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
      TextOutA(item.hDC, item.rcItem.left, item.rcItem.top, text, int(strnlen(text, StatusBar::kTextSize)));
    }
    return;
  }
  if (item.itemID <= UINT(StatusBar::kLamps)) DrawLampPart(item, int(item.itemID) - 1);
}

void Win32StatusWindow::DrawLampPart(const DRAWITEMSTRUCT& item, int lamp) {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  // What the window was last told, so a lamp lit for one frame shows lit.
  uint32_t word = TheStatusBar().ShownWord(lamp);
  // Two bitmaps per picture kind, lit first: PictureOf 1 gives index 2 when lit and 3 when dark.
  int picture = StatusBar::PictureOf(lamp, word) * 2 + (StatusBar::IsLit(word) ? 0 : 1);
  int right_of_picture = r.left;
  if (HBITMAP bitmap = pictures_[picture]) {
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    // Centres a 12-pixel-high picture: a 20-pixel part gives y = 4, and a part shorter than 12
    // gives 0.
    int y = std::max(0L, (r.bottom - r.top - 12) / 2);
    if (HDC memory = CreateCompatibleDC(dc)) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      BitBlt(dc, r.left, r.top + y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    right_of_picture = r.left + info.bmWidth;
  }
  // The label is right-aligned between 2 pixels past the picture and 2 pixels short of the part's
  // right edge.
  RECT label{right_of_picture + 2, r.top, r.right - 2, r.bottom};
  DrawTextA(dc, StatusBar::kLampLabels[lamp], -1, &label, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace frontend
