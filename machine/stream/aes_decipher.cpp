/*
 * Decrypts whole AES-128 blocks in ECB mode through libcrypto's EVP interface, feeding the data in
 * pieces small enough for its int lengths.
 */
#include "machine/stream/aes_decipher.h"

#include <openssl/evp.h>

#include <climits>

namespace machine {

bool DecipherAes128Ecb(const uint8_t (&key)[16], const uint8_t* in, uint8_t* out, size_t size) {
  if (size % 16) return false;
  if (size == 0) return true;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  // Padding is turned off because the input is whole blocks and every output byte is kept.
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  size_t done = 0;
  while (ok && done < size) {
    // EVP takes int lengths: go in chunks.
    int chunk = static_cast<int>(size - done < (1u << 30) ? size - done : (1u << 30));
    int written = 0;
    ok = EVP_DecryptUpdate(ctx, out + done, &written, in + done, chunk) == 1 && written == chunk;
    done += static_cast<size_t>(chunk);
  }
  int tail = 0;
  // With padding off, the final call must add no bytes.
  if (ok) ok = EVP_DecryptFinal_ex(ctx, out + done, &tail) == 1 && tail == 0;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace machine
