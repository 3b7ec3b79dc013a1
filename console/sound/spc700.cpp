/*
 * Holds the sound processor's module-wide registers, clock, per-opcode cycle counts and cost
 * tables. It also holds the helpers that move N and Z between PSW and the live nz byte.
 * Spc700ScaledCycles starts zeroed, so Spc700BuildCostTable must run before handlers return real
 * costs.
 */
#include "console/sound/spc700.h"

namespace console {

Spc700Registers spc700;
SoundClock soundClock = 0;
SoundClock Spc700ScaledCycles[256];
SoundClock Spc700BranchExtra = 84;

// clang-format off
const uint8_t Spc700Cycles[256] = {
  //0  1  2  3  4  5  6  7  8  9  A  B  C  D   E  F
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4,  6, 8,  // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2,  4, 6,  // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4,  5, 4,  // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2,  3, 8,  // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4,  6, 6,  // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2,  4, 3,  // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4,  5, 5,  // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2,  3, 6,  // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2,  4, 5,  // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,  // 9x
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2,  4, 4,  // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2,  3, 4,  // Bx
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2,  4, 9,  // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 4, 5, 2, 2,  6, 3,  // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3,  4, 3,  // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2,  4, 3,  // Fx
};
// clang-format on

static constexpr auto MakeNzTable() {
  // 0 maps to Z, 0x80-0xFF map to N, and every other value maps to no flags.
  struct T { uint8_t v[256]; } t{};
  t.v[0] = kSpcZ;
  for (int i = 0x80; i < 0x100; ++i) t.v[i] = kSpcN;
  return t;
}
static constexpr auto kNzTable = MakeNzTable();
const uint8_t (&Spc700NzTable)[256] = kNzTable.v;

void Spc700BuildCostTable() {
  for (int i = 0; i < 256; ++i) Spc700ScaledCycles[i] = SoundClock(Spc700Cycles[i]) * 42;
  Spc700BranchExtra = 84;
}

uint8_t Spc700PackPsw() {
  // The mask 0x7D clears the stale N and Z bits before the live ones are folded in.
  spc700.psw = uint8_t((spc700.psw & 0x7D) | Spc700NzTable[spc700.nz]);
  return spc700.psw;
}

void Spc700LoadPsw(uint8_t psw) {
  spc700.psw = psw;
  spc700.directPage = (psw & kSpcP) ? 0x100 : 0;
  // This picks an nz value that reproduces the flags: 0 for Z, 0x80 for N, and 1 for neither.
  spc700.nz = (psw & kSpcZ) ? 0 : (psw & kSpcN) ? 0x80 : 1;
}

}  // namespace console
