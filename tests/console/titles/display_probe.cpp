// display_probe: DxHost showing a synthetic frame, so that a screenshot can
// check the colour conversion, the blit and the present through DirectDraw.
//   display_probe kestrel|merlin WIDTH HEIGHT SECONDS
// The frame: left half red, right half green, last two lines blue, and a
// white 8 x 8 square at (16, 16). merlin's values crop the last two lines.
#include <cstdlib>
#include <cstring>

#include "console/shell/app.h"
#include "console/shell/portable/title.h"

namespace shell {

// Only DxHost's display reads these.
static TitleValues FromCommandLine() {
  bool merlin = __argc > 1 && std::strcmp(__argv[1], "merlin") == 0;
  return {"DisplayProbe", "display probe", "\\probe.ini", merlin ? 240 : 224, merlin ? 2 : 0,
          ImageLayout::kLengthFirst, kBotKestrel};
}
const TitleValues kTitle = FromCommandLine();
App g_app;

}  // namespace shell

using namespace shell;

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const int fw = std::atoi(argv[2]), fh = std::atoi(argv[3]), seconds = std::atoi(argv[4]);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;  // WM_CLOSE destroys the window, which ends the loop
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kTitle.className;
  RegisterClassA(&wc);
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // A menu bar like the titles', which DxHost counts in the window's size.
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "&Probe");
  RECT r{0, 0, 512, 384};
  AdjustWindowRect(&r, style, TRUE);
  HWND window = CreateWindowA(kTitle.className, kTitle.caption, style, 0, 0, r.right - r.left,
                              r.bottom - r.top, nullptr, menu, instance, nullptr);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);

  DisplaySettings display;
  DxHost host(window, instance);
  ApplyDisplaySettings(host, &display);

  DWORD end = GetTickCount() + DWORD(seconds) * 1000;
  while (GetTickCount() < end && IsWindow(window)) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    console::VideoRequest request;
    request.width = 520;
    request.height = 488;
    host.LockVideo(request);
    if (request.pixels) {
      request.width = fw;
      request.height = fh;
      for (int y = 0; y < fh; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(request.pixels) + y * request.pitch);
        for (int x = 0; x < fw; ++x) {
          uint16_t c = x < fw / 2 ? 0x001F : 0x03E0;
          if (y >= fh - 2) c = 0x7C00;
          if (x >= 16 && x < 24 && y >= 16 && y < 24) c = 0x7FFF;
          row[x] = c;
        }
      }
      host.UnlockVideo(request);
    }
    Sleep(16);
  }
  return 0;
}
