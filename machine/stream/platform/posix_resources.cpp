#include "machine/stream/resource_stream.h"

namespace machine {

// Natively the program has no resources of its own; tests supply a table.
namespace {
class NoResources : public ResourceSource {
 public:
  std::optional<std::span<const uint8_t>> Find(std::string_view) const override { return std::nullopt; }
};
}  // namespace

const ResourceSource& ProgramResources() {
  static const NoResources none;
  return none;
}

}  // namespace machine
