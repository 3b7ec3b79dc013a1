// Stands in for what the launcher starts (a title, the uninstaller, the
// document viewer, the browser): appends how it was started to
// "<its own path>.log" and exits.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t exe[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  wchar_t cwd[MAX_PATH * 2] = {};
  GetCurrentDirectoryW(MAX_PATH * 2, cwd);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);

  std::string log = "exe=" + Utf8(exe) + "\ncwd=" + Utf8(cwd) +
                    "\ncmdline=" + Utf8(GetCommandLineW()) + "\nargc=" + std::to_string(argc) + "\n";
  for (int i = 1; argv && i < argc; ++i) log += "arg" + std::to_string(i) + "=" + Utf8(argv[i]) + "\n";
  log += "end\n";

  std::wstring logPath = std::wstring(exe) + L".log";
  HANDLE f = CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(f, log.data(), static_cast<DWORD>(log.size()), &written, nullptr);
  CloseHandle(f);
  return 0;
}
