// A small host for the monitor windows' screenshot test: a machine running
// the project's ROM set on a thread of its own (past the logo, then a fixed
// number of frames), the three monitors open over it, and a legend window
// that draws the characters the monitors use in their font, white on black,
// from which the test learns what each glyph looks like.
//
// It prints where each window's client area lies on the screen and the
// machine's values the monitors should show (registers, memory), then
// "ready". It takes commands on its standard input, one a line:
//   command WINDOW ID    a WM_COMMAND to a monitor (io, memory, registers)
//   key WINDOW VK        a key pressed in a monitor
//   show WINDOW 0|1      hides or shows a monitor
//   report               the windows and values again, then "ready"
//   out PORT VALUE       an OUT on the main bus (decimal), then "ready"
//   option               runs the option dialog, driven by a timer
//   quit                 closes everything and exits
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "debugtools/monitor_windows.h"
#include "debugtools/option_dialog.h"
#include "debugtools/resource.h"
#include "machine/pc88/machine/machine_fixture.h"

namespace {

constexpr char kLegend[] = "0123456789abcdef:PCSAFBHLDEIXYM' ";
constexpr UINT kCommandMessage = WM_APP + 1;
constexpr int kFramesAfterLogo = 120;

class MutexLock final : public machine::EmulationLock {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

HFONT g_legend_font;
int g_legend_width;

LRESULT CALLBACK LegendProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HGDIOBJ old = SelectObject(dc, g_legend_font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    // One character at a time, at the cell the monitors would put it in.
    for (int i = 0; kLegend[i]; ++i) TextOutA(dc, i * g_legend_width, 0, &kLegend[i], 1);
    SelectObject(dc, old);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Client size in cells, at a screen position.
void Place(HWND window, int x, int y, int width, int height) {
  for (int pass = 0; pass < 2; ++pass) {  // the menu bar may wrap at a new width
    RECT outer, inner;
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    int extra_w = (outer.right - outer.left) - inner.right;
    int extra_h = (outer.bottom - outer.top) - inner.bottom;
    SetWindowPos(window, nullptr, x, y, width + extra_w, height + extra_h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void PrintWindow(const char* name, debugtools::MonitorWindow& monitor) {
  HWND w = monitor.Window();
  if (!w) {
    std::printf("window %s closed\n", name);
    return;
  }
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  RECT client;
  GetClientRect(w, &client);
  // Columns whole on screen (the grid's last one may be cut).
  int columns = std::min<int>(monitor.Grid().Columns(), client.right / std::max(monitor.CharWidth(), 1));
  std::printf("window %s %ld %ld %d %d %d %d %d\n", name, origin.x, origin.y, monitor.CharWidth(),
              monitor.FontHeight(), columns, monitor.Grid().Rows(), monitor.ScrollPosition());
}

void PrintCpu(const char* name, machine::Z80Cpu& cpu) {
  machine::Z80Registers r = cpu.GetRegisters();
  std::printf("%s %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %02x %x\n", name, r.pc,
              r.sp, unsigned(r.a << 8 | r.f), r.bc, r.de, r.hl, r.ix, r.iy, r.af2, r.bc2, r.de2,
              r.hl2, r.i, r.im);
}

void PrintBytes(const char* name, unsigned address, const uint8_t* bytes, int count) {
  std::printf("%s %04x", name, address);
  for (int i = 0; i < count; ++i) std::printf(" %02x", bytes[i]);
  std::printf("\n");
}

struct Host {
  pc88test::MachineBench bench;
  MutexLock lock;
  debugtools::MonitorWindows monitors{bench.m, lock};
  HWND legend = nullptr;
  POINT legend_origin = {};

  debugtools::MonitorWindow* Find(const std::string& name) {
    if (name == "io") return &monitors.Io();
    if (name == "memory") return &monitors.Memory();
    if (name == "registers") return &monitors.Registers();
    return nullptr;
  }

  void Report() {
    std::printf("legend %ld %ld %d %d %s\n", legend_origin.x, legend_origin.y, g_legend_width,
                int(debugtools::MonitorWindow::kDefaultFontHeight), kLegend);
    PrintWindow("io", monitors.Io());
    PrintWindow("memory", monitors.Memory());
    PrintWindow("registers", monitors.Registers());
    PrintCpu("cpu1", bench.m.Cpu1());
    PrintCpu("cpu2", bench.m.Cpu2());
    const uint8_t* rom = bench.m.Memory()->Rom();
    for (unsigned a = 0; a < 0x60; a += 16) PrintBytes("rom", a, rom + a, 16);
    PrintBytes("textram", 0xFFF0, bench.m.Memory()->TextRam() + 0xFF0, 16);
    std::printf("ready\n");
    std::fflush(stdout);
  }
};

// Fills in the option dialog and presses OK, once it is up.
bool g_flag_enabled_with_choice_2 = true;
void CALLBACK DriveOptionDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = GetActiveWindow();
  if (!dialog || !GetDlgItem(dialog, IDC_OPTION_TEXT)) return;
  KillTimer(nullptr, timer);
  SetDlgItemTextA(dialog, IDC_OPTION_TEXT, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  SendDlgItemMessageA(dialog, IDC_OPTION_FLAG, BM_CLICK, 0, 0);
  SendDlgItemMessageA(dialog, IDC_OPTION_CHOICE2, BM_CLICK, 0, 0);
  g_flag_enabled_with_choice_2 = IsWindowEnabled(GetDlgItem(dialog, IDC_OPTION_FLAG));
  SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  InitCommonControls();
  Host host;
  if (!host.bench.ok || !host.monitors.Init()) {
    std::printf("error: the machine or the monitors did not start\n");
    return 1;
  }

  g_legend_font = CreateFontA(debugtools::MonitorWindow::kDefaultFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                              FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, FIXED_PITCH, "ＭＳゴシック");
  WNDCLASSA wc = {};
  wc.lpfnWndProc = LegendProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "MonitorLegend";
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&wc);
  host.legend = CreateWindowExA(0, wc.lpszClassName, "legend", WS_POPUP | WS_VISIBLE, 0, 700, 400, 20,
                                nullptr, nullptr, wc.hInstance, nullptr);
  {
    HDC dc = GetDC(host.legend);
    HGDIOBJ old = SelectObject(dc, g_legend_font);
    SIZE size = {};
    GetTextExtentPoint32A(dc, "0", 1, &size);
    g_legend_width = size.cx;
    SelectObject(dc, old);
    ReleaseDC(host.legend, dc);
  }
  ClientToScreen(host.legend, &host.legend_origin);
  InvalidateRect(host.legend, nullptr, TRUE);

  using W = debugtools::MonitorWindows;
  HWND io = host.monitors.Show(W::kIoMonitor, host.legend);
  HWND memory = host.monitors.Show(W::kMemoryMonitor, host.legend);
  HWND registers = host.monitors.Show(W::kRegisterMonitor, host.legend);
  if (!io || !memory || !registers) {
    std::printf("error: a monitor window did not open\n");
    return 1;
  }
  int cw = host.monitors.Io().CharWidth(), fh = host.monitors.Io().FontHeight();
  Place(io, 10, 10, 52 * cw, 16 * fh);
  Place(memory, 10, 330, 56 * cw, 6 * fh);
  Place(registers, 500, 10, 40 * cw, 8 * fh);

  // The machine runs while the monitors are open: the I/O monitor hears the
  // ROM's start-up.
  std::thread emulation([&] {
    for (bool logo = true; logo;) {
      machine::EmulationLockGuard hold(&host.lock);
      host.bench.Frame();
      logo = host.bench.m.IsLogoRunning();
    }
    for (int i = 0; i < kFramesAfterLogo; ++i) {
      machine::EmulationLockGuard hold(&host.lock);
      host.bench.Frame();
    }
  });
  // Commands arrive from a reader thread, to be carried out on this one.
  DWORD main_thread = GetCurrentThreadId();
  std::thread reader([main_thread] {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
      auto* copy = new std::string(line);
      while (!PostThreadMessageA(main_thread, kCommandMessage, 0, LPARAM(copy))) Sleep(10);
      if (copy->rfind("quit", 0) == 0) return;
    }
    PostThreadMessageA(main_thread, kCommandMessage, 0, LPARAM(new std::string("quit")));
  });

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kCommandMessage && !msg.hwnd) {
      std::string* line = reinterpret_cast<std::string*>(msg.lParam);
      char verb[32] = {}, name[32] = {};
      int value = 0;
      std::sscanf(line->c_str(), "%31s %31s %d", verb, name, &value);
      std::string v = verb;
      delete line;
      if (v == "wait") {  // until the machine has run its frames
        if (emulation.joinable()) emulation.join();
        // Bytes to find at the top of the fast text RAM (the machine stands).
        uint8_t* text = host.bench.m.Memory()->TextRam();
        for (int i = 0; i < 16; ++i) text[0xFF0 + i] = uint8_t(0xA0 + i);
        Sleep(200);
        host.Report();
      } else if (v == "report") {
        host.Report();
      } else if (v == "out") {
        {
          machine::EmulationLockGuard hold(&host.lock);
          host.bench.m.MainBus().Out(uint32_t(std::atoi(name)), uint32_t(value));
        }
        host.Report();
      } else if (v == "command") {
        if (auto* m = host.Find(name)) SendMessageA(m->Window(), WM_COMMAND, WPARAM(value), 0);
        host.Report();
      } else if (v == "key") {  // a key pressed in a monitor, as the window gets it
        if (auto* m = host.Find(name)) SendMessageA(m->Window(), WM_KEYDOWN, WPARAM(value), 0);
      } else if (v == "show") {
        if (name == std::string("io")) host.monitors.Show(W::kIoMonitor, host.legend, value != 0);
        if (name == std::string("memory")) host.monitors.Show(W::kMemoryMonitor, host.legend, value != 0);
        if (name == std::string("registers"))
          host.monitors.Show(W::kRegisterMonitor, host.legend, value != 0);
        host.Report();
      } else if (v == "option") {
        debugtools::OptionDialog dialog;
        SetTimer(nullptr, 0, 100, DriveOptionDialog);
        bool ok = dialog.Show(GetModuleHandleA(nullptr), host.legend);
        std::printf("option %d %s %d %d %d\n", ok ? 1 : 0, dialog.Text(), dialog.Choice(),
                    dialog.Flag() ? 1 : 0, g_flag_enabled_with_choice_2 ? 1 : 0);
        std::fflush(stdout);
      } else if (v == "quit") {
        break;
      }
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (emulation.joinable()) emulation.join();
  host.monitors.CloseAll();
  // The port monitor is off the bus: the machine runs on without it.
  host.bench.Frames(2);
  std::printf("closed %d\n", host.monitors.IsOpen(W::kIoMonitor) ? 0 : 1);
  std::fflush(stdout);
  reader.detach();
  DestroyWindow(host.legend);
  return 0;
}
