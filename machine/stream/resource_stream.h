// The program's BINARY resources: where they come from (ResourceSource), the
// stored bytes (ResourceStream) and the deciphered, decoded content
// (CipherResourceStream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "machine/stream/byte_stream.h"

namespace machine {

// Finds a BINARY resource of the program by name. The bytes belong to the
// source and stay valid while it lives.
class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  virtual std::optional<std::span<const uint8_t>> Find(std::string_view name) const = 0;
};

// The program's own resources (the platform library supplies them: the
// module's BINARY resources on Windows, none natively).
const ResourceSource& ProgramResources();

// The source resource streams read from: ProgramResources unless replaced.
const ResourceSource& CurrentResourceSource();
// Replaces the source (null restores ProgramResources); returns the old one.
const ResourceSource* SetResourceSource(const ResourceSource* source);

// Replaces the resource source for a scope.
class ScopedResourceSource {
 public:
  explicit ScopedResourceSource(const ResourceSource& source)
      : previous_(SetResourceSource(&source)) {}
  ~ScopedResourceSource() { SetResourceSource(previous_); }
  ScopedResourceSource(const ScopedResourceSource&) = delete;
  ScopedResourceSource& operator=(const ScopedResourceSource&) = delete;

 private:
  const ResourceSource* previous_;
};

// Read-only stream over bytes held in memory (shared by both resource kinds).
class MemoryReadStream : public ByteStream {
 public:
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override { return 0; }
  bool Seek(int position, int origin) override;
  int Tell() override { return static_cast<int>(position_); }
  bool SetEndOfFile() override { return false; }
  int GetFlags() override { return kStreamOpen | kStreamReadOnly; }
  int GetError() override { return 0; }
  void Close() override {}

 protected:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
};

// The stored bytes of a resource, as they are.
class ResourceStream : public MemoryReadStream {
 public:
  static ResourceStream* Create(const char* name);
  bool Load(const char* name);
};

enum class ResourceLoad {
  kLoaded,
  kMissing,         // no resource of that name
  kNotEnciphered,   // not a whole, non-zero number of cipher blocks
  kNoMemory,
  kDecodeFailed,    // the compressed content does not decode
};

// A resource deciphered with AES-128 and, when its size word says so,
// decoded from the -lh5- layout, whole, when it is loaded.
//
// Layout: AES-128-ECB blocks under the resource key. Deciphered, the first
// little-endian word XOR the resource mask gives m; when m is a multiple of
// 77 the content is m / 77 bytes of -lh5- stream that follows the word,
// otherwise the deciphered bytes are the content.
class CipherResourceStream : public MemoryReadStream {
 public:
  static CipherResourceStream* Create(const char* name, ResourceLoad* result = nullptr);
  ResourceLoad Load(const char* name);
  // The same from bytes already found.
  ResourceLoad LoadBytes(std::span<const uint8_t> stored);

 private:
  std::unique_ptr<uint8_t[]> content_;
};

// Largest decoded size a compressed resource may declare (m is 32 bits).
inline constexpr uint32_t kMaxCompressedResourceSize = 0xFFFFFFFFu / 77;

}  // namespace machine
