// The status window's message timer is owned by the UI thread: started and
// stopped from the emulation thread, it still runs on the parent window.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <thread>

#include "frontend/status_window.h"

namespace frontend {
namespace {

int g_timer_ticks = 0;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == Win32StatusWindow::kMessageTimer) ++g_timer_ticks;
  return DefWindowProcA(window, message, wparam, lparam);
}

// Runs the UI thread's message loop for `ms`.
void Pump(DWORD ms) {
  DWORD start = GetTickCount();
  MSG msg;
  while (GetTickCount() - start < ms) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
}

TEST(StatusWindow, TheMessageTimerRunsOnTheUiThread) {
  InitCommonControls();
  WNDCLASSA wc{};
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "StatusTimerTest";
  RegisterClassA(&wc);
  // Message-only: the test needs no display.
  HWND parent = CreateWindowA("StatusTimerTest", "", 0, 0, 0, 640, 480, HWND_MESSAGE, nullptr, wc.hInstance,
                              nullptr);
  ASSERT_NE(parent, nullptr);
  Win32StatusWindow& status = TheStatusWindow();
  status.SetWindow(parent, wc.hInstance);
  // Child windows need a display (Xvfb under Wine).
  if (!status.Show()) GTEST_SKIP() << "no display for the status window";

  std::thread([&] { status.StartMessageTimer(20); }).join();
  Pump(400);
  EXPECT_GT(g_timer_ticks, 0);

  std::thread([&] { status.StopMessageTimer(); }).join();
  Pump(50);
  g_timer_ticks = 0;
  Pump(200);
  EXPECT_EQ(g_timer_ticks, 0);

  status.Hide();
  DestroyWindow(parent);
}

}  // namespace
}  // namespace frontend
