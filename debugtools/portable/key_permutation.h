// Key set-up of a byte stream cipher: a 256-entry permutation shuffled by a
// caller's key, and the two state counters the stream starts from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace debugtools {

struct PermutationKey {
  uint32_t counters[2] = {};
  uint8_t table[256] = {};
};

// The routine holds no key of its own. False, with the record untouched,
// for an empty key.
bool PermuteKeyTable(PermutationKey& record, const uint8_t* key, size_t key_length);

}  // namespace debugtools
