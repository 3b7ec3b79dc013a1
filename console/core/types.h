// Values shared by the console core and its shell.
#pragma once

#include <cstdint>
#include <cstring>

namespace console {

// Picture pixel: red bits 0-4, green 5-9, blue 10-14.
using Pixel15 = uint16_t;

// One pad's buttons as the joypad registers see them.
using PadWord = uint16_t;
enum PadBit : PadWord {
  kPadRight = 1 << 0, kPadLeft = 1 << 1, kPadDown = 1 << 2, kPadUp = 1 << 3,
  kPadStart = 1 << 4, kPadSelect = 1 << 5, kPadY = 1 << 6, kPadB = 1 << 7,
  kPadR = 1 << 8, kPadL = 1 << 9, kPadX = 1 << 10, kPadA = 1 << 11,
};

// Master clocks of the main side.
using MasterClock = int64_t;
// Free-running sound-side clock, 1/42 of a sound-processor cycle; compared by differences.
using SoundClock = uint32_t;

constexpr int kLineClocks = 1364;
constexpr int kLinesPerFrame = 262;
constexpr int kFrameClocks = kLineClocks * kLinesPerFrame;  // 357368

// Little-endian helpers for the byte images of register files and state chunks.
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void PutLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

}  // namespace console
