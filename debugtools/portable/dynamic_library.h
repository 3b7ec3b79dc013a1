// The system's dynamic-library loader as the extension code reaches it; the
// host's implementation lives in debugtools/platform.
#pragma once

#include <string>

namespace debugtools {

class DynamicLibraries {
 public:
  // Null, with a message in *error, when the library cannot be loaded.
  virtual void* Load(const std::string& path, std::string* error) = 0;
  // Null when the library exports no such entry.
  virtual void* Find(void* library, const char* name) = 0;
  virtual void Free(void* library) = 0;

 protected:
  ~DynamicLibraries() = default;
};

DynamicLibraries& HostLibraries();

}  // namespace debugtools
