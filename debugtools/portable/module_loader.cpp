// Loading and releasing an extension module.
#include "debugtools/portable/module_loader.h"

namespace debugtools {

std::unique_ptr<ModuleLoader> ModuleLoader::Create(const std::string& path, void* argument,
                                                   std::string* error,
                                                   DynamicLibraries* libraries) {
  // The loader is built before loading so a failure leaves its message in Error(); returning null
  // then destroys it, and its destructor's Unload frees whatever was loaded partway.
  auto loader = std::make_unique<ModuleLoader>(libraries);
  if (loader->Load(path, argument)) return loader;
  if (error) *error = loader->Error();
  return nullptr;
}

bool ModuleLoader::Load(const std::string& path, void* argument) {
  // Unloading first lets a loader be reused for another path without keeping the old object or
  // library.
  Unload();
  error_.clear();
  std::string why;
  library_ = libraries_->Load(path, &why);
  if (!library_) {
    error_ = "cannot load \"" + path + "\": " + why;
    return false;
  }
  // On this failure and the next one the library stays loaded until Unload or destruction.
  auto factory = reinterpret_cast<ExternalModuleFactory>(libraries_->Find(library_, "KyxCreateModule"));
  if (!factory) {
    error_ = "\"" + path + "\" has no entry \"KyxCreateModule\"";
    return false;
  }
  object_ = factory(argument);
  if (!object_) {
    error_ = "\"KyxCreateModule\" of \"" + path + "\" returned no module";
    return false;
  }
  return true;
}

bool ModuleLoader::Unload() {
  // The object is released before its library is freed, so Release runs while the library is still
  // loaded.
  if (object_) object_->Release();
  object_ = nullptr;
  if (library_) libraries_->Free(library_);
  library_ = nullptr;
  return true;
}

}  // namespace debugtools
