// The machine's clocks as the sound side reads them: the main processor's
// present clock count (the sound chips' time base) and the clock rates.
#pragma once

#include <cstdint>

namespace machine {

class MachineClock {
 public:
  // CPU1's present clock; compare two readings only by their difference.
  virtual uint32_t GetCpuClock() = 0;
  // CPU clocks per 10-microsecond tick (at least 1).
  virtual int32_t GetClockRate() = 0;
  // CPU clocks per tick after the speed setting (at least 1).
  virtual int32_t GetEffectiveClock() = 0;

 protected:
  ~MachineClock() = default;
};

}  // namespace machine
