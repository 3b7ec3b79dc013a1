/*
 * Runs the console's timing on a master clock. Processor steps, stalls and added clocks advance
 * clock_; PlanNextEvent picks the earliest due timing event and HandleEvent acts on it, with an
 * HDMA point and a line end on every line. EndLine moves the line register on, draws visible
 * lines, opens and closes vblank and queues vertical interrupts. Interrupt requests wait as
 * pending flags with times before they reach the processor's lines, or a latch byte when no
 * processor is linked. Between frames the timing state can be packed into two byte blocks and
 * restored.
 */
#include "console/system/scheduler.h"

#include <algorithm>

#include "console/core/bus.h"
#include "console/core/mapper.h"
#include "console/core/registers.h"
#include "console/cpu/cpu65816.h"

namespace console {

void StartHdmaFrameOf(Bus& bus) { bus.dma.StartHdmaFrame(); }

// With no processor, each step reports a fixed 6, so lines, HDMA and interrupts still advance.
void Scheduler::RunFrame() {
  if (cpu_) {
    Cpu65816& cpu = *cpu_;
    RunFrameWith([&cpu] { return cpu.Step(); });
  } else {
    // No processor: the frame still runs its lines, HDMA and interrupts.
    RunFrameWith([] { return 6; });
  }
}

Scheduler::Scheduler(Cpu65816* cpu, SoundUnit* apu, PictureUnit* ppu, Bus& bus, Mapper* mapper)
    : cpu_(cpu), apu_(apu), ppu_(ppu), mapper_(mapper), bus_(bus) {
  // Registers with the bus before Reset so that bus-side timing calls reach this scheduler.
  bus_.SetScheduler(this);
  Reset();
}

Scheduler::~Scheduler() {
  // Clears the bus link only if it still points here, so a newer scheduler stays registered.
  if (bus_.Timing() == this) bus_.SetScheduler(nullptr);
}

void Scheduler::Reset() {
  clock_ = 0;
  soundBudget_ = 0;
  nextTime_ = 0;
  // Starts each frame waiting for the first line's HDMA point.
  nextEvent_ = EventHdmaPoint;
  lineStart_ = 0;
  nmiPending_ = nmiDeferred_ = irqPending_ = stallActive_ = hIrqDone_ = false;
  nmiTime_ = irqTime_ = stallEnd_ = 0;
  irqSources_ = 0;
}

void Scheduler::SetCpuLine(int line, bool level) {
  if (cpu_) {
    cpu_->SetLine(line, level);
    return;
  }
  // No processor linked: keep the level where the processor keeps it.
  const uint8_t bit = line == Cpu65816::kLineNmi ? 1 : 2;
  uint8_t& levels = bus_.latches[latch::kLines];
  levels = uint8_t(level ? levels | bit : levels & ~bit);
}

bool Scheduler::CpuLine(int line) const {
  if (cpu_) return cpu_->GetLine(line);
  const uint8_t bit = line == Cpu65816::kLineNmi ? 1 : 2;
  return (bus_.latches[latch::kLines] & bit) != 0;
}

bool Scheduler::CpuWaiting() const { return cpu_ && cpu_->IsWaiting(); }

int Scheduler::CurrentLine() const { return Le16(&bus_.registers[reg::kCurrentLine]); }

// Example: with clock_ at 100, Stall(40) sets stallEnd_ to 140 and clock_ to 140; a second
// Stall(10) before the end only pushes stallEnd_ to 150.
void Scheduler::Stall(MasterClock n) {
  if (n <= 0) return;
  if (stallActive_) {
    stallEnd_ += n;
  } else {
    stallActive_ = true;
    stallEnd_ = clock_ + n;
  }
  clock_ += n;
  // The sound budget gains twice the master clocks, the same rate AddClocks uses.
  soundBudget_ += 2 * n;
}

void Scheduler::AddClocks(MasterClock n) {
  clock_ += n;
  soundBudget_ += 2 * n;
}

MasterClock Scheduler::HPosition() const { return clock_ - lineStart_; }

void Scheduler::PlanNextEvent() {
  const uint8_t* regs = bus_.registers.data();
  MasterClock t;
  SchedulerEvent k;
  // The hblank latch is set at the HDMA point and cleared by EndLine, so it tells which half of
  // the line comes next.
  if (bus_.latches[latch::kHblank]) {
    t = lineStart_ + kLineClocks;
    k = EventLineEnd;
  } else {
    t = lineStart_ + kHdmaPoint;
    k = EventHdmaPoint;
  }

  const int mode = (regs[reg::kNmitimen] >> kNmitimenIrqShift) & 3;
  // Mode 1 fires the H-IRQ on every line; mode 3 fires it only on the line equal to VTIME.
  const bool hIrqWanted = mode == 1 || (mode == 3 && CurrentLine() == Le16(regs + reg::kVtime));
  if (hIrqWanted && !hIrqDone_) {
    const MasterClock hIrqAt = lineStart_ + Le32(&bus_.latches[latch::kHIrqClock]);
    // An IRQ already pending is asserted first; the H-IRQ waits for the next plan.
    if (t >= hIrqAt && !irqPending_ && !CpuLine(Cpu65816::kLineIrq)) {
      t = hIrqAt;
      k = EventHIrq;
    }
  }
  // Each later candidate replaces the current one only if it is strictly earlier, so ties go to
  // the event checked first.
  if (irqPending_ && t > irqTime_) {
    t = irqTime_;
    k = EventIrqAssert;
  }
  if (nmiPending_ && t > nmiTime_ + kNmiDelay) {
    // A waiting processor takes the NMI at once rather than after kNmiDelay.
    t = CpuWaiting() ? nmiTime_ : nmiTime_ + kNmiDelay;
    k = EventNmiAssert;
  }
  if (stallActive_ && t > stallEnd_) {
    t = stallEnd_;
    k = EventStallEnd;
  }
  nextTime_ = t;
  nextEvent_ = k;
}

void Scheduler::SetInterruptSource(int source, bool on) {
  if (source == kSourceNmi) {
    if (on) {
      nmiPending_ = true;
      nmiTime_ = clock_;
      PlanNextEvent();
    } else {
      // Turning NMI off lowers the line but leaves an already pending NMI in place.
      SetCpuLine(Cpu65816::kLineNmi, false);
    }
    return;
  }
  if (source != kSourceTimer && source != kSourceOther) return;
  if (on) {
    // Only the first active source schedules an assert; more sources just add their bits, and the
    // line drops when the last one clears.
    if (irqSources_ == 0) {
      irqPending_ = true;
      irqTime_ = clock_;
      PlanNextEvent();
    }
    irqSources_ |= source;
  } else {
    irqSources_ &= ~source;
    if (irqSources_ == 0) SetCpuLine(Cpu65816::kLineIrq, false);
  }
}

int Scheduler::TestInterruptSource(int source) const { return irqSources_ & source; }

bool Scheduler::EndLine() {
  uint8_t* regs = bus_.registers.data();
  uint8_t* lat = bus_.latches.data();
  const int n = CurrentLine();
  const uint32_t firstVisible = Le32(lat + latch::kFirstVisible);
  const uint32_t vblankStart = Le32(lat + latch::kVblankStart);

  // lineStart_ moves before any interrupt time is taken from it, so vblank NMI and V-IRQ are
  // stamped at the new line's start.
  lineStart_ += kLineClocks;
  // The line register comes from saved state too: only real lines are drawn.
  if (ppu_ && n < kLinesPerFrame && uint32_t(n) >= firstVisible && uint32_t(n) < vblankStart)
    ppu_->RenderLine(n);

  const int next = n >= kLastLine ? 0 : n + 1;
  PutLe16(regs + reg::kCurrentLine, uint16_t(next));
  lat[latch::kHblank] = 0;

  // At the first visible line vblank ends: flags, counters and the NMI line are cleared, a
  // deferred NMI is dropped, and the OAM address is reloaded.
  if (uint32_t(next) == firstVisible) {
    regs[reg::kStat78] ^= 0x80;
    regs[reg::kStat77] = 0;
    PutLe16(lat + latch::kHCounter, 0);
    PutLe16(lat + latch::kVCounter, 0);
    lat[latch::kVblank] = 0;
    lat[latch::kNmiFlag] = 0;
    SetCpuLine(Cpu65816::kLineNmi, false);
    nmiDeferred_ = false;
    PutLe16(lat + latch::kOamAddress, Le16(regs + reg::kOamadd));
    lat[latch::kOamFlipFlop] = 0;
  } else if (uint32_t(next) == vblankStart) {
    lat[latch::kNmiFlag] |= 0x80;
    lat[latch::kVblank] = 1;
    if (regs[reg::kNmitimen] & kNmitimenNmi) {
      // During a stall the NMI is held back and released when the stall ends.
      if (stallActive_) {
        nmiDeferred_ = true;
      } else {
        nmiPending_ = true;
        nmiTime_ = lineStart_;
      }
    }
  }

  hIrqDone_ = false;
  const int mode = (regs[reg::kNmitimen] >> kNmitimenIrqShift) & 3;
  // Mode 2 raises the IRQ at the start of the line equal to VTIME.
  if (mode == 2 && next == Le16(regs + reg::kVtime)) {
    irqTime_ = lineStart_;
    irqPending_ = true;
    irqSources_ |= kSourceTimer;
  }
  if (mapper_) mapper_->OnScanline();
  // True when the line just ended was the frame's last.
  return n >= kLastLine;
}

namespace {

// Carry-over flags.
constexpr uint8_t kCarryStall = 0x01;
constexpr uint8_t kCarryNmiPending = 0x02;
constexpr uint8_t kCarryNmiDeferred = 0x04;
constexpr uint8_t kCarryIrqPending = 0x08;
constexpr uint8_t kCarryHIrqDone = 0x10;
// Eight back-to-back full-bank transfers, plus a frame.
constexpr MasterClock kLongestCarry = 8 * 524288 + kFrameClocks;

int16_t Clamp16(MasterClock v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
MasterClock ClampCarry(MasterClock v) {
  return v < -kLongestCarry ? -kLongestCarry : v > kLongestCarry ? kLongestCarry : v;
}

}  // namespace

// Block layout: clock in four bytes; state holds the sound budget at 0, the stall end at 2, flags
// at 6, IRQ sources at 7, and the NMI and IRQ times at 8 and 10. The 16-bit fields saturate to the
// int16 range.
void Scheduler::SaveCarryOver(uint8_t* clockBlock, uint8_t* stateBlock) const {
  PutLe32(clockBlock, uint32_t(int32_t(ClampCarry(clock_))));
  PutLe16(stateBlock + 0, uint16_t(Clamp16(soundBudget_)));
  PutLe32(stateBlock + 2, uint32_t(int32_t(ClampCarry(stallEnd_))));
  stateBlock[6] = uint8_t((stallActive_ ? kCarryStall : 0) | (nmiPending_ ? kCarryNmiPending : 0) |
                          (nmiDeferred_ ? kCarryNmiDeferred : 0) | (irqPending_ ? kCarryIrqPending : 0) |
                          (hIrqDone_ ? kCarryHIrqDone : 0));
  stateBlock[7] = uint8_t(irqSources_);
  PutLe16(stateBlock + 8, uint16_t(Clamp16(nmiTime_)));
  PutLe16(stateBlock + 10, uint16_t(Clamp16(irqTime_)));
}

void Scheduler::LoadCarryOver(const uint8_t* clockBlock, const uint8_t* stateBlock) {
  // Saved between frames: the line starts at 0. Values are bounded so that
  // a damaged block cannot make a frame run for ever.
  lineStart_ = 0;
  clock_ = std::max<MasterClock>(0, ClampCarry(int32_t(Le32(clockBlock))));
  soundBudget_ = int16_t(Le16(stateBlock + 0));
  stallEnd_ = ClampCarry(int32_t(Le32(stateBlock + 2)));
  const uint8_t flags = stateBlock[6];
  stallActive_ = flags & kCarryStall;
  nmiPending_ = flags & kCarryNmiPending;
  nmiDeferred_ = flags & kCarryNmiDeferred;
  irqPending_ = flags & kCarryIrqPending;
  hIrqDone_ = flags & kCarryHIrqDone;
  // Only the timer and other bits are kept, matching what SetInterruptSource accepts.
  irqSources_ = stateBlock[7] & (kSourceTimer | kSourceOther);
  nmiTime_ = int16_t(Le16(stateBlock + 8));
  irqTime_ = int16_t(Le16(stateBlock + 10));
  // The next event is not saved, so it is rebuilt from the restored state.
  PlanNextEvent();
}

bool Scheduler::HandleEvent() {
  switch (nextEvent_) {
    case EventHdmaPoint:
      bus_.latches[latch::kHblank] = 1;
      // HDMA runs only on lines before vblank start.
      if (uint32_t(CurrentLine()) < Le32(&bus_.latches[latch::kVblankStart]))
        bus_.dma.RunHdmaLine();
      break;
    case EventLineEnd:
      if (EndLine()) {
        // Rebase to the next frame; the sound side keeps its own clock.
        const MasterClock frame = lineStart_;
        lineStart_ = 0;
        clock_ -= frame;
        stallEnd_ -= frame;
        irqTime_ -= frame;
        nmiTime_ -= frame;
        return true;
      }
      break;
    case EventHIrq:
      // Marks the H-IRQ as taken for this line and queues the assert at the current clock.
      hIrqDone_ = true;
      irqPending_ = true;
      irqTime_ = clock_;
      irqSources_ |= kSourceTimer;
      break;
    case EventIrqAssert:
      irqPending_ = false;
      SetCpuLine(Cpu65816::kLineIrq, true);
      break;
    case EventNmiAssert:
      nmiPending_ = false;
      SetCpuLine(Cpu65816::kLineNmi, true);
      break;
    case EventStallEnd:
      stallActive_ = false;
      if (nmiDeferred_) {
        nmiDeferred_ = false;
        // A deferred NMI is asserted at once, without the kNmiDelay wait.
        SetCpuLine(Cpu65816::kLineNmi, true);
      }
      break;
  }
  return false;
}

}  // namespace console
