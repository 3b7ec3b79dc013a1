// The time base: counter readings turned into 10-microsecond units, with the
// part of a unit that did not fit carried into the next reading.
#include "frontend/portable/time_base.h"

namespace frontend {

TimeBase::TimeBase(HostClock& clock) : clock_(clock) {
  uint64_t hz = 0;
  if (clock_.QueryFrequency(&hz)) {
    // Rounded to whole units of 100 kHz.
    uint64_t divisor = (hz + 50000) / 100000;
    divisor_ = divisor > UINT32_MAX ? UINT32_MAX : uint32_t(divisor);
  }
  // A counter slower than 50 kHz rounds to 0 and cannot count units: it gets
  // the millisecond clock, set up like any host without a counter.
  if (divisor_ != 0) {
    last_ = clock_.ReadCounter();
  } else {
    clock_.BeginPeriod();
    last_ = clock_.ReadMilliseconds();
  }
}

TimeBase::~TimeBase() {
  if (divisor_ == 0) clock_.EndPeriod();
}

uint32_t TimeBase::Now() {
  if (divisor_ != 0) {
    uint32_t reading = clock_.ReadCounter();
    uint32_t counts = reading - last_;  // one wrap of the low half is harmless
    units_ += counts / divisor_;
    last_ = reading - counts % divisor_;
  } else {
    uint32_t reading = clock_.ReadMilliseconds();
    units_ += (reading - last_) * kUnitsPerMillisecond;
    last_ = reading;
  }
  return units_;
}

}  // namespace frontend
