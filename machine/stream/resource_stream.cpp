/*
 * Serves program resources as read-only streams. Lookups go through an installable ResourceSource
 * and fall back to the program's own. ResourceStream reads the stored bytes in place.
 * CipherResourceStream deciphers a whole-block resource, then either keeps the deciphered bytes
 * or, when its first word says so, LZ-decodes the rest into its own buffer. Both read through
 * MemoryReadStream's position over data_ and size_.
 */
#include "machine/stream/resource_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "machine/stream/aes_decipher.h"
#include "machine/stream/lz_dec.h"
#include "machine/stream/resource_key.h"

namespace machine {

namespace {

const ResourceSource* g_source = nullptr;

constexpr int kPiece = 65536;

}  // namespace

const ResourceSource& CurrentResourceSource() { return g_source ? *g_source : ProgramResources(); }

// Returns the previous source so a caller can put it back; null restores the program's own
// resources.
const ResourceSource* SetResourceSource(const ResourceSource* source) {
  const ResourceSource* old = g_source;
  g_source = source;
  return old;
}

// ---- MemoryReadStream ------------------------------------------------------

int MemoryReadStream::Read(void* buffer, int count) {
  // Copies what remains, up to count, and returns 0 at the end or for a non-positive count.
  if (count <= 0 || position_ >= size_) return 0;
  size_t n = std::min(static_cast<size_t>(count), size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return static_cast<int>(n);
}

bool MemoryReadStream::Seek(int position, int origin) {
  int64_t base;
  switch (origin) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = static_cast<int64_t>(position_); break;
    case kSeekEnd: base = static_cast<int64_t>(size_); break;
    default: return false;
  }
  // Targets are clamped into the data rather than refused: with 100 bytes at position 90, Seek(20,
  // current) lands on 100.
  int64_t target = std::clamp<int64_t>(base + position, 0, static_cast<int64_t>(size_));
  position_ = static_cast<size_t>(target);
  return true;
}

// ---- ResourceStream --------------------------------------------------------

ResourceStream* ResourceStream::Create(const char* name) {
  auto* s = new (std::nothrow) ResourceStream;
  if (s && !s->Load(name)) {
    delete s;
    s = nullptr;
  }
  return s;
}

bool ResourceStream::Load(const char* name) {
  if (!name) return false;
  auto found = CurrentResourceSource().Find(name);
  if (!found) return false;
  // The stream points at the source's bytes, which must outlive it.
  data_ = found->data();
  size_ = found->size();
  position_ = 0;
  return true;
}

// ---- CipherResourceStream --------------------------------------------------

CipherResourceStream* CipherResourceStream::Create(const char* name, ResourceLoad* result) {
  auto* s = new (std::nothrow) CipherResourceStream;
  // The result is reported even on failure, so OpenResource can tell a plain resource from a
  // broken one.
  ResourceLoad r = s ? s->Load(name) : ResourceLoad::kNoMemory;
  if (result) *result = r;
  if (s && r != ResourceLoad::kLoaded) {
    delete s;
    s = nullptr;
  }
  return s;
}

ResourceLoad CipherResourceStream::Load(const char* name) {
  if (!name) return ResourceLoad::kMissing;
  auto found = CurrentResourceSource().Find(name);
  if (!found) return ResourceLoad::kMissing;
  return LoadBytes(*found);
}

ResourceLoad CipherResourceStream::LoadBytes(std::span<const uint8_t> stored) {
  const size_t n = stored.size();
  // Every resource of the build is a whole number of blocks; anything else
  // (a partial block would decipher into bytes nobody wrote) is not ours.
  if (n == 0 || n % 16) return ResourceLoad::kNotEnciphered;
  // Keeps n - 4 within the int32 input size of LZDec::Params.
  if (n > 0x7FFFFFF0u) return ResourceLoad::kDecodeFailed;

  std::unique_ptr<uint8_t[]> plain(new (std::nothrow) uint8_t[n]);
  if (!plain) return ResourceLoad::kNoMemory;
  if (!DecipherAes128Ecb(kResourceKey, stored.data(), plain.get(), n)) return ResourceLoad::kDecodeFailed;

  // The first four deciphered bytes, read little-endian and unmasked, choose the layout.
  uint32_t m = (uint32_t{plain[0]} | uint32_t{plain[1]} << 8 | uint32_t{plain[2]} << 16 |
                uint32_t{plain[3]} << 24) ^
               kResourceMask;
  // A value not divisible by 77 means the deciphered bytes, first four included, are the content
  // as they stand.
  if (m % 77) {
    content_ = std::move(plain);
    data_ = content_.get();
    size_ = n;
    position_ = 0;
    return ResourceLoad::kLoaded;
  }

  // Otherwise the value gives the decoded size. For example, 7700 means 100 bytes, decoded from
  // the bytes after the first four with mode 5's 8 KiB dictionary.
  const size_t size = m / 77;
  std::unique_ptr<uint8_t[]> content(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!content) return ResourceLoad::kNoMemory;
  LZDec lz;
  if (lz.Init(plain.get() + 4, LZDec::Params{5, static_cast<int32_t>(size), static_cast<int32_t>(n - 4)}))
    return ResourceLoad::kDecodeFailed;
  for (size_t done = 0; done < size;) {
    int piece = static_cast<int>(std::min<size_t>(kPiece, size - done));
    // The content is decoded in 64 KiB pieces through Decode, so, unlike DecodeAll, input left
    // after the stream ends is not checked.
    if (lz.Decode(content.get() + done, piece) < 0) return ResourceLoad::kDecodeFailed;
    done += static_cast<size_t>(piece);
  }
  content_ = std::move(content);
  data_ = content_.get();
  size_ = size;
  position_ = 0;
  return ResourceLoad::kLoaded;
}

}  // namespace machine
