// The Windows side of the portable shell's seams that need no window of
// their own: the performance counter and Sleep, the emulation thread's host
// thread, the private-profile functions, joystick 0 and the keyboard-state
// hand-over with the UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "frontend/portable/emu_thread.h"
#include "frontend/portable/host_joystick.h"
#include "frontend/portable/key_matrix.h"
#include "frontend/portable/settings_file.h"
#include "frontend/portable/time_base.h"

namespace frontend {

class Win32HostClock final : public HostClock {
 public:
  bool QueryFrequency(uint64_t* hz) override;
  uint32_t ReadCounter() override;
  uint32_t ReadMilliseconds() override;
  void BeginPeriod() override;
  void EndPeriod() override;
  void Sleep(uint32_t ms) override;
};

class Win32Thread final : public WorkerThread {
 public:
  ~Win32Thread() override;
  bool Start(void (*body)(void*), void* arg) override;
  bool Join(uint32_t ms) override;
  void Terminate() override;

 private:
  static DWORD WINAPI Entry(LPVOID self);
  HANDLE thread_ = nullptr;
  void (*body_)(void*) = nullptr;
  void* arg_ = nullptr;
};

class PrivateProfileStore final : public ProfileStore {
 public:
  bool GetString(const char* path, const char* section, const char* key, std::string* value) override;
  bool PutString(const char* path, const char* section, const char* key, const char* value) override;
  bool ChangeDirectory(const char* path) override { return SetCurrentDirectoryA(path) != 0; }
};

class WinmmJoystick final : public JoystickReader {
 public:
  uint32_t DeviceCount() override;
  uint32_t ReadPosition(uint32_t* x, uint32_t* y, uint32_t* buttons) override;
};

// The emulation thread posts UM_GETKEYSTATE to the window and waits at most
// 10 ms; the window procedure calls Answer with the message's parameters.
class Win32KeyHost final : public KeyHost {
 public:
  explicit Win32KeyHost(HWND window) : window_(window) {}
  ~Win32KeyHost();
  Win32KeyHost(const Win32KeyHost&) = delete;
  Win32KeyHost& operator=(const Win32KeyHost&) = delete;

  bool Prepare() override;
  bool FetchKeyState(uint8_t* state) override;
  uint32_t KeyboardSubtype() override;

  // UM_GETKEYSTATE on the UI thread.
  static LRESULT Answer(WPARAM wparam, LPARAM lparam);

 private:
  // Shared with the UI thread; a late answer lands here while the next
  // request is already waiting, never in the device's own copy.
  struct Exchange {
    CRITICAL_SECTION lock;
    HANDLE event;
    uint8_t state[256];
  };

  HWND window_;
  Exchange* exchange_ = nullptr;
};

}  // namespace frontend
