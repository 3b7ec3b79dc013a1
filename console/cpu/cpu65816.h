// The console's main processor. Public surface used by the scheduler, the
// system and the tests; the instruction set lives in the opcode tables.
#pragma once

#include <cstdint>

#include "console/core/state_chunk.h"

namespace console {

class Bus;

class Cpu65816 {
 public:
  enum Line { kLineNmi = 1, kLineIrq = 2 };

  explicit Cpu65816(Bus& bus);
  virtual ~Cpu65816() = default;

  virtual void SetLine(int line, bool level);
  virtual bool GetLine(int line) const;
  virtual bool IsWaiting() const;

  void Reset();
  // Executes one instruction; returns its cost in master clocks.
  int Step();

  int SaveState(StateChunk* chunks);
  void LoadState(const StateChunk* chunks, int count);
};

}  // namespace console
