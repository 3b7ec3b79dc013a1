// AES-128 block decryption (libcrypto), the one cipher of the resources.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine {

// Deciphers size bytes (whole 16-byte blocks) in ECB mode, no IV. In and out
// may be the same buffer. False when size is not a multiple of 16 or the
// library fails.
bool DecipherAes128Ecb(const uint8_t (&key)[16], const uint8_t* in, uint8_t* out, size_t size);

}  // namespace machine
