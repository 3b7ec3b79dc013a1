// The home-computer title program's entry: COM and the common controls
// around the application window's life.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <new>

#include "frontend/app_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (FAILED(CoInitialize(nullptr))) return -1;
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  frontend::TheSettingsFile().MakePath(n < sizeof path ? std::string(path, n) : std::string());
  InitCommonControls();
  int result = -1;
  if (auto* app = new (std::nothrow) frontend::AppWindow) {
    if (app->Create(instance)) result = app->Run();
    delete app;
  }
  CoUninitialize();
  return result;
}
