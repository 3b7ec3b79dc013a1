// The two maps from host keys to the PC-8801 keyboard matrix: 16 rows of 8
// keys, each key pressed when any of its {virtual key, kind} pairs holds.
// Table A is for PC/AT-type keyboards, table B for PC-98-type keyboards.
#pragma once

#include <array>
#include <cstdint>

namespace frontend {

// How a pair is tested (see KeyMatrix::TestKey).
enum KeyKind : uint8_t {
  kKeyEither = 0,       // down, plain or extended (also any kind above 9)
  kKeyToggled = 1,      // lock state on
  kKeyPlain = 2,        // down, not extended
  kKeyExtended = 3,     // down, extended
  kKeyTenKeyOn = 4,     // held, with cursor keys as the ten-key
  kKeyHeld = 5,         // held
  kKeyTenKeyOff = 6,    // held, without cursor keys as the ten-key
  kKeyExtTenKeyOff = 7, // extended key down, without cursor keys as the ten-key
  kKeyTwoCursor = 8,    // down or left held, in two-cursor mode (the key is not used)
  kKeyHeldTwoCursor = 9 // held, in two-cursor mode
};

struct KeyPair {
  uint8_t vk;  // 0 ends the key's list
  uint8_t kind;
};

inline constexpr int kMatrixRows = 16;
inline constexpr int kPairsPerKey = 8;

struct KeyCell {
  std::array<KeyPair, kPairsPerKey> pairs{};
};

using KeyTable = std::array<std::array<KeyCell, 8>, kMatrixRows>;

extern const KeyTable kKeyTableA;
extern const KeyTable kKeyTableB;

}  // namespace frontend
