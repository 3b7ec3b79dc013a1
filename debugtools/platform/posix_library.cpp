// Dynamic libraries through dlopen.
#include <dlfcn.h>

#include "debugtools/portable/dynamic_library.h"

namespace debugtools {
namespace {

// Implements the loader interface with dlopen, dlsym and dlclose.
class PosixLibraries final : public DynamicLibraries {
 public:
  void* Load(const std::string& path, std::string* error) override {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here and not at first call.
    // RTLD_LOCAL keeps the library's symbols out of the global scope.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
      // dlerror can return null, and then fixed text is used.
      const char* why = dlerror();
      *error = why ? why : "cannot be loaded";
    }
    return library;
  }
  void* Find(void* library, const char* name) override {
    return library ? dlsym(library, name) : nullptr;
  }
  void Free(void* library) override {
    if (library) dlclose(library);
  }
};

}  // namespace

DynamicLibraries& HostLibraries() {
  // One instance is built on first call and lives for the rest of the process.
  static PosixLibraries libraries;
  return libraries;
}

}  // namespace debugtools
