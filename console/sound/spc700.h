// The sound processor: module-wide register set, cost tables and the opcode
// table. One sound processor per process; the sound unit owns its memory.
#pragma once

#include <array>
#include <cstdint>

#include "console/core/types.h"

namespace console {

// PSW bits.
enum Spc700Flag : uint8_t {
  kSpcC = 0x01, kSpcZ = 0x02, kSpcI = 0x04, kSpcH = 0x08,
  kSpcB = 0x10, kSpcP = 0x20, kSpcV = 0x40, kSpcN = 0x80,
};

struct Spc700Registers {
  uint16_t pc = 0;
  uint8_t a = 0, x = 0, y = 0;
  uint8_t sp = 0xFF;
  uint8_t psw = 0;        // N and Z here are stale: the live ones are in nz
  uint8_t nz = 1;         // live N = bit 7, live Z = (nz == 0)
  int directPage = 0;     // 0 or 0x100, follows P
  uint8_t* memory = nullptr;  // 64 KB of sound RAM
};

// Handler: runs one decoded instruction, returns its cost in SoundClock units.
using Spc700Handler = SoundClock (*)();

extern Spc700Registers spc700;
// The free-running sound clock; only the instruction loop advances it.
extern SoundClock soundClock;

extern const uint8_t Spc700Cycles[256];
extern const uint8_t (&Spc700NzTable)[256];
extern SoundClock Spc700ScaledCycles[256];
extern SoundClock Spc700BranchExtra;
// Handlers whose data accesses go through the sound unit's address decode.
extern const std::array<Spc700Handler, 256> Spc700OpTable;

// Fills the run-time cost table: cycles x 42, and the taken-branch extra.
void Spc700BuildCostTable();

// PSW with the live N and Z folded in (also stored back into spc700.psw).
uint8_t Spc700PackPsw();
// Loads PSW and derives the direct page and the live N/Z from it.
void Spc700LoadPsw(uint8_t psw);

// One instruction: opcode at PC from sound RAM, PC + 1, its handler.
inline SoundClock Spc700Step() {
  const uint8_t op = spc700.memory[spc700.pc++];
  return Spc700OpTable[op]();
}

}  // namespace console
