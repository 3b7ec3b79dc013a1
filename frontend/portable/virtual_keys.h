// Host virtual-key codes the shell names (the values of the Windows VK_
// constants, which the portable code cannot include).
#pragma once

#include <cstdint>

namespace frontend::vk {

inline constexpr uint8_t kClear = 0x0C;
inline constexpr uint8_t kKana = 0x15;
inline constexpr uint8_t kCapital = 0x14;
inline constexpr uint8_t kPrior = 0x21;
inline constexpr uint8_t kNext = 0x22;
inline constexpr uint8_t kEnd = 0x23;
inline constexpr uint8_t kHome = 0x24;
inline constexpr uint8_t kLeft = 0x25;
inline constexpr uint8_t kUp = 0x26;
inline constexpr uint8_t kRight = 0x27;
inline constexpr uint8_t kDown = 0x28;
inline constexpr uint8_t kInsert = 0x2D;
inline constexpr uint8_t kNumpad0 = 0x60;
inline constexpr uint8_t kNumpad1 = 0x61;
inline constexpr uint8_t kNumpad2 = 0x62;
inline constexpr uint8_t kNumpad3 = 0x63;
inline constexpr uint8_t kNumpad4 = 0x64;
inline constexpr uint8_t kNumpad5 = 0x65;
inline constexpr uint8_t kNumpad6 = 0x66;
inline constexpr uint8_t kNumpad7 = 0x67;
inline constexpr uint8_t kNumpad8 = 0x68;
inline constexpr uint8_t kNumpad9 = 0x69;
inline constexpr uint8_t kF10 = 0x79;
inline constexpr uint8_t kF12 = 0x7B;
inline constexpr uint8_t kScroll = 0x91;
// The half-width/full-width key of Japanese keyboards sends either code.
inline constexpr uint8_t kHalfWidthA = 0xF3;
inline constexpr uint8_t kHalfWidthB = 0xF4;

}  // namespace frontend::vk
