// The frame loop with the real processor, apart from the planner so that the
// planner links (and is tested) without one.
#include "console/core/scheduler.h"
#include "console/cpu/cpu65816.h"

namespace console {

void Scheduler::RunFrame() {
  if (cpu_) {
    Cpu65816& cpu = *cpu_;
    RunFrameWith([&cpu] { return cpu.Step(); });
  } else {
    // No processor: the frame still runs its lines, HDMA and interrupts.
    RunFrameWith([] { return 6; });
  }
}

}  // namespace console
