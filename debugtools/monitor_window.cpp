// The monitor window: font and layout, painting through the off-screen
// bitmap, scrolling, the timer and the status window.
#include "debugtools/monitor_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "debugtools/resource.h"

namespace debugtools {
namespace {

constexpr char kFontFace[] = "ＭＳゴシック";

// Pairs each font menu command with the pixel height it selects. WM_COMMAND and WM_INITMENU both
// walk this table.
struct FontCommand {
  int command;
  int height;
};
constexpr FontCommand kFontCommands[] = {{IDM_FONT_12, 12}, {IDM_FONT_14, 14}, {IDM_FONT_16, 16}};

}  // namespace

void MonitorWindow::FillRectColour(HDC dc, const RECT& r, Colour colour) {
  // A brush is made for each fill and deleted right away, so no GDI object outlives the call.
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

MonitorWindow::~MonitorWindow() {
  // The subclass has detached its sources by now; only the window is left.
  if (window_) DestroyWindow(window_);
  // The font and the bitmap belong to this object and are released here.
  if (font_) DeleteObject(font_);
  if (bitmap_) DeleteObject(bitmap_);
}

// Only sets up state and always succeeds. The window itself is made by Show.
bool MonitorWindow::Init(const char* template_name) {
  template_ = template_name;
  lines_ = 0;
  position_ = 0;
  grid_.SetColours(MonitorGrid::kWhite, MonitorGrid::kDarkBlue);
  return true;
}

HWND MonitorWindow::Show(HINSTANCE instance, HWND parent, bool show) {
  if (!show) {
    // WM_CLOSE runs OnClose and destroys the window, and WM_DESTROY then clears window_.
    if (window_) SendMessageA(window_, WM_CLOSE, 0, 0);
    return nullptr;
  }
  if (window_) return window_;
  // The dialog's return value is not kept. StaticProc sets window_ while handling WM_INITDIALOG,
  // so a null window_ afterwards means creation failed.
  CreateDialogParamA(instance, template_, parent, &MonitorWindow::StaticProc, LPARAM(this));
  if (!window_) return nullptr;
  // Only the saved size is restored. SWP_NOMOVE leaves the position to the template.
  if (have_rect_)
    SetWindowPos(window_, nullptr, 0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // While the window was closed, SetScrollRange only stored lines_, so the scroll bar is set up
  // now.
  SetScrollRange(lines_);
  OnOpen();
  return window_;
}

INT_PTR CALLBACK MonitorWindow::StaticProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MonitorWindow* self;
  // The object pointer arrives in WM_INITDIALOG's lparam and is kept in DWLP_USER. Messages that
  // come before it find no pointer and get FALSE, the default handling.
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<MonitorWindow*>(lparam);
    SetWindowLongPtrA(window, DWLP_USER, LONG_PTR(self));
    self->window_ = window;
  } else {
    self = reinterpret_cast<MonitorWindow*>(GetWindowLongPtrA(window, DWLP_USER));
  }
  if (!self) return FALSE;
  INT_PTR result = self->DialogProc(window, message, wparam, lparam);
  // Clearing the slot after WM_NCDESTROY keeps any later message from reaching this object.
  if (message == WM_NCDESTROY) SetWindowLongPtrA(window, DWLP_USER, 0);
  return result;
}

void MonitorWindow::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  grid_.VPrintf(format, args);
  va_end(args);
}

void MonitorWindow::SetScrollRange(int lines) {
  lines_ = std::max(lines, 0);
  position_ = std::clamp(position_, 0, lines_);
  // With no lines or no window the bar is left as it is, though position_ has already been
  // clamped.
  if (!lines_ || !window_) return;
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  // With 100 lines and 30 rows, nMax is 128 and the page is 30, so the thumb covers positions 0 to
  // 99.
  info.nMax = std::max(1, lines_ + grid_.Rows() - 2);
  info.nPage = UINT(std::max(grid_.Rows(), 0));
  info.nPos = position_;
  SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

void MonitorWindow::SetTimerPeriod(UINT milliseconds) {
  period_ = milliseconds;
  if (!window_) return;
  // The old timer is killed first so that a new period replaces it. The stored period lets
  // WM_INITDIALOG start the timer when the window is opened later.
  KillTimer(window_, kTimerId);
  if (period_) SetTimer(window_, kTimerId, period_, nullptr);
}

void MonitorWindow::ShowStatusBar(bool show) {
  if (!window_) return;
  if (show && !status_) {
    status_ = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", window_, kStatusId);
    // The bar is owner-drawn. The text pointer sent with SB_SETTEXTA comes back as itemData in
    // WM_DRAWITEM.
    if (status_) SendMessageA(status_, SB_SETTEXTA, 0 | SBT_OWNERDRAW, LPARAM(status_text_));
  } else if (!show && status_) {
    DestroyWindow(status_);
    status_ = nullptr;
  } else {
    // The bar is already in the state asked for, so no layout or repaint is needed.
    return;
  }
  Layout();
  Refresh();
}

void MonitorWindow::SetStatusText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts long text to fit the buffer, and a formatting error leaves the buffer empty.
  if (std::vsnprintf(status_text_, sizeof status_text_, format, args) < 0) status_text_[0] = 0;
  va_end(args);
  if (status_) SendMessageA(status_, SB_SETTEXTA, 0 | SBT_OWNERDRAW, LPARAM(status_text_));
}

void MonitorWindow::Refresh() {
  if (!window_) return;
  // No erase is asked for, and RDW_UPDATENOW paints at once instead of waiting for a queued
  // WM_PAINT.
  InvalidateRect(window_, nullptr, FALSE);
  RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW);
}

bool MonitorWindow::PixelToCell(POINT* point) const {
  // Both sizes are zero until MakeFont has measured the font with a window present.
  if (!char_width_ || !font_height_) return false;
  // With 6-pixel characters and a 12-pixel font, the point (40, 30) becomes cell (6, 2).
  point->x /= char_width_;
  point->y /= font_height_;
  return true;
}

void MonitorWindow::MakeFont() {
  if (font_) DeleteObject(font_);
  // A fixed-pitch face is asked for, so the width of "0" serves for every cell.
  font_ = CreateFontA(font_height_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, kFontFace);
  // char_width_ stays 0 when there is no font or no window. Layout then counts no columns, and
  // PixelToCell fails.
  char_width_ = 0;
  if (!font_ || !window_) return;
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size = {};
  if (GetTextExtentPoint32A(dc, "0", 1, &size)) char_width_ = size.cx;
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
}

void MonitorWindow::FillBitmap(HDC dc, int top, int height) {
  RECT r = {0, top, client_width_, top + height};
  FillRectColour(dc, r, grid_.BackColour());
}

void MonitorWindow::Layout() {
  if (!window_) return;
  if (!IsIconic(window_)) {
    // The rectangle is kept only when the window is not minimised, so Show restores a real size.
    GetWindowRect(window_, &rect_);
    have_rect_ = true;
  }
  RECT client = {};
  GetClientRect(window_, &client);
  int status_height = 0;
  if (status_) {
    RECT s = {};
    GetWindowRect(status_, &s);
    status_height = s.bottom - s.top;
  }
  client_width_ = std::max<int>(client.right - client.left, 0);
  client_height_ = std::max<int>(client.bottom - client.top - status_height, 0);
  // Partial cells count: a 100-pixel-high client with a 12-pixel font gives 9 rows, the last one
  // cut off.
  int columns = char_width_ ? (client_width_ + char_width_ - 1) / char_width_ : 0;
  int rows = font_height_ ? (client_height_ + font_height_ - 1) / font_height_ : 0;
  grid_.Resize(columns, rows);

  if (bitmap_) DeleteObject(bitmap_);
  HDC dc = GetDC(window_);
  // The bitmap is at least 1 by 1 pixel. It starts filled with the back colour because it replaces
  // the old picture.
  bitmap_ = CreateCompatibleBitmap(dc, std::max(client_width_, 1), std::max(client_height_, 1));
  if (bitmap_) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap_);
    FillBitmap(memory, 0, client_height_);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  ReleaseDC(window_, dc);
  // A new row count changes the scroll page.
  SetScrollRange(lines_);
}

void MonitorWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  // Nothing is drawn until Layout and MakeFont have made the bitmap and the font, but BeginPaint
  // and EndPaint still validate the region.
  if (bitmap_ && font_) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old_bitmap = SelectObject(memory, bitmap_);
    HGDIOBJ old_font = SelectObject(memory, font_);
    SetTextColor(memory, MonitorGrid::kWhite);
    SetBkColor(memory, grid_.BackColour());
    // Only changed rows are drawn into the bitmap, and unchanged rows keep what earlier paints
    // left there. The whole bitmap is then copied to the window.
    Draw(memory, false);
    BitBlt(dc, 0, 0, client_width_, client_height_, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old_font);
    SelectObject(memory, old_bitmap);
    DeleteDC(memory);
  }
  EndPaint(window_, &ps);
}

void MonitorWindow::Draw(HDC dc, bool full) {
  // UpdateText writes this frame's text between BeginFrame and EndFrame. After that, RowChanged
  // decides which rows are drawn, unless full is set.
  grid_.BeginFrame();
  UpdateText();
  grid_.EndFrame();
  for (int row = 0; row < grid_.Rows(); ++row) {
    if (!full && !grid_.RowChanged(row)) continue;
    grid_.ForEachRun(row, [&](int column, std::string_view text, Colour fore, Colour back) {
      SetTextColor(dc, fore);
      SetBkColor(dc, back);
      // Each run starts at its cell's pixel origin. For example, column 3 of row 2 with 6-by-12
      // cells starts at (18, 24).
      TextOutA(dc, column * char_width_, row * font_height_, text.data(), int(text.size()));
    });
  }
}

// Subclasses supply the real text; the base only writes a marker line.
void MonitorWindow::UpdateText() { Put("???\n"); }

int MonitorWindow::Scroll(int code) {
  ScrollCode which;
  int thumb = 0;
  switch (code) {
    case SB_LINEUP: which = ScrollCode::kLineUp; break;
    case SB_LINEDOWN: which = ScrollCode::kLineDown; break;
    case SB_PAGEUP: which = ScrollCode::kPageUp; break;
    case SB_PAGEDOWN: which = ScrollCode::kPageDown; break;
    case SB_TOP: which = ScrollCode::kTop; break;
    case SB_BOTTOM: which = ScrollCode::kBottom; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      which = ScrollCode::kThumb;
      SCROLLINFO info = {};
      info.cbSize = sizeof info;
      info.fMask = SIF_POS | SIF_TRACKPOS;
      GetScrollInfo(window_, SB_VERT, &info);
      // Both codes come while the thumb is held, where the track position holds.
      thumb = info.nTrackPos;
      break;
    }
    // Other codes, such as SB_ENDSCROLL, keep the current position.
    default: return position_;
  }
  // debugtools::Scroll works out both the new position and how far the grid moves.
  ScrollStep step = debugtools::Scroll(which, position_, lines_, grid_.Rows(), thumb);
  if (step.shift && bitmap_ && window_) {
    // Move the picture with the grid, so only the uncovered row is drawn.
    int height = font_height_;
    int moved = std::max(client_height_ - height, 0);
    HDC dc = GetDC(window_);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap_);
    // A positive shift moves the picture down one row and blanks the top row. A negative one moves
    // it up and blanks from the last row's top to the bottom, which starts at pixel 348 with 30
    // rows of 12 pixels.
    if (step.shift > 0) {
      BitBlt(memory, 0, height, client_width_, moved, memory, 0, 0, SRCCOPY);
      FillBitmap(memory, 0, height);
    } else {
      BitBlt(memory, 0, 0, client_width_, moved, memory, 0, height, SRCCOPY);
      int last = (grid_.Rows() - 1) * height;
      FillBitmap(memory, last, client_height_ - last);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window_, dc);
    // The grid is shifted too, so its rows stay in step with the moved picture.
    grid_.Shift(step.shift);
  }
  return step.position;
}

void MonitorWindow::DrawStatusItem(const DRAWITEMSTRUCT* item) {
  // itemData is the status_text_ pointer sent with SB_SETTEXTA.
  const char* text = reinterpret_cast<const char*>(item->itemData);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  FillRectColour(item->hDC, item->rcItem, face);
  if (!text) return;
  SetBkColor(item->hDC, face);
  SetTextColor(item->hDC, GetSysColor(COLOR_BTNTEXT));
  RECT r = item->rcItem;
  // DT_NOPREFIX keeps an ampersand in the text from being taken as an accelerator mark.
  DrawTextA(item->hDC, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

INT_PTR MonitorWindow::DialogProc(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // The font comes first because Layout needs the character width to count columns.
      MakeFont();
      Layout();
      SetTimerPeriod(period_);
      return TRUE;

    case WM_SIZE:
      Layout();
      // The status bar is told of the new size so that it moves to the new bottom edge.
      if (status_) SendMessageA(status_, WM_SIZE, 0, 0);
      Refresh();
      return TRUE;

    case WM_ACTIVATE:
      // The status bar is removed whenever this window loses activation.
      if (LOWORD(wparam) == WA_INACTIVE) ShowStatusBar(false);
      return FALSE;

    case WM_ERASEBKGND:
      // The picture covers the client.
      if (!bitmap_) return FALSE;
      // Returning 1 through DWLP_MSGRESULT reports the background as erased, so the client is not
      // cleared before the bitmap is copied over it.
      SetWindowLongPtrA(window_, DWLP_MSGRESULT, 1);
      return TRUE;

    case WM_PAINT:
      Paint();
      return TRUE;

    case WM_CLOSE:
      // A close from the frame detaches the sources as hiding does.
      OnClose();
      ShowStatusBar(false);
      KillTimer(window_, kTimerId);
      // DestroyWindow leads to WM_DESTROY, which clears window_.
      DestroyWindow(window_);
      return TRUE;

    case WM_DESTROY:
      KillTimer(window_, kTimerId);
      // The status bar is a child window and is destroyed along with this one, so only its handle
      // is dropped here.
      status_ = nullptr;
      window_ = nullptr;
      return FALSE;

    case WM_DRAWITEM:
      if (wparam != kStatusId) return FALSE;
      DrawStatusItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;

    case WM_KEYDOWN: {
      // With no scroll lines, the keys are left to the dialog.
      if (!lines_) return FALSE;
      int code;
      switch (wparam) {
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_END: code = SB_BOTTOM; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_UP: code = SB_LINEUP; break;
        case VK_DOWN: code = SB_LINEDOWN; break;
        default: return FALSE;
      }
      // Keys are turned into WM_VSCROLL messages, so the keyboard and the scroll bar take the same
      // path.
      SendMessageA(window_, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
      return TRUE;
    }

    case WM_COMMAND:
      for (const FontCommand& f : kFontCommands) {
        if (LOWORD(wparam) != f.command) continue;
        // The height is stored even when there is no window, so the next opening uses it.
        font_height_ = f.height;
        if (!window_) break;
        MakeFont();
        Layout();
        Refresh();
        break;
      }
      // Every command is reported as handled, whether or not it was a font command.
      return TRUE;

    case WM_VSCROLL:
      position_ = Scroll(LOWORD(wparam));
      // The bar's thumb is moved only after Scroll has shifted the picture.
      SetScrollPos(window_, SB_VERT, position_, TRUE);
      Refresh();
      return TRUE;

    case WM_TIMER:
      // Each tick repaints, which runs UpdateText again.
      Refresh();
      return TRUE;

    case WM_INITMENU: {
      HMENU menu = reinterpret_cast<HMENU>(wparam);
      // Only the entry that matches the current height gets the check mark.
      for (const FontCommand& f : kFontCommands)
        CheckMenuItem(menu, f.command,
                      MF_BYCOMMAND | (f.height == font_height_ ? MF_CHECKED : MF_UNCHECKED));
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace debugtools
