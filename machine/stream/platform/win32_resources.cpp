// The program module's BINARY resources.
#include <windows.h>

#include <string>

#include "machine/stream/resource_stream.h"

namespace machine {

namespace {

class ModuleResources : public ResourceSource {
 public:
  std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
    std::string z(name);
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, z.c_str(), "BINARY");
    if (!info) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, info);
    if (!loaded) return std::nullopt;
    const void* bytes = LockResource(loaded);
    DWORD size = SizeofResource(module, info);
    if (!bytes && size) return std::nullopt;
    // Resource bytes belong to the program image and are never freed.
    return std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size);
  }
};

}  // namespace

const ResourceSource& ProgramResources() {
  static const ModuleResources module;
  return module;
}

}  // namespace machine
