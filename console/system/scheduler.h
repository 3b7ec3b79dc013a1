// The console's time keeper: runs main-processor instructions up to the next
// timed event, lets the sound processor catch up after each one, and handles
// the events of a scanline (HDMA point, line end, H-IRQ, delayed IRQ and NMI
// lines, end of a DMA stall).
#pragma once

#include <cstdint>

#include "console/core/bus_timing.h"
#include "console/core/types.h"
#include "console/core/units.h"

namespace console {

class Bus;
class Cpu65816;
class Mapper;

enum SchedulerEvent {
  EventHdmaPoint = 0,
  EventLineEnd = 1,
  EventHIrq = 2,
  EventIrqAssert = 3,
  EventNmiAssert = 4,
  EventStallEnd = 5,
};

class Scheduler : public BusTiming {
 public:
  static constexpr int kHdmaPoint = 1021;
  static constexpr int kNmiDelay = 100;
  static constexpr int kLastLine = kLinesPerFrame - 1;

  Scheduler(Cpu65816* cpu, SoundUnit* apu, PictureUnit* ppu, Bus& bus, Mapper* mapper);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void Stall(MasterClock n) override;
  void AddClocks(MasterClock n) override;
  MasterClock HPosition() const override;
  void PlanNextEvent() override;
  void SetInterruptSource(int source, bool on) override;
  int TestInterruptSource(int source) const override;
  virtual ~Scheduler();

  void Reset();
  // One frame, line 0 to the end of line 261, driving the linked processor.
  void RunFrame();
  // The same frame loop with `step` standing for one processor instruction
  // (it returns the instruction's cost in master clocks).
  template <class StepFn>
  void RunFrameWith(StepFn&& step);
  // The line-end event; true when the frame ended.
  bool EndLine();

  // What a frame hands to the next one (the clock's overshoot, sound budget,
  // a running stall, pending interrupts), saved between frames so that a
  // loaded state goes on exactly where it was saved.
  static constexpr int kCarryClockSize = 4;   // chunk::kCarryClock
  static constexpr int kCarryStateSize = 12;  // chunk::kCarryState
  void SaveCarryOver(uint8_t* clockBlock, uint8_t* stateBlock) const;
  void LoadCarryOver(const uint8_t* clockBlock, const uint8_t* stateBlock);

  MasterClock Clock() const { return clock_; }
  MasterClock LineStart() const { return lineStart_; }
  int64_t SoundBudget() const { return soundBudget_; }
  MasterClock NextEventTime() const { return nextTime_; }
  SchedulerEvent NextEvent() const { return nextEvent_; }
  bool IrqPending() const { return irqPending_; }
  bool NmiDeferred() const { return nmiDeferred_; }
  bool StallActive() const { return stallActive_; }
  MasterClock StallEnd() const { return stallEnd_; }

 private:
  // Handles the planned event; true when the frame ended.
  bool HandleEvent();
  void SetCpuLine(int line, bool level);
  bool CpuLine(int line) const;
  bool CpuWaiting() const;
  int CurrentLine() const;

  Cpu65816* cpu_;
  SoundUnit* apu_;
  PictureUnit* ppu_;
  Mapper* mapper_;
  Bus& bus_;

  MasterClock clock_ = 0;
  int64_t soundBudget_ = 0;
  MasterClock nextTime_ = 0;
  SchedulerEvent nextEvent_ = EventHdmaPoint;
  MasterClock lineStart_ = 0;
  bool nmiPending_ = false;
  MasterClock nmiTime_ = 0;
  bool nmiDeferred_ = false;
  bool irqPending_ = false;
  MasterClock irqTime_ = 0;
  int irqSources_ = 0;
  bool stallActive_ = false;
  MasterClock stallEnd_ = 0;
  bool hIrqDone_ = false;
};

// Kept in the header so that the frame loop inlines the instruction step.
void StartHdmaFrameOf(Bus& bus);

template <class StepFn>
void Scheduler::RunFrameWith(StepFn&& step) {
  StartHdmaFrameOf(bus_);
  for (;;) {
    PlanNextEvent();
    while (clock_ < nextTime_) {
      const int cost = step();
      clock_ += cost;
      soundBudget_ += 2 * int64_t(cost);
      if (apu_) {
        while (soundBudget_ > 0) {
          const SoundClock c = apu_->RunInstruction();
          if (c == 0) {  // a sound unit that does not advance would hold the loop
            soundBudget_ = 0;
            break;
          }
          soundBudget_ -= c;
        }
      } else {
        soundBudget_ = 0;
      }
    }
    if (HandleEvent()) return;
  }
}

}  // namespace console
