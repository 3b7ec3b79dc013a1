// Dynamic libraries through LoadLibraryA.
#include <windows.h>

#include "debugtools/portable/dynamic_library.h"

namespace debugtools {
namespace {

class Win32Libraries final : public DynamicLibraries {
 public:
  // Returns the module handle as an opaque pointer, or null with the system's text for the last
  // error.
  void* Load(const std::string& path, std::string* error) override {
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library && error) {
      DWORD code = GetLastError();
      char text[256] = {};
      // The error code is turned into the system's message text, with no inserts and the default
      // language (0).
      DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, text, sizeof text, nullptr);
      while (n && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = 0;
      *error = n ? text : "error " + std::to_string(code);
    }
    return reinterpret_cast<void*>(library);
  }
  void* Find(void* library, const char* name) override {
    // A null library gives null without calling GetProcAddress.
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
  }
  void Free(void* library) override {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
  }
};

}  // namespace

DynamicLibraries& HostLibraries() {
  // One instance is built on first call and is shared for the rest of the process.
  static Win32Libraries libraries;
  return libraries;
}

}  // namespace debugtools
