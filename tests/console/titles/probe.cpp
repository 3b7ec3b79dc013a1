// probe: looks at a title program's window from inside the same Wine session,
// for the end-to-end test.
//   probe wait CLASS SECONDS      waits for the window; exit 1 on timeout
//   probe info CLASS              caption (UTF-8), client size, menu, screen-saver refusal
//   probe command CLASS ID        posts WM_COMMAND ID
//   probe close CLASS SECONDS     posts WM_CLOSE and waits for the process to end
//   probe focus CLASS             makes the window the foreground window
//   probe menu CLASS              "menu 1" while the window's thread is in a menu loop, else "menu 0"
//   probe dialog CAPTION ID       posts WM_COMMAND ID to the dialog of that caption
//   probe version FILE            the version block's strings of a program file
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ToUtf8(const char* cp932) {
  wchar_t wide[512];
  int n = MultiByteToWideChar(932, 0, cp932, -1, wide, 512);
  if (n <= 0) return "?";
  char out[1024];
  int m = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, sizeof out, nullptr, nullptr);
  return m > 0 ? out : "?";
}

// Windows know the class names in CP932, whatever the code page of argv.
std::string ToCp932(const wchar_t* wide) {
  char out[1024];
  int m = WideCharToMultiByte(932, 0, wide, -1, out, sizeof out, nullptr, nullptr);
  return m > 0 ? out : "";
}

std::string g_class;

HWND Find() { return FindWindowA(g_class.c_str(), nullptr); }

void PrintMenu(HMENU menu, int depth) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    mi.dwTypeData = text;
    mi.cch = sizeof text - 1;
    GetMenuItemInfoA(menu, i, TRUE, &mi);
    std::printf("menu %d %d %u %s%s\n", depth, i, mi.wID, ToUtf8(text).c_str(),
                (mi.fType & MFT_RIGHTJUSTIFY) ? " [right]" : "");
    if (mi.hSubMenu) PrintMenu(mi.hSubMenu, depth + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string cmd = argv[1];
  int wargc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  if (!wargv || wargc < 3) return 2;
  g_class = ToCp932(wargv[2]);
  if (cmd == "wait") {
    int ms = (argc > 3 ? std::atoi(argv[3]) : 30) * 1000;
    for (int t = 0; t < ms; t += 100) {
      if (Find()) return 0;
      Sleep(100);
    }
    return 1;
  }
  if (cmd == "version") {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[2], &ignored);
    std::string block(size, '\0');
    if (!size || !GetFileVersionInfoA(argv[2], 0, size, block.data())) return 1;
    for (const char* key : {"FileDescription", "FileVersion", "InternalName", "OriginalFilename", "ProductName",
                            "ProductVersion"}) {
      const std::string path = std::string("\\StringFileInfo\\041104b0\\") + key;
      char* value = nullptr;
      UINT length = 0;
      if (VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value)
        std::printf("%s %s\n", key, value);
    }
    return 0;
  }
  if (cmd == "dialog" && argc > 3) {
    HWND d = FindWindowA("#32770", g_class.c_str());
    if (!d) return 1;
    PostMessageA(d, WM_COMMAND, std::atoi(argv[3]), 0);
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
    std::printf("caption %s\n", ToUtf8(caption).c_str());
    std::printf("client %ld %ld\n", client.right - client.left, client.bottom - client.top);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    std::printf("origin %ld %ld\n", origin.x, origin.y);
    std::printf("style %08lx\n", static_cast<unsigned long>(GetWindowLongA(w, GWL_STYLE)));
    HMENU menu = GetMenu(w);
    std::printf("menu %s\n", menu ? "yes" : "no");
    PrintMenu(menu, 0);  // empty under Wine, whose menus belong to their process
    DWORD_PTR result = 0;
    SendMessageTimeoutA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0, SMTO_ABORTIFHUNG, 30000, &result);
    std::printf("screensave %lu\n", static_cast<unsigned long>(result));
    std::printf("foreground %d\n", GetForegroundWindow() == w);
    return 0;
  }
  if (cmd == "command" && argc > 3) {
    PostMessageA(w, WM_COMMAND, std::atoi(argv[3]), 0);
    return 0;
  }
  if (cmd == "menu") {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &gui)) return 1;
    std::printf("menu %d\n", (gui.flags & GUI_INMENUMODE) ? 1 : 0);
    return 0;
  }
  if (cmd == "focus") {
    SetForegroundWindow(w);
    return GetForegroundWindow() == w ? 0 : 1;
  }
  if (cmd == "close") {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageA(w, WM_CLOSE, 0, 0);
    int ms = (argc > 3 ? std::atoi(argv[3]) : 30) * 1000;
    DWORD r = process ? WaitForSingleObject(process, ms) : WAIT_FAILED;
    return r == WAIT_OBJECT_0 ? 0 : 1;
  }
  return 2;
}
