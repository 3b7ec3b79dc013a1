/*
 * Applies colour math to a line of 15-bit pixels: adding or subtracting a fixed colour or a second
 * row, optionally halved, and scaling by a brightness level in sixteenths. Pixels are handled two
 * at a time as 16-bit lanes of a 32-bit word, using the saturating and halving pair helpers.
 * WalkSpans feeds aligned pairs plus single edge columns. Bit 0 of each depth byte decides whether
 * that pixel takes the blend. Brightness uses one function per level, looked up in tables by level
 * & 15.
 */
#include "console/ppu/colour_math.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

// memcpy reads two adjacent pixels as one word without alignment or aliasing issues.
inline uint32_t Load2(const Pixel15* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store2(Pixel15* p, uint32_t v) { std::memcpy(p, &v, 4); }
// 0xFFFF in each lane whose condition holds.
inline uint32_t Lanes(bool lo, bool hi) { return (lo ? 0xFFFFu : 0u) | (hi ? 0xFFFF0000u : 0u); }

template <bool Subtract>
inline uint32_t Full(uint32_t m, uint32_t s) { return Subtract ? SubSat2(m, s) : AddSat2(m, s); }
template <bool Subtract>
inline uint32_t Halved(uint32_t m, uint32_t s) { return Subtract ? SubHalf2(m, s) : AddHalf2(m, s); }

// Walks each span as an odd first column, pairs, and an even last column.
// Spans of a list may share a boundary column; it is blended once.
template <typename Pair>
inline void WalkSpans(const SpanList& spans, Pair pair) {
  // from is the first column not yet visited, so a column shared by consecutive spans is blended
  // once; span ends clamp to 511.
  int from = 0;
  for (int i = 0; i < spans.count; ++i) {
    int x = std::max(spans.starts[i], from);
    const int end = std::min(spans.ends[i], 511);
    from = std::max(from, end + 1);
    // E.g. span 3..8 gives single 3, pairs at 4 and 6, then single 8; a following span 8..10
    // starts at 9, giving singles 9 and 10.
    if (x & 1) pair(x, false), ++x;
    for (; x + 1 <= end; x += 2) pair(x, true);
    if (x == end) pair(x, false);
  }
}

template <bool Subtract, bool Half>
void BlendFixedT(Pixel15* row, const uint8_t* depth, Pixel15 fixed, const SpanList& allow) {
  // Copies the fixed colour into both lanes.
  const uint32_t s = uint32_t(fixed) * 0x10001u;
  WalkSpans(allow, [&](int x, bool both) {
    if (both) {
      const uint32_t m = Load2(row + x);
      const uint32_t r = Half ? Halved<Subtract>(m, s) : Full<Subtract>(m, s);
      // Only lanes whose depth bit 0 is set take the result; the others keep the main pixel.
      const uint32_t use = Lanes(depth[x] & 1, depth[x + 1] & 1);
      Store2(row + x, (r & use) | (m & ~use));
    } else if (depth[x] & 1) {
      const uint32_t m = row[x];
      row[x] = Pixel15(Half ? Halved<Subtract>(m, s) : Full<Subtract>(m, s));
    }
  });
}

template <bool Subtract, bool Half>
void BlendSubT(Pixel15* row, const uint8_t* depth, const Pixel15* sub, const uint8_t* subDepth,
               const SpanList& allow) {
  WalkSpans(allow, [&](int x, bool both) {
    if (both) {
      const uint32_t m = Load2(row + x), s = Load2(sub + x);
      uint32_t r = Full<Subtract>(m, s);
      if (Half) {
        // Halving applies only where the sub row's depth is non-zero; elsewhere the full sum or
        // difference is kept.
        const uint32_t h = Lanes(subDepth[x] != 0, subDepth[x + 1] != 0);
        r = (Halved<Subtract>(m, s) & h) | (r & ~h);
      }
      const uint32_t use = Lanes(depth[x] & 1, depth[x + 1] & 1);
      Store2(row + x, (r & use) | (m & ~use));
    } else if (depth[x] & 1) {
      const uint32_t m = row[x], s = sub[x];
      row[x] = Pixel15(Half && subDepth[x] ? Halved<Subtract>(m, s) : Full<Subtract>(m, s));
    }
  });
}

// Sn shifts a pair right by n and masks it so each channel becomes its own value divided by 2^n,
// rounded down.
constexpr uint32_t S1(uint32_t p) { return (p >> 1) & 0x3DEF3DEFu; }
constexpr uint32_t S2(uint32_t p) { return (p >> 2) & 0x1CE71CE7u; }
constexpr uint32_t S3(uint32_t p) { return (p >> 3) & 0x0C630C63u; }
constexpr uint32_t S4(uint32_t p) { return (p >> 4) & 0x04210421u; }

// Approximates c * Level / 16 from those fractions; e.g. level 5 is c/16 + c/4 and level 11 is c -
// c/4 - c/16. Each term is floored, so a result can fall slightly below the exact product.
template <int Level>
constexpr uint32_t Bright(uint32_t c) {
  // Each step keeps every channel non-negative, so no borrow crosses channels.
  switch (Level) {
    case 0: return 0;
    case 1: return S4(c);
    case 2: return S3(c);
    case 3: return S4(c) + S3(c);
    case 4: return S2(c);
    case 5: return S4(c) + S2(c);
    case 6: return S3(c) + S2(c);
    case 7: return S1(c) - S4(c);
    case 8: return S1(c);
    case 9: return S1(c) + S4(c);
    case 10: return S1(c) + S3(c);
    case 11: return c - S2(c) - S4(c);
    case 12: return c - S2(c);
    case 13: return c - S2(c) + S4(c);
    case 14: return c - S3(c);
    default: return c;
  }
}

template <int Level>
void BrightRowT(Pixel15* row, int width) {
  int x = 0;
  // Whole pairs first, then the last pixel alone when width is odd.
  for (; x + 1 < width; x += 2) Store2(row + x, Bright<Level>(Load2(row + x)));
  if (x < width) row[x] = Pixel15(Bright<Level>(row[x]));
}

using BrightFn = void (*)(Pixel15*, int);
constexpr BrightFn kBrightRows[16] = {
    BrightRowT<0>,  BrightRowT<1>,  BrightRowT<2>,  BrightRowT<3>, BrightRowT<4>,  BrightRowT<5>,
    BrightRowT<6>,  BrightRowT<7>,  BrightRowT<8>,  BrightRowT<9>, BrightRowT<10>, BrightRowT<11>,
    BrightRowT<12>, BrightRowT<13>, BrightRowT<14>, BrightRowT<15>};

using BrightPairFn = uint32_t (*)(uint32_t);
constexpr BrightPairFn kBrightPairs[16] = {
    Bright<0>, Bright<1>, Bright<2>,  Bright<3>,  Bright<4>,  Bright<5>,  Bright<6>,  Bright<7>,
    Bright<8>, Bright<9>, Bright<10>, Bright<11>, Bright<12>, Bright<13>, Bright<14>, Bright<15>};

}  // namespace

// Levels wrap to 0-15; e.g. 17 acts as 1.
uint32_t Brightness2(uint32_t pair, int level) { return kBrightPairs[level & 15](pair); }

void BlendFixed(Pixel15* row, const uint8_t* depth, Pixel15 fixed, const SpanList& allow, bool subtract,
                bool half) {
  // Only 15 colour bits count, and adding or subtracting zero without halving changes nothing, so
  // the walk is skipped.
  fixed &= 0x7FFF;
  if (fixed == 0 && !half) return;
  if (subtract)
    half ? BlendFixedT<true, true>(row, depth, fixed, allow) : BlendFixedT<true, false>(row, depth, fixed, allow);
  else
    half ? BlendFixedT<false, true>(row, depth, fixed, allow) : BlendFixedT<false, false>(row, depth, fixed, allow);
}

void BlendSub(Pixel15* row, const uint8_t* depth, const Pixel15* sub, const uint8_t* subDepth,
              const SpanList& allow, bool subtract, bool half) {
  // Picks one of four specialisations so the subtract and half tests are fixed at compile time.
  if (subtract)
    half ? BlendSubT<true, true>(row, depth, sub, subDepth, allow)
         : BlendSubT<true, false>(row, depth, sub, subDepth, allow);
  else
    half ? BlendSubT<false, true>(row, depth, sub, subDepth, allow)
         : BlendSubT<false, false>(row, depth, sub, subDepth, allow);
}

void BrightnessRow(Pixel15* row, int width, int level) {
  // Level 15 is the identity, so the row is left untouched.
  if ((level & 15) == 15) return;
  kBrightRows[level & 15](row, width);
}

}  // namespace console
