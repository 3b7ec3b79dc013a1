// Program-wide state of a console title: one of each, owned by WinMain and the
// window procedure.
#pragma once

#include <windows.h>

#include "console/system/system.h"
#include "console/shell/dx_host.h"
#include "console/shell/portable/menu_key_filter.h"
#include "console/shell/portable/settings.h"
#include "console/shell/portable/storage.h"

namespace shell {

struct App {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  Settings* settings = nullptr;
  DxHost* host = nullptr;  // null from the moment the window is destroyed
  console::System* system = nullptr;
  Storage* storage = nullptr;
  bool paused = false;
  MenuKeyFilter menuKeys;
};

extern App g_app;

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK KeyConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The private-profile functions behind Settings.
class IniProfile : public Profile {
 public:
  int GetInt(const char* file, const char* section, const char* key, int fallback) override {
    return int(GetPrivateProfileIntA(section, key, fallback, file));
  }
  void PutString(const char* file, const char* section, const char* key, const char* value) override {
    WritePrivateProfileStringA(section, key, value, file);
  }
};

}  // namespace shell
