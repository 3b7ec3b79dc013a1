// Helpers shared by the stream tests: fixtures, a bit writer for hand-made
// LZ streams, and an in-memory resource table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/stream/resource_stream.h"
#include "support/test_data.h"

namespace streamtest {

inline std::string FixturePath(const std::string& name) { return std::string(STREAM_FIXTURES) + "/" + name; }

inline std::vector<uint8_t> Fixture(const std::string& name) {
  auto bytes = testsupport::ReadFileBytes(FixturePath(name));
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// Deterministic bytes: letters and repeats of earlier stretches (LZ finds
// matches), or plain noise.
inline std::vector<uint8_t> SampleBytes(size_t size, uint32_t seed, bool noise_only = false) {
  std::vector<uint8_t> out;
  out.reserve(size);
  uint32_t x = seed;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  while (out.size() < size) {
    uint32_t r = next();
    if (noise_only) {
      out.push_back(static_cast<uint8_t>(r));
    } else if (out.size() > 4096 && r % 4) {
      size_t from = out.size() - 1 - next() % 4000;
      for (size_t n = 4 + next() % 28; n-- && out.size() < size;) out.push_back(out[from++]);
    } else {
      out.push_back(static_cast<uint8_t>('a' + r % 26));
    }
  }
  return out;
}

// Most significant bit first, as the LZ streams are read.
class BitWriter {
 public:
  BitWriter& Put(int count, uint32_t value) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((value >> i) & 1));
      if (++bits_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        bits_ = 0;
      }
    }
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = out_;
    if (bits_) out.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
    return out;
  }

 private:
  std::vector<uint8_t> out_;
  uint8_t acc_ = 0;
  int bits_ = 0;
};

// Resources by name, as a program's BINARY resources would be found.
class ResourceTable : public machine::ResourceSource {
 public:
  void Add(std::string name, std::vector<uint8_t> bytes) { table_[std::move(name)] = std::move(bytes); }
  std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
    auto it = table_.find(std::string(name));
    if (it == table_.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
  }

 private:
  std::map<std::string, std::vector<uint8_t>> table_;
};

}  // namespace streamtest
