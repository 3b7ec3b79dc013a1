// Colour addition and subtraction and master brightness, two Pixel15 values
// per 32-bit word (bits 15 and 31 kept clear).
#pragma once

#include <cstdint>

#include "console/core/types.h"
#include "console/ppu/layer_line.h"

namespace console {

// min(a + b, 31) per channel.
constexpr uint32_t AddSat2(uint32_t a, uint32_t b) {
  const uint32_t sum = a + b;
  // Dropping the channels' low xor bits keeps each carry inside its channel.
  const uint32_t carry = (sum - ((a ^ b) & 0x04210421u)) & 0x84208420u;
  return (sum - carry) | (carry - (carry >> 5));
}
// max(a - b, 0) per channel: 31 - min((31 - a) + b, 31).
constexpr uint32_t SubSat2(uint32_t a, uint32_t b) { return AddSat2(a ^ 0x7FFF7FFFu, b) ^ 0x7FFF7FFFu; }
constexpr uint32_t Half2(uint32_t a) { return (a >> 1) & 0x3DEF3DEFu; }
constexpr uint32_t AddHalf2(uint32_t a, uint32_t b) { return Half2(a) + Half2(b); }
constexpr uint32_t SubHalf2(uint32_t a, uint32_t b) { return SubSat2(Half2(a), Half2(b)); }

// One brightness level (0-15) applied to two pixels.
uint32_t Brightness2(uint32_t pair, int level);

// Colour maths over the allow list, on the columns whose main depth byte has bit 0.
void BlendFixed(Pixel15* row, const uint8_t* mainDepth, Pixel15 fixed, const SpanList& allow,
                bool subtract, bool half);
// The same with the sub line; half only where the sub depth byte is not 0.
void BlendSub(Pixel15* row, const uint8_t* mainDepth, const Pixel15* sub, const uint8_t* subDepth,
              const SpanList& allow, bool subtract, bool half);
// Master brightness over `width` pixels.
void BrightnessRow(Pixel15* row, int width, int level);

}  // namespace console
