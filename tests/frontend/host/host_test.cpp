// The Windows glue of the shell's seams with the real system functions: the
// INI file through the private-profile functions (read as
// GetPrivateProfileInt reads it), the time base on the performance counter,
// the host thread with its forced end, the key-state hand-over with a window
// and a missing joystick.
#include "frontend/win32_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "frontend/portable/title_rules.h"

namespace frontend {
namespace {

std::string TempIni(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  std::string path = std::string(folder) + name;
  DeleteFileA(path.c_str());
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PrivateProfileStore, IntegersReadAsGetPrivateProfileIntReadsThem) {
  std::string path = TempIni("frontend_ints.ini");
  const char* values[] = {"12", " 12x", "-5", "+7", "abc", "-1073741824", "4294967295", "0", "  -0"};
  PrivateProfileStore store;
  for (const char* v : values) {
    ASSERT_TRUE(store.PutString(path.c_str(), "S", "K", v));
    std::string text;
    ASSERT_TRUE(store.GetString(path.c_str(), "S", "K", &text));
    EXPECT_EQ(ParseProfileInt(text), int32_t(GetPrivateProfileIntA("S", "K", 99, path.c_str()))) << "\"" << v << "\"";
  }
  std::string text;
  EXPECT_FALSE(store.GetString(path.c_str(), "S", "missing", &text));
  DeleteFileA(path.c_str());
}

TEST(PrivateProfileStore, TheSettingsFileWritesNineKeysAndReadsThemBack) {
  std::string path = TempIni("frontend_settings.ini");
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Demo]\r\nClock=-1\r\nVolumeFM=0\r\nLPFOrder=40\r\n";
  }
  PrivateProfileStore store;
  SettingsFile settings(store);
  settings.set_path(path);
  machine::ConfigRecord r;
  std::strcpy(r.Title, "Demo");
  settings.Read(&r, true);
  EXPECT_EQ(r.Clock, 80);  // -1 is absent
  EXPECT_EQ(r.VolumeFM, -100);
  EXPECT_EQ(r.LPFOrder, 16);
  r.Flags = 0x80000001u;  // written as a negative number
  r.FullScreen = 1;
  EXPECT_TRUE(settings.Write(r, true));

  std::string text = ReadFile(path);
  for (const char* key : {"Flags=-2147483647", "Flag2=0", "RefreshTiming=1", "SoundQuality=3", "SoundEnable=1",
                          "SoundBuffer=200", "LPFCutoff=9000", "KeyboardType=0", "FullScreen=1", "Clock=-1"})
    EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;

  machine::ConfigRecord again;
  std::strcpy(again.Title, "Demo");
  settings.Read(&again, true);
  EXPECT_EQ(again.Flags, 0x80000001u);
  EXPECT_EQ(again.FullScreen, 1);
  DeleteFileA(path.c_str());
}

TEST(Win32HostClock, TheTimeBaseCountsTenMicrosecondUnits) {
  Win32HostClock clock;
  TimeBase time(clock);
  uint32_t start = time.Now();
  clock.Sleep(50);
  uint32_t units = time.Now() - start;
  EXPECT_GE(units, 4000u);
  EXPECT_LT(units, 100000u);  // well under a second even on a busy machine
}

TEST(Win32Thread, RunsTheBodyAndEndsOneThatDoesNotStop) {
  Win32Thread thread;
  std::atomic<int> ran{0};
  ASSERT_TRUE(thread.Start([](void* arg) { ++*static_cast<std::atomic<int>*>(arg); }, &ran));
  EXPECT_TRUE(thread.Join(3000));
  EXPECT_EQ(ran, 1);

  Win32Thread stuck;
  ASSERT_TRUE(stuck.Start([](void*) { Sleep(INFINITE); }, nullptr));
  EXPECT_FALSE(stuck.Join(50));
  stuck.Terminate();
  EXPECT_TRUE(stuck.Join(0));
}

LRESULT CALLBACK KeyWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == UM_GETKEYSTATE) return Win32KeyHost::Answer(wparam, lparam);
  return DefWindowProcA(window, message, wparam, lparam);
}

TEST(Win32KeyHost, TheUiThreadAnswersWithinTheWaitOrTheFrameGoesOn) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = KeyWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KeyHostTest";
  RegisterClassA(&wc);
  // A message-only window: the test may run without a display.
  HWND window = CreateWindowA("KeyHostTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(window);
  Win32KeyHost host(window);
  ASSERT_TRUE(host.Prepare());

  // Nobody pumps the window's messages: the emulation side gives up.
  uint8_t state[256];
  DWORD before = GetTickCount();
  EXPECT_FALSE(host.FetchKeyState(state));
  EXPECT_LT(GetTickCount() - before, 1000u);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);  // the late answer

  // The UI thread pumps while the emulation thread asks.
  std::atomic<int> answered{-1};
  std::thread emulation([&] {
    uint8_t s[256];
    std::memset(s, 0xAA, sizeof s);
    bool ok = false;
    for (int i = 0; i < 100 && !ok; ++i) ok = host.FetchKeyState(s);
    answered = ok && s[0] != 0xAA ? 1 : 0;
  });
  while (answered < 0) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(1);
  }
  emulation.join();
  EXPECT_EQ(answered, 1);
  DestroyWindow(window);
}

TEST(WinmmJoystick, NoJoystickLeavesThePadIdle) {
  WinmmJoystick reader;
  HostJoystick pad(reader);
  EXPECT_TRUE(pad.Detect());
  if (!pad.present()) {
    EXPECT_EQ(pad.GetState(), 0);
  }
}

}  // namespace
}  // namespace frontend
