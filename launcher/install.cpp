// What the launcher knows about the collection (the install folder the
// installer wrote into the registry, the collection's CD) and what its buttons
// do once their click has blinked.
#include "launcher/harrier.h"

#include <shellapi.h>

#include <vector>

#include "launcher/config.h"

namespace harrier {
namespace {

constexpr const char* kInstallKey = "SOFTWARE\\TORVANE\\ProjectORB\\ARVEL";
constexpr const char* kUninstallList = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* kInstallerClass = "InstallShield_Win";
constexpr const char* kInstallerTitle = "InstallShield - Lanternfall";
constexpr const char* kInstallFailed = "【Lanternfall】のインストールに失敗しました";
constexpr const char* kErrorCaption = "Error Msg";

// The installer is a 32-bit program: its keys live in the 32-bit view. Reading
// needs no more than query access, so a user who may not write the machine's
// keys still sees the installation.
constexpr REGSAM kKeyAccess = KEY_QUERY_VALUE | KEY_WOW64_32KEY;

// A string value of at most size bytes, else the default.
std::string RegReadString(HKEY key, const char* name, std::size_t size, const char* fallback) {
  std::vector<char> buffer(size + 1, '\0');
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(size);
  LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                 &bytes);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return fallback;
  // The stored value need not end with a terminator.
  buffer[bytes < size ? bytes : size] = '\0';
  return std::string(buffer.data());
}

// Reads "apppath" into the install folder; leaves it as it was when the key
// does not open.
void ReadInstallFolder() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKey, 0, kKeyAccess, &key) != ERROR_SUCCESS) return;
  install.appPath = InstallFolderFromRegistry(RegReadString(key, "apppath", kPathCapacity, ""));
  RegCloseKey(key);
}

bool IsCdDrive(const std::string& drive) {
  std::string root = drive + "\\";
  return GetDriveTypeA(root.c_str()) == DRIVE_CDROM;
}

void OpenWithShell(const MenuAction& a) {
  ShellExecuteA(window, "open", a.target.c_str(), nullptr,
                a.folder.empty() ? nullptr : a.folder.c_str(), SW_SHOWNORMAL);
}

void RunTitle(const MenuAction& a) {
  SetCurrentDirectoryA(a.folder.c_str());
  WinExec(QuoteCommandWord(a.target).c_str(), SW_SHOW);
  PostMessageA(window, WM_CLOSE, 0, 0);
}

// Waits for the installer's window to come and go. The launcher's own messages
// are dropped meanwhile; its window is minimised.
WindowCycle WaitForInstaller() {
  WindowWaitHooks hooks;
  hooks.dropOneMessage = [] {
    MSG msg;
    PeekMessageA(&msg, window, 0, 0, PM_REMOVE);
  };
  hooks.windowPresent = [] { return FindWindowA(kInstallerClass, kInstallerTitle) != nullptr; };
  hooks.sleepMs = [](unsigned ms) { Sleep(ms); };
  hooks.nowMs = [] { return static_cast<std::uint32_t>(GetTickCount()); };
  return WaitForWindowCycle(hooks, kInstallerAppearSeconds * 1000u);
}

void Install() {
  ShowWindow(window, SW_MINIMIZE);

  // The setup program is looked for under the current directory (the CD's
  // root when the launcher was started from the CD), by its full path.
  char cwd[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(MAX_PATH, cwd);
  UINT started = 0;
  if (length > 0 && length < MAX_PATH) {
    std::string folder(cwd, length);
    if (folder.back() != '\\') folder += '\\';
    std::string setup;
    if (JoinPath(folder, kInstallerRelativePath, setup))
      started = WinExec(QuoteCommandWord(setup).c_str(), SW_SHOW);
  }
  if (started < 32) {
    MessageBoxA(window, kInstallFailed, kErrorCaption, MB_OK);
    ShowWindow(window, SW_RESTORE);
    return;
  }

  WindowCycle cycle = WaitForInstaller();
  ShowWindow(window, SW_RESTORE);
  // Installed only when the installer left an install folder behind: a
  // cancelled installer's window comes and goes too.
  ReadInstallFolder();
  install.installed = !install.appPath.empty();
  if (cycle == WindowCycle::kNeverAppeared && !install.installed)
    MessageBoxA(window, kInstallFailed, kErrorCaption, MB_OK);
}

void Uninstall() {
  std::string keyName = std::string(kUninstallList) + kUninstallKeyName;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, kKeyAccess, &key) != ERROR_SUCCESS)
    return;
  std::string command = RegReadString(key, "UninstallString", kPathCapacity, "");
  RegCloseKey(key);
  // The command line is the installer's own, run as it stands. The launcher
  // closes only when something was started.
  if (command.empty()) return;
  if (WinExec(command.c_str(), SW_SHOW) < 32) return;
  PostMessageA(window, WM_CLOSE, 0, 0);
  install.installed = false;
}

}  // namespace

bool CdHoldsCollection(const std::string& drive) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(CdMarkerPath(drive).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

void DetectInstallation() {
  install = InstallState{};
  ReadInstallFolder();
  install.installed = !install.appPath.empty();

  // An empty removable drive must not bring up a "no disk" box.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  install.cdRoot = FindCollectionCd(IsCdDrive, CdHoldsCollection);
  SetErrorMode(oldMode);
  install.cdFound = !install.cdRoot.empty();
}

void RunMenuAction(int item) {
  const LauncherPages pages{kHomePage, kFamilyPage};
  MenuAction a = PlanMenuAction(item, install, pages);
  switch (a.kind) {
    case ActionKind::kOpen:
      OpenWithShell(a);
      break;
    case ActionKind::kRunTitle:
      RunTitle(a);
      break;
    case ActionKind::kInstall:
      Install();
      break;
    case ActionKind::kUninstall:
      Uninstall();
      break;
    case ActionKind::kClose:
      PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    case ActionKind::kNothing:
      break;
  }
}

}  // namespace harrier
