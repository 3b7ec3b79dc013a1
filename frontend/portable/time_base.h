// The emulation thread's clock: 10-microsecond units (the machine's tick)
// counted from the host's performance counter, or from its millisecond clock
// where there is no usable counter.
#pragma once

#include <cstdint>

namespace frontend {

// What the shell's timing reads from the host (the performance counter,
// timeGetTime and Sleep on Windows; a fake clock in the tests).
class HostClock {
 public:
  virtual ~HostClock() = default;
  // Counts per second of the performance counter; false when there is none.
  virtual bool QueryFrequency(uint64_t* hz) = 0;
  // The low 32 bits of the performance counter.
  virtual uint32_t ReadCounter() = 0;
  // A wrapping millisecond clock, and the 1 ms resolution it needs.
  virtual uint32_t ReadMilliseconds() = 0;
  virtual void BeginPeriod() = 0;
  virtual void EndPeriod() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

class TimeBase {
 public:
  static constexpr uint32_t kUnitsPerSecond = 100000;
  static constexpr uint32_t kUnitsPerMillisecond = 100;

  explicit TimeBase(HostClock& clock);
  ~TimeBase();
  TimeBase(const TimeBase&) = delete;
  TimeBase& operator=(const TimeBase&) = delete;

  // Units since construction; wraps after about 11.9 hours, so callers
  // compare readings by their difference.
  uint32_t Now();

  // Counter counts per unit; 0 while the millisecond clock is in use.
  uint32_t divisor() const { return divisor_; }

 private:
  HostClock& clock_;
  uint32_t divisor_ = 0;
  uint32_t last_ = 0;
  uint32_t units_ = 0;
};

}  // namespace frontend
