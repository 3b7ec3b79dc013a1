/*
 * Builds the enciphered resource container. PackResource either keeps the content as it is or
 * compresses it with EncodeLh mode 5 behind a 32-bit size word, padded to 16-byte blocks. It then
 * enciphers the result through OpenSSL's EVP interface. CanStorePlain decides whether keeping the
 * content as it is is possible, and ParseKey and ParseMask turn command-line text into the key and
 * the mask.
 */
#include "tools/rcpack/resource_packer.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "tools/rcpack/lh_encoder.h"

namespace rcpack {

namespace {

// Largest size whose product with 77 still fits the 32-bit size word.
constexpr uint32_t kMaxCompressedSize = 0xFFFFFFFFu / 77;

uint32_t Le32(const uint8_t* p) {
  // Little-endian, the same byte order PackResource writes the word in.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool CanStorePlain(std::span<const uint8_t> content, uint32_t mask) {
  if (content.empty() || content.size() % 16) return false;
  // A compressed container's first word XOR the mask is size * 77, so plain content must not carry
  // that mark.
  return (Le32(content.data()) ^ mask) % 77 != 0;
}

std::vector<uint8_t> EncipherAes128Ecb(const Key& key, std::span<const uint8_t> plain) {
  if (plain.size() % 16) throw std::runtime_error("cipher input is not whole blocks");
  std::vector<uint8_t> out(plain.size());
  if (plain.empty()) return out;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                       EVP_CIPHER_CTX_free);
  int written = 0, tail = 0;
  // Padding is off because the input is whole blocks; the size bound keeps the int cast valid, the
  // final count check catches short output, and the unique_ptr frees the context on every path,
  // the throw included.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      plain.size() > 0x7FFFFFF0u ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &written, plain.data(), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &tail) != 1 ||
      static_cast<size_t>(written + tail) != plain.size())
    throw std::runtime_error("AES-128 encryption failed");
  return out;
}

std::vector<uint8_t> PackResource(std::span<const uint8_t> content, const Key& key, uint32_t mask,
                                  Storage storage) {
  std::vector<uint8_t> plain;
  const bool can_plain = CanStorePlain(content, mask);
  if (storage == Storage::kPlain && !can_plain)
    throw std::runtime_error(
        "cannot store as it is: the size is not a whole number of 16-byte blocks or the first word "
        "would read as a compressed resource");

  if (storage != Storage::kPlain) {
    if (content.size() > kMaxCompressedSize) throw std::runtime_error("content too large for the size word");
    std::vector<uint8_t> stream = EncodeLh(content, 5);
    // * binds tighter than ^: the size times 77, then XOR the mask.
    const uint32_t word = static_cast<uint32_t>(content.size()) * 77u ^ mask;
    plain.reserve(4 + stream.size() + 15);
    for (int i = 0; i < 4; ++i) plain.push_back(static_cast<uint8_t>(word >> (8 * i)));
    plain.insert(plain.end(), stream.begin(), stream.end());
    // Zero padding up to whole blocks; e.g. a 4-byte word plus a 30-byte stream rounds 34 up to
    // 48.
    plain.resize((plain.size() + 15) & ~size_t{15}, 0);
  }
  // Auto keeps the content as it is on a tie; e.g. 48 bytes against a 48-byte container. Empty
  // content cannot be plain, so it becomes a 16-byte container with only the size word, which
  // equals the mask.
  if (storage == Storage::kPlain || (storage == Storage::kAuto && can_plain && content.size() <= plain.size()))
    plain.assign(content.begin(), content.end());
  return EncipherAes128Ecb(key, plain);
}

std::optional<Key> ParseKey(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  Key key{};
  for (size_t i = 0; i < 16; ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit pair goes to key[0], high nibble first.
    key[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return key;
}

std::optional<uint32_t> ParseMask(std::string_view text) {
  // The prefix is stripped only when digits follow, so a bare 0x fails on its x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  // At most eight digits keep the shifts within 32 bits.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

}  // namespace rcpack
