// Helpers of the machine tests: resources packed as the program stores them,
// and a BOOT whose regions are told apart by their bytes.
#pragma once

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

namespace pc88test {

// Resources by name, enciphered with the build's key as the program's are.
class PackedResources : public machine::ResourceSource {
 public:
  void Add(const std::string& name, std::span<const uint8_t> content) {
    rcpack::Key key;
    std::copy(std::begin(machine::kResourceKey), std::end(machine::kResourceKey), key.begin());
    table_[name] = rcpack::PackResource(content, key, machine::kResourceMask);
  }
  std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
    auto it = table_.find(std::string(name));
    if (it == table_.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
  }

 private:
  std::map<std::string, std::vector<uint8_t>> table_;
};

// Region tags of SyntheticBoot: every byte of a region holds its tag.
inline constexpr uint8_t kTagRom0 = 0x10;
inline constexpr uint8_t kTagSubRom = 0x76;
inline constexpr uint8_t kTagExtRom = 0x20;  // + bank
inline constexpr uint8_t kTagRom1 = 0x30;
inline constexpr size_t kBootSize = 100352;

// A whole BOOT (ROM 0 with E5 3B at bytes 5-6, the disk unit's ROM, four
// extension banks, ROM 1).
inline std::vector<uint8_t> SyntheticBoot() {
  std::vector<uint8_t> boot(kBootSize);
  std::fill(boot.begin(), boot.begin() + 0x8000, kTagRom0);
  boot[5] = 0xE5;
  boot[6] = 0x3B;
  std::fill(boot.begin() + 0x8000, boot.begin() + 0x8800, kTagSubRom);
  for (int n = 0; n < 4; ++n)
    std::fill(boot.begin() + 0x8800 + n * 0x2000, boot.begin() + 0xA800 + n * 0x2000, uint8_t(kTagExtRom + n));
  std::fill(boot.begin() + 0x10800, boot.end(), kTagRom1);
  return boot;
}

}  // namespace pc88test
