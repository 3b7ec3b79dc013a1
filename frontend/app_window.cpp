// The application window: class and window, the message loop, the window
// procedure with the private messages, activation, timers, GUI mode.
// windows.h names GetMessage as a macro; the machine's error text has a
// function of that name.
#include <windows.h>
#undef GetMessage

#include "frontend/app_window.h"

#include <commctrl.h>

#include <vector>

#include "frontend/resource.h"
#include "frontend/status_window.h"
#include "machine/framework/error_state.h"

namespace frontend {

namespace {

// The second timer counts resize_countdown_ down. The first-paint timer fires once, 100 ms after
// the window is shown, and kills itself.
constexpr UINT_PTR kSecondTimer = 1;
constexpr UINT_PTR kFirstPaintTimer = 2;
// Ticks after a display change during which the windowed client size is reapplied.
constexpr int kResizeSeconds = 5;

}  // namespace

// Function-local statics, built on first call with the store first. They are destroyed in reverse
// order at exit, so the settings go before the store they were built from.
SettingsFile& TheSettingsFile() {
  static PrivateProfileStore store;
  static SettingsFile settings(store);
  return settings;
}

AppWindow::AppWindow()
    : toggle_guard_(GetTickCount()),
      host_(machine::HostPlatform{emulation_, pad_, &sound_drivers_}),
      keys_(&TheStatusBar()) {
  // The host gets its glyph source and status lamps before Run starts the title.
  host_.SetGlyphSource(&glyphs_);
  host_.SetStatusLamps(&TheStatusBar());
  // Older systems lack the IME switch; the feature is skipped there.
  if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
    // Stays null when user32 lacks the export, and EnableIme then answers false.
    enable_ime_ = reinterpret_cast<EnableImeFn>(reinterpret_cast<void*>(GetProcAddress(user32, "WINNLSEnableIME")));
  }
  disks_[0].first_id = cmd::kDrive0First;
  disks_[1].first_id = cmd::kDrive1First;
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // GetModuleFileNameA returns the full buffer size when the path was cut short. Such a path is
  // dropped to empty rather than kept truncated.
  program_path_.assign(path, n < sizeof path ? n : 0);
}

AppWindow::~AppWindow() {
  // The emulation thread goes before anything it draws into or reads.
  host_.Cleanup();
  sheet_.Close();
}

// Passes this object as the creation parameter, which WindowProcEntry stores on WM_NCCREATE.
// Returns false at the first step that fails.
bool AppWindow::Create(HINSTANCE instance) {
  instance_ = instance;
  accelerators_ = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCEL));
  WNDCLASSA wc{};
  wc.lpfnWndProc = &AppWindow::WindowProcEntry;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, "ICON");
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  // A null brush, so the system erases no background.
  wc.hbrBackground = HBRUSH(GetStockObject(NULL_BRUSH));
  wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) return false;

  style_ = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // WM_NCCREATE and WM_CREATE are handled before this call returns, so OnCreate has already sized
  // the window and window_ is already set.
  window_ = CreateWindowExA(0, kClassName, "", style_, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight,
                            nullptr, nullptr, instance, this);
  if (!window_) return false;
  // Drawing needs the window handle, so it is attached only after the window exists.
  draw_platform_ = std::make_unique<Win32DrawPlatform>(window_, instance_, &TheStatusBar());
  if (!draw_.Attach(draw_platform_.get())) return false;
  clip_flags_ = 0;
  cursor_over_menu_ = false;
  CheckMenuRadioItem(GetMenu(window_), cmd::kSpeedHalf, cmd::kSpeedFive, cmd::kSpeedNormal, MF_BYCOMMAND);
  return true;
}

// On failure an error is shown and a quit message is queued, so the loop below ends at once and
// Run returns 1.
int AppWindow::Run() {
  title_started_ = StartTitle();
  if (title_started_) {
    timer_ = SetTimer(window_, kSecondTimer, 1000, nullptr);
    SetTimer(window_, kFirstPaintTimer, 100, nullptr);
    TheStatusWindow().SetWindow(window_, instance_);
    TheStatusBar().SetWindow(&TheStatusWindow());
    ShowWindow(window_, SW_SHOWDEFAULT);
    UpdateWindow(window_);
  } else {
    // Every failure names itself: a step that set no error is a general one.
    if (!machine::ErrorState::GetMessage()) machine::ErrorState::Set(machine::ErrorState::kGeneral);
    ShowError();
    PostQuitMessage(1);
  }

  MSG msg;
  // GetMessageA returns 0 on WM_QUIT and -1 on error; both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // The settings sheet sees each message first. A message it takes skips accelerators and
    // dispatch, and GUI mode is left once the sheet has closed.
    if (sheet_.PreTranslate(&msg)) {
      if (!sheet_.IsOpen()) SetGuiMode(false);
      continue;
    }
    // Only system key messages are translated, and only when the flag allows it. Ordinary keys are
    // never translated here, so they produce no WM_CHAR.
    bool translated = accelerators_ && TranslateAcceleratorA(msg.hwnd, accelerators_, &msg);
    if (!translated && (msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP) &&
        !(config_.Flags & machine::kFlagNoSysKeyTranslate))
      TranslateMessage(&msg);
    // An accelerator's key still reaches the window (F11 and F12 reach the
    // emulated keyboard too).
    DispatchMessageA(&msg);
  }

  // Written when the title had started, whatever the close did to the flags.
  if (title_started_) {
    // Write is given a copy, so config_ is left as it is.
    machine::ConfigRecord copy = config_;
    TheSettingsFile().Write(copy, true);
  }
  // The title stops after the settings are written and before the status window loses its timer
  // and link.
  StopTitle();
  TheStatusWindow().KillTimer();
  TheStatusBar().SetWindow(nullptr);
  return int(msg.wParam);
}

// The first conversion call measures the length including the terminator. If conversion fails, an
// empty message is shown.
void AppWindow::ShowError() {
  const char* text = machine::ErrorState::GetMessage();
  if (!text) return;
  // The machine's messages are UTF-8; the box shows them as they are.
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::vector<wchar_t> wide(n > 0 ? size_t(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  MessageBoxW(window_, wide.data(), L"", MB_OK | MB_ICONERROR);
}

bool AppWindow::EnableIme(bool enable) { return enable_ime_ && enable_ime_(window_, enable) != 0; }

// The menu bar is redrawn on entering GUI mode only while the window is active.
void AppWindow::SetGuiMode(bool on) {
  if (on && !inactive_) DrawMenuBar(window_);
  draw_.SetGuiMode(on);
}

// Messages that arrive before WM_NCCREATE find no pointer and go to DefWindowProcA. From then on,
// every message reaches WindowProc.
LRESULT CALLBACK AppWindow::WindowProcEntry(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<AppWindow*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(self));
    // Set here because OnCreate runs before CreateWindowExA has handed the handle back to Create.
    self->window_ = window;
  }
  auto* self = reinterpret_cast<AppWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  return self ? self->WindowProc(window, message, wparam, lparam) : DefWindowProcA(window, message, wparam, lparam);
}

LRESULT AppWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_DESTROY:
      // The emulation thread runs on a little: it must find no status window.
      TheStatusWindow().Hide();
      PostQuitMessage(0);
      return 0;
    case WM_MOVE: {
      POINT origin{0, 0};
      ClientToScreen(window, &origin);
      draw_.Move(origin.x, origin.y);
      return 0;
    }
    // Falls through to DefWindowProcA. Drawing runs only while the window is not minimised and
    // started_ is set.
    case WM_SIZE:
      TheStatusWindow().OnParentSize(wparam, lparam);
      visible_ = wparam != SIZE_MINIMIZED;
      draw_.SetVisible(visible_ && started_);
      break;
    case WM_ACTIVATE:
      OnActivate(wparam);
      return 0;
    // Also goes on to DefWindowProcA, which validates the update region.
    case WM_PAINT:
      draw_.Invalidate();
      break;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_SETCURSOR:
      OnSetCursor(lparam);
      break;
    case WM_DRAWITEM:
      if (wparam == Win32StatusWindow::kControlId) {
        TheStatusWindow().DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      }
      // Answered TRUE for any control.
      return 1;
    case WM_DISPLAYCHANGE:
      // In windowed mode, the client size is reapplied on each of the next kResizeSeconds ticks of
      // the second timer.
      resize_countdown_ = config_.FullScreen ? 0 : kResizeSeconds;
      return 0;
    case WM_KEYDOWN:
      // F12 reaches the emulated keyboard only when the flag is set; every other key always does.
      if (wparam != VK_F12 || (config_.Flags & machine::kFlagF12ToKeyboard)) keys_.KeyDown(uint32_t(wparam), uint32_t(lparam));
      return 0;
    case WM_KEYUP:
      if (wparam != VK_F12 || (config_.Flags & machine::kFlagF12ToKeyboard)) keys_.KeyUp(uint32_t(wparam), uint32_t(lparam));
      return 0;
    case WM_SYSKEYDOWN:
      // F10 arrives as a system key. Taking it here keeps DefWindowProcA from activating the menu
      // bar.
      if (LOBYTE(wparam) == VK_F10) {
        keys_.KeyDown(uint32_t(wparam), uint32_t(lparam));
        return 0;
      }
      break;
    case WM_SYSKEYUP:
      if (LOBYTE(wparam) == VK_F10) {
        keys_.KeyUp(uint32_t(wparam), uint32_t(lparam));
        return 0;
      }
      break;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam));
      return 0;
    case WM_TIMER:
      OnTimer(wparam);
      return 0;
    case WM_INITMENU:
      OnInitMenu(HMENU(wparam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      OnMouseButton(message);
      return 0;
    case WM_ENTERMENULOOP:
      // wparam 0 means a menu loop that TrackPopupMenu did not start. Only then is the keyboard
      // released and GUI mode entered.
      if (wparam == 0) {
        keys_.SetActive(false);
        SetGuiMode(true);
      }
      return 0;
    case WM_EXITMENULOOP:
      if (wparam == 0) {
        keys_.SetActive(true);
        SetGuiMode(false);
      }
      return 0;
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      return 0;
    case WM_QUERYNEWPALETTE:
      draw_.QueryNewPalette();
      return 1;
    case WM_PALETTECHANGED:
      // A palette change made by this window itself is ignored, so realizing the palette does not
      // answer itself.
      if (HWND(wparam) == window) return 0;
      draw_.QueryNewPalette();
      return 1;
    case UM_GETKEYSTATE:
      return Win32KeyHost::Answer(wparam, lparam);
    case UM_DISPLAYMODE:
      OnDisplayMode();
      return 0;
    case UM_APPLYCONFIG:
      OnApplyConfig(reinterpret_cast<const machine::ConfigRecord*>(wparam));
      return 0;
    case UM_PREVIEWCONFIG:
      OnPreviewConfig(reinterpret_cast<const machine::ConfigRecord*>(wparam));
      return 0;
    case UM_CLIPCURSOR:
      return OnClipCursor(int(wparam));
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Makes the client area kClientWidth by kClientHeight beside a menu bar; ResizeClient adds the
// status bar height later. The starting position is kept for the return from full screen.
void AppWindow::OnCreate() {
  RECT rect{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&rect, style_, TRUE, 0);
  SetWindowPos(window_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EnableIme(false);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  RECT window;
  GetWindowRect(window_, &window);
  position_ = {window.left, window.top};
}

// A nonzero HIWORD means minimised; otherwise the frame is redrawn.
void AppWindow::OnActivate(WPARAM wparam) {
  bool inactive = LOWORD(wparam) == WA_INACTIVE;
  if (HIWORD(wparam) == 0) draw_.Invalidate();
  keys_.SetActive(!inactive);
  draw_.QueryNewPalette();
  // The clip and GUI mode change only on a real switch, so a repeated WM_ACTIVATE of the same kind
  // does not apply kClipInactive twice.
  if (inactive != inactive_) {
    inactive_ = inactive;
    OnClipCursor(inactive ? kClipInactive : -kClipInactive);
    // An inactive window is in GUI mode.
    draw_.SetGuiMode(inactive);
  }
}

void AppWindow::OnTimer(WPARAM id) {
  switch (id) {
    case kSecondTimer:
      // Counts down from the value WM_DISPLAYCHANGE set, resizing once each second until it
      // reaches zero.
      if (resize_countdown_ > 0) {
        --resize_countdown_;
        ResizeClient(kClientWidth, kClientHeight);
      }
      break;
    case kFirstPaintTimer:
      KillTimer(window_, kFirstPaintTimer);
      InvalidateRect(window_, nullptr, FALSE);
      break;
    case Win32StatusWindow::kMessageTimer:
      TheStatusBar().ShowNextMessage();
      break;
    default:
      break;
  }
}

// Acts only in full screen. Entering the menu area turns GUI mode on and leaving it turns it off,
// and cursor_over_menu_ keeps each switch to a single call.
void AppWindow::OnSetCursor(LPARAM lparam) {
  if (!config_.FullScreen) return;
  if (LOWORD(lparam) == HTMENU) {
    if (!cursor_over_menu_) {
      cursor_over_menu_ = true;
      SetGuiMode(true);
    }
  } else if (cursor_over_menu_) {
    cursor_over_menu_ = false;
    SetGuiMode(false);
  }
}

void AppWindow::OnMouseButton(UINT message) {
  // Read only by the mouse of the extension modules.
  switch (message) {
    // Bit 0 is the left button and bit 1 the right.
    case WM_LBUTTONDOWN: mouse_buttons_ |= 1; break;
    case WM_LBUTTONUP: mouse_buttons_ &= ~1u; break;
    case WM_RBUTTONDOWN: mouse_buttons_ |= 2; break;
    case WM_RBUTTONUP: mouse_buttons_ &= ~2u; break;
    default: break;
  }
}

}  // namespace frontend
