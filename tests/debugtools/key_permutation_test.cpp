// The cipher key set-up: a worked example, key repetition, and the result
// always being a permutation.
#include "debugtools/portable/key_permutation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace debugtools {
namespace {

// A sorted copy of the 256 bytes equals 0..255 exactly when each byte value occurs once.
bool IsPermutation(const PermutationKey& k) {
  std::vector<uint8_t> t(k.table, k.table + 256);
  std::sort(t.begin(), t.end());
  for (int i = 0; i < 256; ++i)
    if (t[i] != i) return false;
  return true;
}

TEST(PermuteKeyTable, WorkedExampleWithAOneByteKey) {
  // Key 5: swaps 0<->5, 1<->4, 2<->3, then 3, 4 and 5 land on themselves,
  // and 6 swaps with 255 (5 - 6 wraps).
  const uint8_t key[] = {5};
  PermutationKey k;
  ASSERT_TRUE(PermuteKeyTable(k, key, 1));
  // The first seven table entries after the swaps traced above.
  const uint8_t start[] = {5, 4, 3, 2, 1, 0, 255};
  EXPECT_EQ(std::memcmp(k.table, start, sizeof start), 0);
  EXPECT_EQ(k.counters[0], 34u);
  EXPECT_EQ(k.counters[1], 56u);
  EXPECT_TRUE(IsPermutation(k));
}

// The key is repeated across the table, so a key and any whole repetition of it give the same
// table, and a different key gives a different one.
TEST(PermuteKeyTable, KeyRepeatsOverTheTable) {
  const uint8_t one[] = {0x9C};
  const uint8_t four[] = {0x9C, 0x9C, 0x9C, 0x9C};
  const uint8_t pair[] = {0x12, 0xF0};
  const uint8_t pairs[] = {0x12, 0xF0, 0x12, 0xF0, 0x12, 0xF0};
  PermutationKey a, b, c, d;
  ASSERT_TRUE(PermuteKeyTable(a, one, sizeof one));
  ASSERT_TRUE(PermuteKeyTable(b, four, sizeof four));
  ASSERT_TRUE(PermuteKeyTable(c, pair, sizeof pair));
  ASSERT_TRUE(PermuteKeyTable(d, pairs, sizeof pairs));
  EXPECT_EQ(std::memcmp(a.table, b.table, 256), 0);
  EXPECT_EQ(std::memcmp(c.table, d.table, 256), 0);
  EXPECT_NE(std::memcmp(a.table, c.table, 256), 0);
  EXPECT_TRUE(IsPermutation(c));

  // 300 bytes with the tail left zero; the table still comes out a permutation.
  const uint8_t long_key[300] = {1, 2, 3};  // longer than the table: only 256 bytes used
  PermutationKey e;
  ASSERT_TRUE(PermuteKeyTable(e, long_key, sizeof long_key));
  EXPECT_TRUE(IsPermutation(e));
}

TEST(PermuteKeyTable, EmptyKeyIsRefused) {
  PermutationKey k;
  // 0x77 marks the table: a refused call leaves it as it was, and counters[0] still reads 0.
  k.table[0] = 0x77;
  EXPECT_FALSE(PermuteKeyTable(k, nullptr, 0));
  const uint8_t key[] = {1};
  // A length of 0 is refused even with a key pointer given.
  EXPECT_FALSE(PermuteKeyTable(k, key, 0));
  EXPECT_EQ(k.table[0], 0x77);
  EXPECT_EQ(k.counters[0], 0u);
}

}  // namespace
}  // namespace debugtools
