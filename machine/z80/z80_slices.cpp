// Running the two processors in step. A slice opens each processor with one
// instruction (where interrupts are sampled), then lets them run in turns up
// to a common target clock. They meet exactly only at synchronised ports:
// an access whose moment lies beyond the other processor's clock stops the
// run, the other one catches up, and the access is made again.
//
// Accounting: a slice's count starts after the opening instructions (at the
// earlier of the two clocks), and GetClock counts in the same frame, so the
// scheduler's time never steps back between a reading inside a slice and the
// slice's result. The opening instructions sit at the start of that frame:
// GetClock reads 0 there, and a Wait there shortens the slice before it runs.
#include "machine/z80/z80_cpu.h"
#include "machine/z80/z80_tables.h"

namespace machine {

thread_local Z80Core* Z80Core::running_ = nullptr;

namespace {

// Wait calls made during the opening instructions: the slice is shortened by
// their sum before it runs, so that an event added there fires on time.
thread_local uint32_t opening_wait = 0;

uint32_t TargetAfterOpenings(uint32_t start, int32_t clocks) {
  uint32_t n = uint32_t(clocks) > opening_wait ? uint32_t(clocks) - opening_wait : 0;
  opening_wait = 0;
  return start + n;
}

// Clocks wrap; a is before b when the difference is negative.
bool Before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

// Marks the processors as held by a slice, and lets go of them however the
// slice ends.
class SliceScope {
 public:
  SliceScope(uint8_t& a, uint8_t& b, Z80Core*& running) : a_(a), b_(b), running_(running) {
    a_ = b_ = 1;
    opening_wait = 0;
  }
  ~SliceScope() {
    a_ = b_ = 0;
    running_ = nullptr;
  }
  SliceScope(const SliceScope&) = delete;
  SliceScope& operator=(const SliceScope&) = delete;

 private:
  uint8_t& a_;
  uint8_t& b_;
  Z80Core*& running_;
};

}  // namespace

int32_t Z80Core::Open(uint8_t shift, uint32_t limit) {
  clock_shift_ = shift;
  sync_limit_ = limit;
  running_ = this;
  Step();
  if (reset_pending_)
    ResetRegisters();
  else
    AcceptInterrupt();
  running_ = nullptr;
  // The caller moves the clock; a progress left from this instruction's port
  // access would count twice in PresentClock.
  progress_ = 0;
  return remain_;
}

template <int kShift>
uint32_t Z80Core::RunTo(uint32_t target, uint32_t limit) {
  if (!Before(clock_, target)) return target;
  running_ = this;
  // During a run the clock holds the target and the counter (own clocks) what
  // is left. At half rate an odd distance leaves its odd clock idle: rounding
  // the other way would start the processor a clock before its own clock,
  // and a run stopped at once would count -1.
  remain_ = int32_t(0u - ((target - clock_) >> kShift));
  progress_ = remain_;
  slice_target_ = target;
  sync_limit_ = limit;
  clock_ = target;
  DropCodeWindow();
  in_run_ = 1;
  RunLoop();
  in_run_ = 0;
  clock_ += uint32_t(remain_) << kShift;
  progress_ = 0;
  running_ = nullptr;
  if (reset_pending_) ResetRegisters();
  return slice_target_;
}

uint32_t Z80Core::RunUntil(Z80Core* cpu, uint32_t target, uint32_t limit) {
  return cpu->RunTo<0>(target, limit);
}

uint32_t Z80Core::RunUntilHalf(Z80Core* cpu, uint32_t target, uint32_t limit) {
  return cpu->RunTo<1>(target, limit);
}

int32_t Z80Core::Run(int32_t clocks) {
  if (clocks <= 0) return 0;
  SliceScope scope(in_slice_, in_slice_, running_);
  uint32_t start = clock_;
  slice_start_ = start;
  if (clock_shift_)
    RunTo<1>(start + uint32_t(clocks), sync_limit_);
  else
    RunTo<0>(start + uint32_t(clocks), sync_limit_);
  return int32_t(clock_ - start);
}

template <int kSubShift>
int32_t Z80Core::ExecPair(Z80Core& c1, Z80Core& c2, int32_t clocks) {
  if (clocks < 0) clocks = 0;
  SliceScope scope(c1.in_slice_, c2.in_slice_, running_);
  c2.DropCodeWindow();
  c2.clock_ += uint32_t(c2.Open(kSubShift, c1.clock_)) << kSubShift;
  c1.code_wait_ = c1.waits_[(c1.pc_ & 0xFFFF) >> 10];
  c1.clock_ += uint32_t(c1.Open(0, c2.clock_));

  uint32_t start = Before(c1.clock_, c2.clock_) ? c1.clock_ : c2.clock_;
  c1.slice_start_ = c2.slice_start_ = start;
  uint32_t target = TargetAfterOpenings(start, clocks);
  for (;;) {
    if (Before(c1.clock_, target)) {
      target = c1.RunTo<0>(target, c2.clock_);
      target = c2.RunTo<kSubShift>(target, c1.clock_);
    } else if (Before(c2.clock_, target)) {
      // CPU1 is done: every synchronised access of CPU2 ends its run and is
      // taken at once by the next one.
      target = c2.RunTo<kSubShift>(target, c2.clock_);
    } else {
      break;
    }
  }
  return int32_t(target - start);
}

int32_t Z80Core::ExecDual(Z80Core* cpu1, Z80Core* cpu2, int32_t clocks) {
  return ExecPair<0>(*cpu1, *cpu2, clocks);
}

int32_t Z80Core::ExecDualHalf(Z80Core* cpu1, Z80Core* cpu2, int32_t clocks) {
  return ExecPair<1>(*cpu1, *cpu2, clocks);
}

int32_t Z80Core::ExecMain(Z80Core* cpu1, Z80Core* cpu2, int32_t clocks) {
  Z80Core& c1 = *cpu1;
  if (clocks < 0) clocks = 0;
  SliceScope scope(c1.in_slice_, cpu2->in_slice_, running_);
  c1.code_wait_ = c1.waits_[(c1.pc_ & 0xFFFF) >> 10];
  // The opening instruction's clocks are the processor's time too (its clock
  // is the sound chips' time base); the count starts after it, as in the
  // two-processor slices.
  c1.clock_ += uint32_t(c1.Open(0, c1.clock_));
  uint32_t start = c1.clock_;
  c1.slice_start_ = start;
  // The limit is the start: the first synchronised access ends the slice and
  // opens the next one, after the machine has chosen the mode again.
  c1.RunTo<0>(TargetAfterOpenings(start, clocks), start);
  cpu2->clock_ = c1.clock_;
  return int32_t(c1.clock_ - start);
}

void Z80Core::ShortenRun(Z80Core& p, uint32_t clocks) {
  // Clocks left before the target, in CPU clocks; none once the instruction
  // in progress has reached it.
  if (p.progress_ >= 0) return;
  uint64_t left = uint64_t(-int64_t(p.progress_)) << p.clock_shift_;
  if (clocks > left) clocks = uint32_t(left);
  p.slice_target_ -= clocks;
  p.clock_ -= clocks;
  p.progress_ += int32_t(clocks >> p.clock_shift_);
}

void Z80Core::Wait(int32_t clocks) {
  Z80Core* p = running_;
  if (!p || clocks <= 0) return;
  if (p->in_run_)
    ShortenRun(*p, uint32_t(clocks));
  else if (p->in_slice_)
    opening_wait = opening_wait + uint32_t(clocks) < opening_wait ? 0xFFFFFFFFu
                                                                   : opening_wait + uint32_t(clocks);
}

int32_t Z80Core::GetClock() {
  const Z80Core* p = running_;
  if (!p || !p->in_run_) return 0;
  int32_t elapsed = int32_t(p->PresentClock() - p->slice_start_);
  int32_t span = int32_t(p->slice_target_ - p->slice_start_);
  if (elapsed > span) elapsed = span;
  return elapsed > 0 ? elapsed : 0;
}

}  // namespace machine
