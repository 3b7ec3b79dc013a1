// draw_probe: the draw manager with the real backends, showing a known frame
// in a window of its own so that a screenshot can check what reached the
// screen.
//   draw_probe window|full SECONDS
// Prints "mode M result R origin X Y" once the mode is set (M: 1 GDI,
// 2 DirectDraw window, 3 full screen; R: ChangeMode's result).
// The frame: left half red, right half green, a white 40 x 40 square at
// (40, 30), the last two lines blue, in palette entries 64-67 as the
// machine's own colours lie; drive 0's lamp lit.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/draw_backends.h"
#include "frontend/portable/title_rules.h"

using namespace frontend;

namespace {

DrawHost* g_host = nullptr;
int g_clip_flags = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      if (g_host) g_host->Invalidate();
      return 0;
    }
    case UM_CLIPCURSOR:
      g_clip_flags = ChangeClipFlags(g_clip_flags, int(wparam));
      return 1;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

void DrawFrame(DrawHost& host, bool first) {
  enum : uint8_t { kRed = 64, kGreen, kBlue, kWhite };
  if (first) {
    machine::PaletteEntry palette[4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    host.SetPalette(kRed, 4, palette);
  }
  uint8_t* pixels;
  int pitch;
  if (!host.Lock(&pixels, &pitch)) return;
  for (int y = 0; y < 400; ++y) {
    uint8_t* row = pixels + y * pitch;
    std::memset(row, kRed, 320);
    std::memset(row + 320, kGreen, 320);
    if (y >= 30 && y < 70) std::memset(row + 40, kWhite, 40);
    if (y >= 398) std::memset(row, kBlue, 640);
  }
  host.Unlock();
  host.Update({0, 0, 639, 399});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool full = std::strcmp(argv[1], "full") == 0;
  const DWORD seconds = DWORD(std::atoi(argv[2]));
  if (FAILED(CoInitialize(nullptr))) return 3;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = "DrawProbe";
  RegisterClassA(&wc);
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, 640, 400};
  AdjustWindowRect(&r, style, FALSE);
  HWND window = CreateWindowA("DrawProbe", "draw probe", style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                              nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);

  StatusBar lamps;
  Win32DrawPlatform platform(window, instance, &lamps);
  DrawHost host;
  host.Attach(&platform);
  host.Init(640, 400, 8);
  bool result = host.ChangeMode(full, 0);
  g_host = &host;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  std::printf("mode %d result %d origin %ld %ld clip %d\n", int(host.mode()), result, origin.x, origin.y,
              g_clip_flags);
  std::fflush(stdout);

  DWORD end = GetTickCount() + seconds * 1000;
  bool first = true;
  while (GetTickCount() < end) {
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) quit = true;
      DispatchMessageA(&msg);
    }
    if (quit) break;
    DrawFrame(host, first);
    first = false;
    lamps.SetDriveLamp(0, false, true);
    lamps.Update();
    host.RefreshLamps(true);
    Sleep(16);
  }
  g_host = nullptr;
  host.Cleanup();
  if (IsWindow(window)) DestroyWindow(window);
  std::printf("clip after %d\n", g_clip_flags);
  CoUninitialize();
  return 0;
}
