// System calls behind the host mouse.
#include "frontend/host_mouse_win32.h"

#include "frontend/portable/title_rules.h"

namespace frontend {

bool Win32MouseHost::GetMouseParams(int32_t params[3]) {
  int values[3] = {};
  // The parameters go through an int array because SystemParametersInfoA works on ints; on failure
  // `params` is left untouched.
  if (!SystemParametersInfoA(SPI_GETMOUSE, 0, values, 0)) return false;
  for (int i = 0; i < 3; ++i) params[i] = values[i];
  return true;
}

bool Win32MouseHost::SetMouseParams(const int32_t params[3]) {
  int values[3] = {params[0], params[1], params[2]};
  return SystemParametersInfoA(SPI_SETMOUSE, 0, values, 0) != 0;
}

void Win32MouseHost::ShowCursor(bool show) { ::ShowCursor(show ? TRUE : FALSE); }

void Win32MouseHost::ClipCursor(int32_t change) {
  // The change is sent to the window synchronously, and the window's UM_CLIPCURSOR handler does
  // the clipping.
  SendMessageA(window_, UM_CLIPCURSOR, WPARAM(LONG_PTR(change)), 0);
}

void Win32MouseHost::WindowCentre(int32_t* x, int32_t* y) {
  RECT r = {};
  // The centre is in screen coordinates, halved with integer division: left 100 and right 741 give
  // 420. If GetWindowRect fails, r stays zero.
  GetWindowRect(window_, &r);
  *x = (r.left + r.right) / 2;
  *y = (r.top + r.bottom) / 2;
}

void Win32MouseHost::GetCursor(int32_t* x, int32_t* y) {
  POINT p = {};
  GetCursorPos(&p);
  *x = p.x;
  *y = p.y;
}

void Win32MouseHost::SetCursor(int32_t x, int32_t y) { SetCursorPos(x, y); }

}  // namespace frontend
