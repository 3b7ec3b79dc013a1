// The host's wall clock as the calendar clock sees it: seconds since 1970 and
// their local calendar form. Tests give a fixed clock; the program uses the C
// run time's clock.
#pragma once

#include <cstdint>

namespace machine {

struct LocalTime {
  int year;     // e.g. 1986
  int month;    // 1-12
  int day;      // 1-31
  int hour;
  int minute;
  int second;
  int weekday;  // 0 = Sunday; ignored by FromLocal
};

class HostClock {
 public:
  virtual int64_t Now() = 0;
  virtual bool ToLocal(int64_t seconds, LocalTime* out) = 0;
  // Out-of-range fields roll over into the next larger ones; daylight
  // saving follows the rules in force on that date.
  virtual bool FromLocal(const LocalTime& in, int64_t* seconds) = 0;

 protected:
  ~HostClock() = default;
};

// The C run time's time, localtime and mktime.
HostClock& SystemHostClock();

}  // namespace machine
