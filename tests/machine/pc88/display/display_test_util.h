// Helpers of the display tests: resources packed the way the program stores
// them, and a 640 x 400 frame to draw into.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/stream/resource_key.h"
#include "machine/stream/resource_stream.h"
#include "tools/rcpack/resource_packer.h"

namespace displaytest {

// BINARY resources by name, enciphered (and compressed) as the build packs them.
class PackedResources : public machine::ResourceSource {
 public:
  void Add(const std::string& name, std::span<const uint8_t> content) {
    rcpack::Key key;
    std::copy(std::begin(machine::kResourceKey), std::end(machine::kResourceKey), key.begin());
    table_[name] = rcpack::PackResource(content, key, machine::kResourceMask, rcpack::Storage::kCompressed);
  }
  std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
    auto it = table_.find(std::string(name));
    if (it == table_.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
  }

 private:
  std::map<std::string, std::vector<uint8_t>> table_;
};

// A character ROM whose character c has row r = c ^ (r * 0x11), so every
// row of every character differs; character 0 is blank.
inline std::vector<uint8_t> TestFont() {
  std::vector<uint8_t> font(2048);
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < 8; ++r) font[c * 8 + r] = c ? uint8_t(c ^ (r * 0x11)) : 0;
  return font;
}

struct Frame {
  static constexpr int kWidth = 640, kHeight = 400;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight, 0);
  uint8_t& At(int x, int y) { return pixels[y * kWidth + x]; }
  uint8_t* Data() { return pixels.data(); }
};

}  // namespace displaytest
