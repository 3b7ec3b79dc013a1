// Holds one extension module: a dynamic library exporting "KyxCreateModule"
// and the object that factory returned.
#pragma once

#include <memory>
#include <string>

#include "debugtools/portable/dynamic_library.h"
#include "debugtools/portable/external_abi.h"

namespace debugtools {

class ModuleLoader {
 public:
  explicit ModuleLoader(DynamicLibraries* libraries = &HostLibraries()) : libraries_(libraries) {}
  ~ModuleLoader() { Unload(); }
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // A loader holding the module, or null (with the reason in *error).
  static std::unique_ptr<ModuleLoader> Create(const std::string& path, void* argument,
                                              std::string* error = nullptr,
                                              DynamicLibraries* libraries = &HostLibraries());

  // Unloads what is held first. False, with Error() saying why, when the
  // library is missing, lacks the entry or its factory returns nothing.
  bool Load(const std::string& path, void* argument);
  // Releases the object and frees the library.
  bool Unload();

  ExternalModule* Object() const { return object_; }
  const std::string& Error() const { return error_; }

 private:
  DynamicLibraries* libraries_;
  void* library_ = nullptr;
  ExternalModule* object_ = nullptr;
  std::string error_;
};

}  // namespace debugtools
