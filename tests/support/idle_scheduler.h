// A scheduler whose processors take no time: every slice runs exactly as
// long as asked, so device tests move time by events alone.
#pragma once

#include <cstdint>

#include "machine/framework/event_scheduler.h"

namespace testsupport {

class IdleScheduler : public machine::EventScheduler {
 public:
  int32_t Execute(int32_t ticks) override { return ticks; }
  void Shorten(int32_t) override {}
  int32_t GetTicks() override { return 0; }
};

}  // namespace testsupport
