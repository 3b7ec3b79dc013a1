// How the bus reaches the console's time: port accesses add clocks, DMA
// stalls the processor, the interrupt registers raise, test and plan. The
// scheduler above the processors implements it; the bus knows only this.
#pragma once

#include "console/core/types.h"

namespace console {

class BusTiming {
 public:
  // Interrupt sources of SetInterruptSource / TestInterruptSource.
  static constexpr int kSourceNmi = 1;
  static constexpr int kSourceTimer = 2;  // H-IRQ or V-IRQ
  static constexpr int kSourceOther = 4;

  // A DMA stall of n master clocks.
  virtual void Stall(MasterClock n) = 0;
  // Time an access takes beyond its page cost (sound and serial pad ports).
  virtual void AddClocks(MasterClock n) = 0;
  // Master clocks since the current line began.
  virtual MasterClock HPosition() const = 0;
  // The interrupt timing registers changed.
  virtual void PlanNextEvent() = 0;
  virtual void SetInterruptSource(int source, bool on) = 0;
  virtual int TestInterruptSource(int source) const = 0;

 protected:
  ~BusTiming() = default;
};

}  // namespace console
