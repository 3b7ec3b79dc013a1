// Shuffles the identity permutation by the key, one swap per entry.
#include "debugtools/portable/key_permutation.h"

namespace debugtools {

bool PermuteKeyTable(PermutationKey& record, const uint8_t* key, size_t key_length) {
  if (!key || key_length == 0) return false;
  for (int k = 0; k < 256; ++k) record.table[k] = uint8_t(k);
  size_t position = 0;
  for (int k = 0; k < 256; ++k) {
    uint8_t j = uint8_t(key[position] - record.table[k]);
    uint8_t swap = record.table[k];
    record.table[k] = record.table[j];
    record.table[j] = swap;
    if (++position == key_length) position = 0;
  }
  record.counters[0] = 34;
  record.counters[1] = 56;
  return true;
}

}  // namespace debugtools
