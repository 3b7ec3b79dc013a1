// Eight pixels of a tile row drawn at once: the depth test, the depth bytes
// and the colours are selected lane by lane with the compiler's generic
// vectors, so no pixel costs a branch.
#pragma once

#include <cstdint>
#include <cstring>

#include "console/core/types.h"

namespace console {

using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Words8 = uint16_t __attribute__((vector_size(16)));
using SignedWords8 = int16_t __attribute__((vector_size(16)));

// The eight colour indexes of a row, pixel 0 in the lowest byte; mirrored
// when flipped.
inline uint64_t LoadRow(const uint8_t* row, bool flip) {
  uint64_t v;
  std::memcpy(&v, row, 8);
  return flip ? __builtin_bswap64(v) : v;
}

// Background pixels win where their index is not 0 and their code beats the
// depth byte; sprite pixels where the depth byte's layer is below theirs and
// no sprite drew there yet, and they mark the byte with bit 1.
template <bool Sprite>
inline void PutGroup8(uint64_t indexes, Pixel15* dst, uint8_t* depth, const Pixel15* pal, uint8_t code) {
  if (!indexes) return;
  Bytes8 idx, d;
  std::memcpy(&idx, &indexes, 8);
  std::memcpy(&d, depth, 8);
  const Bytes8 zero = {};
  const Bytes8 limit = zero + uint8_t(Sprite ? (code & 0xF0) : code);
  auto pass = (idx != zero) & (d < limit);
  if (Sprite) pass &= ((d & 2) == zero);
  uint64_t any;
  std::memcpy(&any, &pass, 8);
  if (!any) return;
  const Bytes8 mask = Bytes8(pass);
  const Bytes8 newDepth = (mask & (zero + uint8_t(Sprite ? (code | 2) : code))) | (d & ~mask);
  std::memcpy(depth, &newDepth, 8);
  Pixel15 colours[8];
  for (int k = 0; k < 8; ++k) colours[k] = pal[(indexes >> (8 * k)) & 0xFF];
  Words8 c, out;
  std::memcpy(&c, colours, 16);
  std::memcpy(&out, dst, 16);
  const Words8 wide = Words8(__builtin_convertvector(pass, SignedWords8));
  out = (c & wide) | (out & ~wide);
  std::memcpy(dst, &out, 16);
}

}  // namespace console
