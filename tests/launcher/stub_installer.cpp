// Stands in for the collection's installer: shows a top-level window of the
// installer's class and title for a moment, writes the install folder into the
// registry (32-bit view) and exits. The install folder is the text of
// "apppath.txt" beside the program; without that file an empty value is
// written, as an installer that was cancelled might leave it.
#include <windows.h>

#include <string>

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kShowMs = 1500;

std::wstring Beside(const wchar_t* name) {
  wchar_t exe[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  std::wstring path(exe);
  path.resize(path.find_last_of(L'\\') + 1);
  return path + name;
}

std::string ReadSmallFile(const std::wstring& path, bool& found) {
  found = false;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::string();
  char buffer[1024];
  DWORD got = 0;
  ReadFile(f, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(f);
  found = true;
  std::string text(buffer, got);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void AppendLog(const std::string& line) {
  std::wstring path = Beside(L"setup.log");
  HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

void WriteInstallFolder() {
  bool found = false;
  std::string folder = ReadSmallFile(Beside(L"apppath.txt"), found);
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TORVANE\\ProjectORB\\ARVEL", 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    AppendLog("registry=failed");
    return;
  }
  RegSetValueExA(key, "apppath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
  AppendLog("apppath=" + folder);
}

LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      KillTimer(wnd, kTimer);
      WriteInstallFolder();
      DestroyWindow(wnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(wnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
  AppendLog("started");
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = inst;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "InstallShield_Win";
  RegisterClassA(&wc);
  HWND wnd = CreateWindowExA(0, "InstallShield_Win", "InstallShield - Lanternfall",
                             WS_OVERLAPPEDWINDOW, 20, 20, 320, 120, nullptr, nullptr, inst, nullptr);
  if (!wnd) return 1;
  ShowWindow(wnd, show);
  SetTimer(wnd, kTimer, kShowMs, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  AppendLog("finished");
  return 0;
}
