// The time base: counter counts to 10-microsecond units with the remainder
// kept across a 32-bit wrap, and the millisecond fallback.
#include "frontend/portable/time_base.h"

#include <gtest/gtest.h>

#include "tests/frontend/portable/fake_clock.h"

namespace frontend {
namespace {

using testing::FakeClock;

TEST(TimeBase, KeepsTheRemainderAcrossTheCounterWrap) {
  // 3.579545 MHz rounds to 36 counts a unit; the counter wraps at the third step.
  FakeClock clock(3579545, 0xFFFFFF80u);
  TimeBase time(clock);
  EXPECT_EQ(time.divisor(), 36u);
  const uint32_t steps[] = {100, 8, 60, 35, 1, 1000000, 7};
  uint64_t counts = 0;
  for (uint32_t step : steps) {
    clock.Advance(step);
    counts += step;
    EXPECT_EQ(time.Now(), counts / 36) << "after " << counts << " counts";
  }
  EXPECT_EQ(clock.periods_begun, 0);
}

TEST(TimeBase, MillisecondFallbackCountsHundredUnitsPerMillisecond) {
  // No counter, and one too slow to count units (it rounds to 0 per unit).
  for (uint64_t hz : {uint64_t(0), uint64_t(40000)}) {
    FakeClock clock(hz);
    {
      TimeBase time(clock);
      EXPECT_EQ(time.divisor(), 0u);
      EXPECT_EQ(clock.periods_begun, 1) << hz;
      clock.AdvanceMs(7);
      EXPECT_EQ(time.Now(), 700u);
      clock.AdvanceMs(0x100);  // across the millisecond clock's own wrap
      EXPECT_EQ(time.Now(), 700u + 25600u);
    }
    EXPECT_EQ(clock.periods_ended, 1) << hz;
  }
}

}  // namespace
}  // namespace frontend
