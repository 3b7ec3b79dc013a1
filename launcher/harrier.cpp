// harrier: the collection's start menu. One fixed-size window showing a
// 600 x 450 picture with eleven picture buttons; the button under the mouse is
// highlighted, a click blinks for one second and then runs the button's action.
// The whole menu is drawn through an off-screen bitmap, on idle turns whenever
// what it shows has changed, and on WM_PAINT.
#include "launcher/harrier.h"

#include <mmsystem.h>

namespace harrier {

HINSTANCE instance;
HWND window;
bool ready;
MenuAnimation menu;
DWORD lastTick;
ImageRecord images[kImageCount];
Arena arena;
InstallState install;

namespace {

constexpr const char* kMutexName = "ARVEL Starter";
constexpr const char* kWindowName = "Lanternfall スターター";
constexpr int kIconId = 153;
constexpr std::size_t kArenaBytes = 5000000;
// An idle turn comes at about the system timer rate, or sooner when a message
// arrives. (Sleep (1) gives that rate on Windows only by its coarse timer; where
// it sleeps a real millisecond the menu would be redrawn a thousand times a
// second.)
constexpr DWORD kIdleMs = 15;

// What the last drawn frame showed. Idle turns redraw only when that changes;
// WM_PAINT always redraws.
struct DrawnFrame {
  int hover = -2;
  bool installed = false;
};
DrawnFrame drawn;

// ---- pictures ---------------------------------------------------------------

void GetBitmapSize(HBITMAP bitmap, int& width, int& height) {
  BITMAP info{};
  if (GetObjectA(bitmap, sizeof info, &info)) {
    width = info.bmWidth;
    height = info.bmHeight;
  } else {
    width = height = 0;
  }
}

// A logical palette with the DIB's own colour table, so the picture keeps its
// colours on a 256-colour display.
HPALETTE PaletteFromDib(HBITMAP bitmap, HWND wnd) {
  HDC windowDc = GetDC(wnd);
  HDC memory = CreateCompatibleDC(windowDc);
  HGDIOBJ old = SelectObject(memory, bitmap);

  RGBQUAD table[256];
  UINT count = GetDIBColorTable(memory, 0, 256, table);
  HPALETTE palette = nullptr;
  auto* logical = static_cast<LOGPALETTE*>(
      ArenaAlloc(arena, sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)));
  if (logical) {
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    for (UINT i = 0; i < 256; ++i) {
      PALETTEENTRY& e = logical->palPalEntry[i];  // past [0]: the block holds 256
      if (i < count) {
        e.peRed = table[i].rgbRed;
        e.peGreen = table[i].rgbGreen;
        e.peBlue = table[i].rgbBlue;
      } else {
        e.peRed = e.peGreen = e.peBlue = 0;
      }
      e.peFlags = PC_NOCOLLAPSE;
    }
    palette = CreatePalette(logical);
    ArenaFreeTop(arena, logical);
  }

  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(wnd, windowDc);
  return palette;
}

// A picture that does not load, or whose palette cannot be made, stays missing.
void LoadImageRecord(ImageRecord& record, int bitmapId) {
  auto bitmap = static_cast<HBITMAP>(LoadImageA(instance, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP,
                                                0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) return;
  HPALETTE palette = PaletteFromDib(bitmap, window);
  if (!palette) {
    DeleteObject(bitmap);
    return;
  }
  record.bitmap = bitmap;
  record.palette = palette;
  GetBitmapSize(bitmap, record.width, record.height);
}

void LoadMenuImages() {
  for (int i = 0; i < kImageCount; ++i) LoadImageRecord(images[i], kImageResources[i].bitmapId);
}

void ReleaseMenuImages() {
  for (ImageRecord& r : images) {
    if (r.bitmap) DeleteObject(r.bitmap);
    if (r.palette) DeleteObject(r.palette);
    r = ImageRecord{};
  }
  ArenaDestroy(arena);
}

// ---- drawing ----------------------------------------------------------------

void DrawMenu(HDC dc) {
  HDC a = CreateCompatibleDC(dc);
  HDC b = CreateCompatibleDC(a);
  HBITMAP frame = CreateCompatibleBitmap(dc, kMenuWidth, kMenuHeight);
  HGDIOBJ oldFrame = SelectObject(a, frame);
  HPALETTE oldPaletteA = nullptr;
  HGDIOBJ oldBitmapB = nullptr;

  auto copy = [&](const ImageRecord& r, int x, int y) {
    if (!r.bitmap) return;
    HGDIOBJ previousB = SelectObject(b, r.bitmap);
    if (!oldBitmapB) oldBitmapB = previousB;
    HPALETTE previousA = SelectPalette(a, r.palette, FALSE);
    if (!oldPaletteA) oldPaletteA = previousA;
    RealizePalette(a);
    BitBlt(a, x, y, r.width, r.height, b, 0, 0, SRCCOPY);
  };

  copy(images[0], 0, 0);
  for (int item = 0; item < kItemCount; ++item) {
    int record = PictureForItem(item, menu.hover, install.installed);
    if (record == kNoPicture) continue;
    copy(images[record], kMenuButtons[item].x, kMenuButtons[item].y);
  }

  BitBlt(dc, 0, 0, kMenuWidth, kMenuHeight, a, 0, 0, SRCCOPY);

  if (oldPaletteA) {
    SelectPalette(a, oldPaletteA, FALSE);
    RealizePalette(a);
  }
  if (oldBitmapB) SelectObject(b, oldBitmapB);
  SelectObject(a, oldFrame);
  DeleteObject(frame);
  DeleteDC(b);
  DeleteDC(a);
}

void PaintMenu(HDC dc) {
  if (!ready) return;
  DrawMenu(dc);
  drawn = DrawnFrame{menu.hover, install.installed};
}

bool MenuChanged() {
  return drawn.hover != menu.hover || drawn.installed != install.installed;
}

// ---- animation --------------------------------------------------------------

void UpdateMenu(HWND wnd, float seconds) {
  // The highlight follows the cursor by polling, even when the window is
  // inactive or covered.
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(wnd, &cursor);
  int due = UpdateMenuAnimation(menu, cursor.x, cursor.y, seconds);
  if (due >= 0) RunMenuAction(due);
}

void TickMenu() {
  DWORD now = timeGetTime();
  float seconds = static_cast<float>(static_cast<DWORD>(now - lastTick)) * 0.001f;
  lastTick = now;
  UpdateMenu(window, seconds);
}

void InitMenu() {
  ArenaCreate(arena, kArenaBytes);
  LoadMenuImages();
  ready = true;
  menu.clickPending = false;
  DetectInstallation();
}

void OnLButtonDown(unsigned x, unsigned y) {
  if (ready) StartClick(menu, static_cast<int>(x), static_cast<int>(y));
}

LRESULT CALLBACK MenuWndProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      PostMessageA(wnd, WM_USER, 0, 0);
      return 0;
    case WM_USER:
      InitMenu();
      return 0;
    case WM_PAINT:
      // Until the menu is ready the window stays invalid.
      if (ready) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd, &ps);
        PaintMenu(dc);
        EndPaint(wnd, &ps);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam != VK_ESCAPE) break;
      DestroyWindow(wnd);
      return 0;
    case WM_CLOSE:
      DestroyWindow(wnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_MOUSEMOVE:
      return 0;
    default:
      break;
  }
  return DefWindowProcA(wnd, message, wParam, lParam);
}

HWND CreateMenuWindow(HINSTANCE inst, int show) {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MenuWndProc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconA(inst, MAKEINTRESOURCEA(kIconId));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = nullptr;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kWindowName;
  RegisterClassA(&wc);

  // Outer size from the frame the system really draws, so the client area
  // holds the whole picture whatever the frame widths.
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT r{0, 0, kMenuWidth, kMenuHeight};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
  int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;

  HWND wnd = CreateWindowExA(0, kWindowName, kWindowName, style, x, y, width, height, nullptr,
                             nullptr, inst, nullptr);
  if (!wnd) return nullptr;
  ShowWindow(wnd, show);
  UpdateWindow(wnd);
  return wnd;
}

}  // namespace
}  // namespace harrier

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
  using namespace harrier;

  // One launcher at a time; the one already running is left as it is.
  if (HANDLE existing = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kMutexName)) {
    CloseHandle(existing);
    return 0;
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, kMutexName);
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {  // lost a start-up race
    CloseHandle(mutex);
    return 0;
  }

  instance = inst;
  window = nullptr;
  ready = false;
  menu = MenuAnimation{};
  install = InstallState{};
  window = CreateMenuWindow(inst, show);
  if (!window) {
    ReleaseMutex(mutex);
    return 0;
  }
  lastTick = timeGetTime();

  MSG msg{};
  for (;;) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleMs, QS_ALLINPUT);
    if (ready) {
      TickMenu();
      if (!IsWindow(window) || !MenuChanged()) continue;
      HDC dc = GetDC(window);
      PaintMenu(dc);
      ReleaseDC(window, dc);
    }
  }

  ReleaseMenuImages();
  if (mutex) ReleaseMutex(mutex);  // the handle stays open until the process ends
  return static_cast<int>(msg.wParam);
}
