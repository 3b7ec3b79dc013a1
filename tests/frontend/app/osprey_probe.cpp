// osprey_probe: looks at osprey's window from inside the same Wine session,
// for the end-to-end test.
//   osprey_probe wait SECONDS            waits for the window; exit 1 on timeout
//   osprey_probe info                    caption (UTF-8), client size and origin,
//                                        status bar parts, full-screen style
//   osprey_probe menu FILE               menu 106 and accelerators 107 of a program file
//   osprey_probe command ID              posts WM_COMMAND ID
//   osprey_probe focus                   makes the window the foreground window
//   osprey_probe close SECONDS           posts WM_CLOSE; prints the exit code once it ends
//   osprey_probe sheet                   the settings sheet's caption and page titles
//   osprey_probe dialog CAPTION          the text of a message box with that caption
//   osprey_probe answer CAPTION ID       presses button ID of a dialog with that caption
//   osprey_probe run SECONDS PROGRAM     starts PROGRAM, waits for it, prints its exit code
//   osprey_probe lamps                   each lamp part's rectangle on the screen, and its
//                                        label's extent and first letter's width in the
//                                        status font
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kClass[] = "ProjectORB/88";

std::string ToUtf8(const char* cp932) {
  wchar_t wide[1024];
  int n = MultiByteToWideChar(932, 0, cp932, -1, wide, 1024);
  if (n <= 0) return "?";
  char out[2048];
  int m = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, sizeof out, nullptr, nullptr);
  return m > 0 ? out : "?";
}

// Window texts are CP932, whatever code page the arguments came in.
std::string ToCp932(const wchar_t* wide) {
  char out[2048];
  int m = WideCharToMultiByte(932, 0, wide, -1, out, sizeof out, nullptr, nullptr);
  return m > 0 ? out : "";
}

HWND Find() { return FindWindowA(kClass, nullptr); }

// The status window's lamp labels, as the program draws them.
const char* const kLampLabels[] = {"FDD1", "FDD2", "CAPS", "カナ"};

// A part's rectangle of another process's status window: SB_GETRECT
// writes it into that process's memory.
bool PartRect(HWND bar, HANDLE process, void* remote, int part, RECT* rect) {
  if (!SendMessageA(bar, SB_GETRECT, WPARAM(part), LPARAM(remote))) return false;
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, remote, rect, sizeof *rect, &got) || got != sizeof *rect) return false;
  MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(rect), 2);
  return true;
}

// Each label's extent and its first letter's width in the font a status
// window of this process gets: the same default as the program's.
void PrintLamps(HWND bar, HANDLE process, void* remote) {
  HWND holder = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND own = CreateStatusWindowA(WS_CHILD, "", holder, 1);
  HDC dc = GetDC(own);
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(own, WM_GETFONT, 0, 0)));
  for (int lamp = 0; lamp < 4; ++lamp) {
    const char* label = kLampLabels[lamp];
    int first = IsDBCSLeadByteEx(932, BYTE(label[0])) ? 2 : 1;
    SIZE whole{}, letter{};
    GetTextExtentPoint32A(dc, label, int(std::strlen(label)), &whole);
    GetTextExtentPoint32A(dc, label, first, &letter);
    RECT r{};
    if (!PartRect(bar, process, remote, lamp + 1, &r)) continue;
    std::printf("lamp %d %ld %ld %ld %ld %ld %ld\n", lamp, r.left, r.top, r.right, r.bottom, whole.cx, letter.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(own, dc);
  DestroyWindow(holder);
}

void PrintMenu(HMENU menu, int depth) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    mi.dwTypeData = text;
    mi.cch = sizeof text - 1;
    GetMenuItemInfoA(menu, UINT(i), TRUE, &mi);
    // A popup's identifier is its handle: not worth printing.
    std::printf("menu %d %u %s%s\n", depth, mi.hSubMenu ? 0u : mi.wID, ToUtf8(text).c_str(),
                (mi.fType & MFT_RIGHTJUSTIFY) ? " [right]" : "");
    if (mi.hSubMenu) PrintMenu(mi.hSubMenu, depth + 1);
  }
}

struct FoundDialog {
  std::string caption;
  HWND dialog;
};

BOOL CALLBACK OnWindow(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<FoundDialog*>(context);
  char caption[256] = {};
  GetWindowTextA(window, caption, sizeof caption);
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (found->caption == caption && std::string(cls) == "#32770" && IsWindowVisible(window)) {
    found->dialog = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindDialog(const std::string& caption) {
  FoundDialog found{caption, nullptr};
  EnumWindows(&OnWindow, LPARAM(&found));
  return found.dialog;
}

BOOL CALLBACK PrintText(HWND child, LPARAM) {
  char cls[64] = {}, text[512] = {};
  GetClassNameA(child, cls, sizeof cls);
  GetWindowTextA(child, text, sizeof text);
  if (std::string(cls) == "Static" && text[0]) std::printf("text %s\n", ToUtf8(text).c_str());
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  int wargc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  std::string arg2 = wargv && wargc > 2 ? ToCp932(wargv[2]) : "";
  if (cmd == "wait") {
    int ms = (argc > 2 ? std::atoi(argv[2]) : 30) * 1000;
    for (int t = 0; t < ms; t += 100) {
      HWND w = Find();
      if (w && IsWindowVisible(w)) return 0;
      Sleep(100);
    }
    return 1;
  }
  if (cmd == "menu" && argc > 2) {
    HMODULE program = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!program) return 1;
    HMENU menu = LoadMenuA(program, MAKEINTRESOURCEA(106));
    if (!menu) return 1;
    PrintMenu(menu, 0);
    HACCEL table = LoadAcceleratorsA(program, MAKEINTRESOURCEA(107));
    ACCEL keys[16];
    int n = table ? CopyAcceleratorTableA(table, keys, 16) : 0;
    for (int i = 0; i < n; ++i) std::printf("accel %02X %u %u\n", keys[i].fVirt, keys[i].key, keys[i].cmd);
    return 0;
  }
  if (cmd == "dialog" && argc > 2) {
    for (int t = 0; t < 100; ++t) {
      if (HWND d = FindDialog(arg2)) {
        EnumChildWindows(d, &PrintText, 0);
        return 0;
      }
      Sleep(100);
    }
    return 1;
  }
  if (cmd == "answer" && argc > 3) {
    HWND d = FindDialog(arg2);
    if (!d) return 1;
    PostMessageA(d, WM_COMMAND, WPARAM(std::atoi(argv[3])), 0);
    return 0;
  }
  if (cmd == "run" && argc > 3) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(argv[3], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
    DWORD code = 259;
    if (WaitForSingleObject(pi.hProcess, DWORD(std::atoi(argv[2]) * 1000)) == WAIT_OBJECT_0)
      GetExitCodeProcess(pi.hProcess, &code);
    std::printf("exit %ld\n", long(code));
    return 0;
  }
  if (cmd == "sheet") {
    HWND sheet = FindDialog("設定");
    if (!sheet) return 1;
    std::printf("sheet yes\n");
    HWND tabs = PropSheet_GetTabControl(sheet);
    int count = tabs ? TabCtrl_GetItemCount(tabs) : 0;
    for (int i = 0; i < count; ++i) {
      char text[128] = {};
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      SendMessageA(tabs, TCM_GETITEMA, WPARAM(i), LPARAM(&item));
      std::printf("page %s\n", ToUtf8(text).c_str());
    }
    return 0;
  }
  HWND w = Find();
  if (!w) {
    std::printf("no window\n");
    return 1;
  }
  if (cmd == "info") {
    char caption[256] = {};
    GetWindowTextA(w, caption, sizeof caption);
    RECT client;
    GetClientRect(w, &client);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    std::printf("caption %s\n", ToUtf8(caption).c_str());
    std::printf("client %ld %ld\n", client.right - client.left, client.bottom - client.top);
    std::printf("origin %ld %ld\n", origin.x, origin.y);
    std::printf("popup %d\n", (GetWindowLongA(w, GWL_STYLE) & WS_POPUP) ? 1 : 0);
    HWND bar = FindWindowExA(w, nullptr, STATUSCLASSNAMEA, nullptr);
    if (bar) {
      int n = int(SendMessageA(bar, SB_GETPARTS, 0, 0));
      RECT r;
      GetWindowRect(bar, &r);
      POINT top{r.left, r.top};
      ScreenToClient(w, &top);
      // The part edges live in the program's memory: only their count is seen here.
      std::printf("status parts %d height %ld top %ld visible %d\n", n, r.bottom - r.top, top.y,
                  IsWindowVisible(bar) ? 1 : 0);
    } else {
      std::printf("status none\n");
    }
    return 0;
  }
  if (cmd == "lamps") {
    HWND bar = FindWindowExA(w, nullptr, STATUSCLASSNAMEA, nullptr);
    if (!bar) return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(bar, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return 1;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    if (remote) {
      PrintLamps(bar, process, remote);
      VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return remote ? 0 : 1;
  }
  if (cmd == "command" && argc > 2) {
    PostMessageA(w, WM_COMMAND, WPARAM(std::atoi(argv[2])), 0);
    return 0;
  }
  if (cmd == "repaint") {
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 0;
  }
  if (cmd == "focus") {
    SetForegroundWindow(w);
    return GetForegroundWindow() == w ? 0 : 1;
  }
  if (cmd == "close") {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    PostMessageA(w, WM_CLOSE, 0, 0);
    int ms = (argc > 2 ? std::atoi(argv[2]) : 30) * 1000;
    if (!process || WaitForSingleObject(process, DWORD(ms)) != WAIT_OBJECT_0) return 1;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    std::printf("exit %ld\n", long(code));
    return 0;
  }
  return 2;
}
