#include "machine/pc88/host_clock.h"

#include <ctime>

namespace machine {

namespace {

class CrtHostClock final : public HostClock {
 public:
  int64_t Now() override { return int64_t(std::time(nullptr)); }

  bool ToLocal(int64_t seconds, LocalTime* out) override {
    std::time_t t = std::time_t(seconds);
    if (int64_t(t) != seconds) return false;
    // Only the emulation thread asks, so localtime's shared result is safe.
    const std::tm* tm = std::localtime(&t);
    if (!tm) return false;
    *out = {tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour,
            tm->tm_min,         tm->tm_sec,     tm->tm_wday};
    return true;
  }

  bool FromLocal(const LocalTime& in, int64_t* seconds) override {
    std::tm tm = {};
    tm.tm_year = in.year - 1900;
    tm.tm_mon = in.month - 1;
    tm.tm_mday = in.day;
    tm.tm_hour = in.hour;
    tm.tm_min = in.minute;
    tm.tm_sec = in.second;
    // Let the run time decide whether the date falls in summer time, so a
    // time set reads back as it was set all year round.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return false;
    *seconds = int64_t(t);
    return true;
  }
};

}  // namespace

HostClock& SystemHostClock() {
  static CrtHostClock clock;
  return clock;
}

}  // namespace machine
