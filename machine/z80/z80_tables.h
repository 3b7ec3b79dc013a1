// The Z80's dispatch tables: constant arrays of plain-function handlers.
#pragma once

#include <array>

#include "machine/z80/z80_cpu.h"

namespace machine {

// An operation of the CB group: takes the operand and returns the result,
// or -1 for BIT, which ends the instruction without writing back.
using CbOperation = int (*)(Z80Core& cpu, uint8_t operand);
// Operand dispatchers of the CB group: by opcode bits 2-0, with the
// operation index (opcode bits 7-3).
using CbRegDispatcher = void (*)(Z80Core& cpu, int operation);
using IndexCbDispatcher = void (*)(Z80Core& cpu, int operation, uint32_t address);

extern const std::array<OpcodeHandler, 256> MainOpTable;
extern const std::array<OpcodeHandler, 256> IndexIxOpTable;
extern const std::array<OpcodeHandler, 256> IndexIyOpTable;
extern const std::array<OpcodeHandler, 128> EdOpTable;  // ED 40 - ED BF
extern const std::array<CbRegDispatcher, 8> CbRegOpTable;
extern const std::array<IndexCbDispatcher, 8> IndexCbOpTable;
extern const std::array<CbOperation, 32> CbOpTable;

}  // namespace machine
