// Packs a file into the container the home-computer program reads its BINARY
// resources from: optionally -lh5- compressed behind a size word, padded to
// whole blocks and enciphered with AES-128-ECB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace rcpack {

enum class Storage {
  kAuto,        // compressed, unless storing as it is is both possible and no larger
  kPlain,       // as it is (needs whole blocks and a first word that reads as plain)
  kCompressed,  // always compressed
};

using Key = std::array<uint8_t, 16>;

// True when the content comes back byte for byte if stored as it is: whole
// blocks (no padding would be added) and a first word that, XOR the mask,
// is not a multiple of 77 (else it would read as a compressed resource).
bool CanStorePlain(std::span<const uint8_t> content, uint32_t mask);

// Throws std::runtime_error when the storage cannot be honoured or the
// content is too large for the size word.
std::vector<uint8_t> PackResource(std::span<const uint8_t> content, const Key& key, uint32_t mask,
                                  Storage storage = Storage::kAuto);

// AES-128-ECB over whole blocks (the size must be a multiple of 16).
std::vector<uint8_t> EncipherAes128Ecb(const Key& key, std::span<const uint8_t> plain);

std::optional<Key> ParseKey(std::string_view hex);     // 32 hexadecimal digits
std::optional<uint32_t> ParseMask(std::string_view);   // hexadecimal, optional 0x

}  // namespace rcpack
