// WinMain and the main window of a console title: start-up in a fixed order,
// one loop that handles messages, runs one frame per idle turn and paces.
#include <cstdint>
#include <memory>
#include <vector>

#include "console/shell/app.h"
#include "console/shell/portable/frame_pacer.h"
#include "console/shell/portable/title.h"
#include "console/shell/resource.h"

// Both symbols are defined by the asm in embed.h around the included blob.
extern "C" const uint8_t embedded_image_begin[];
extern "C" const uint8_t embedded_image_end[];

namespace shell {

// Shared by the window procedure, the key dialog and WinMain.
App g_app;

namespace {

// With no sizing border and no maximise box, the window keeps the size WinMain gives it.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Gives the pacer milliseconds from timeGetTime and the system Sleep.
class WinClock : public PacerClock {
 public:
  uint32_t Now() override { return timeGetTime(); }
  void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

std::string ModulePath() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
    // An empty path means the module name could not be had.
    if (n == 0) return std::string();
    if (n < path.size()) return std::string(path.data(), n);
    // A result equal to the buffer size means the name was cut. The buffer doubles, 260 to 520 and
    // onward, and gives up past 32768.
    path.resize(path.size() * 2);  // a long install path is not cut short
    if (path.size() > 32768) return std::string();
  }
}

// What the menu key filter needs of a message read from the queue.
void NoteKey(MenuKeyFilter& filter, const MSG& msg, bool accelerated) {
  const bool alt = msg.wParam == VK_MENU || msg.wParam == VK_LMENU || msg.wParam == VK_RMENU;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // The high word of lParam carries the key flags, and KF_REPEAT marks an autorepeat.
      filter.KeyDown(alt, (HIWORD(msg.lParam) & KF_REPEAT) != 0, accelerated);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      filter.KeyUp(alt);
      break;
  }
}

void SaveBattery() {
  // Needs both objects. Storage is already null once the message loop has ended.
  if (g_app.system && g_app.storage) g_app.storage->SaveBatteryRam(*g_app.system);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDM_RESTART:
          if (g_app.system) g_app.system->Reset();
          break;
        case IDM_PAUSE:
          g_app.paused = !g_app.paused;
          if (g_app.host) {
            // Pausing stops the sound buffer, and the repaint shows the paused picture.
            g_app.host->PauseSound(g_app.paused);
            g_app.host->Repaint();
          }
          break;
        case IDM_FULLSCREEN:
          g_app.settings->display.windowed = !g_app.settings->display.windowed;
          if (g_app.host) ApplyDisplaySettings(*g_app.host, &g_app.settings->display);
          g_app.settings->Save();
          break;
        case IDM_PADCONFIG:
          // The dialog's Close turns menu mode back off.
          if (g_app.host) g_app.host->SetMenuMode(true);
          DialogBoxParamA(g_app.instance, MAKEINTRESOURCEA(IDD_KEYCONFIG), window, KeyConfigDlgProc, 0);
          break;
        case IDM_EXIT:
          DestroyWindow(window);
          break;
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Nulling host and system makes the main loop skip frames for the rest of its life.
      delete static_cast<HostControl*>(g_app.host);
      g_app.host = nullptr;
      if (g_app.system && g_app.system->IsGameLoaded()) SaveBattery();
      delete g_app.system;
      g_app.system = nullptr;
      PostQuitMessage(0);
      return 0;
    case WM_MOVE:
    case WM_SIZE:
      if (g_app.host) g_app.host->OnWindowMoved();
      return 0;
    case WM_PAINT: {
      // BeginPaint and EndPaint validate the region even in full screen, so WM_PAINT is not sent
      // again.
      if (g_app.host && g_app.settings && g_app.settings->display.windowed) g_app.host->Repaint();
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_NCHITTEST: {
      LRESULT result = DefWindowProcA(window, message, wParam, lParam);
      // The default hit test is kept. The host only learns whether the cursor is over the menu
      // bar.
      if (g_app.host) g_app.host->OnMenuHitTest(result == HTMENU);
      return result;
    }
    case WM_NCMOUSEMOVE:
      if (g_app.host) g_app.host->PauseSound(false);
      break;
    // A press in the non-client area stops the sound. A later non-client mouse move restarts it.
    case WM_NCLBUTTONDOWN:
      if (g_app.host) g_app.host->PauseSound(true);
      break;
    case WM_ENTERMENULOOP:
      if (g_app.host) g_app.host->SetMenuMode(true);
      return 0;
    case WM_EXITMENULOOP:
      if (g_app.host) g_app.host->SetMenuMode(false);
      return 0;
    case WM_SYSCOMMAND:
      // Returning without DefWindowProc keeps the screen saver and monitor power-off from
      // starting.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 1;
      // The release of Alt after Alt+Enter opens no menu (see MenuKeyFilter).
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0 && g_app.menuKeys.DropActivation()) return 0;
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace shell

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  using namespace shell;
  g_app.instance = instance;

  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
  wc.lpszClassName = kTitle.className;
  RegisterClassA(&wc);

  // A 512x384 client area. AdjustWindowRect, with the menu counted, turns it into the outer window
  // size.
  RECT r{0, 0, 512, 384};
  AdjustWindowRect(&r, kWindowStyle, TRUE);
  HWND window = CreateWindowA(kTitle.className, kTitle.caption, kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (!window) return 0;
  g_app.window = window;

  // "&Exit" stands at the right end of the menu bar.
  HMENU menu = GetMenu(window);
  MENUITEMINFOA item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_FTYPE;
  if (GetMenuItemInfoA(menu, 3, TRUE, &item)) {
    item.fType |= MFT_RIGHTJUSTIFY;
    SetMenuItemInfoA(menu, 3, TRUE, &item);
  }
  ShowWindow(window, show);
  UpdateWindow(window);

  IniProfile profile;
  auto settings = std::make_unique<Settings>(ModulePath(), kTitle.iniName, profile);
  g_app.settings = settings.get();
  std::string folder = settings->exeDir;
  // A bare drive such as "C:" would mean that drive's current folder. The backslash makes it the
  // root.
  if (!folder.empty() && folder.back() == ':') folder += '\\';
  if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());

  g_app.paused = false;
  // The host must exist before the System, whose constructor takes it. The display is applied
  // first.
  g_app.host = new DxHost(window, instance);
  g_app.host->SetShowFps(settings->showFps);
  ApplyDisplaySettings(*g_app.host, &settings->display);
  g_app.system = new console::System(*g_app.host);
  ApplyPadBindings(*g_app.host, *settings);

  // Storage lives on WinMain's stack, so g_app.storage is cleared before it goes away.
  Storage storage(kTitle.bot);
  g_app.storage = &storage;
  std::span<const uint8_t> blob(embedded_image_begin, size_t(embedded_image_end - embedded_image_begin));
  storage.BootGame(*g_app.system, FindEmbeddedStream(blob, kTitle.imageLayout), g_app.host);

  HACCEL accel = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCEL));
  int frame = 1;
  WinClock clock;
  FramePacer pacer(clock);
  for (;;) {
    MSG msg;
    bool quit = false;
    // The whole queue is drained before each frame.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      // A message the accelerator table handled is neither translated nor dispatched again.
      const bool accelerated = TranslateAcceleratorA(msg.hwnd, accel, &msg) != 0;
      NoteKey(g_app.menuKeys, msg, accelerated);
      if (!accelerated) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      g_app.menuKeys.Dispatched();
    }
    if (quit) break;
    // After WM_DESTROY nothing is left to run.
    if (!g_app.host || !g_app.system) continue;

    if (!g_app.paused && g_app.system->IsGameLoaded()) {
      storage.PollStateHotkeys(*g_app.system, *g_app.host, *settings);
      g_app.system->RunFrame();
      int n = frame++;
      // frame starts at 1, so battery RAM is saved after frames 60, 120 and so on.
      if (n % 60 == 0) SaveBattery();
    }
    g_app.host->SetFrameSkip(0);
    // Holding hotkey 0 selects the fast pacing settings. The frame skip set here holds for the
    // next frame.
    bool fast = g_app.host->IsBindingActive(settings->hotkeys[0]);
    g_app.host->SetFrameSkip(PaceTurn(pacer, *settings, fast));
  }

  g_app.storage = nullptr;
  g_app.settings = nullptr;
  settings.reset();  // writes pad 0's bindings
  return 0;
}
