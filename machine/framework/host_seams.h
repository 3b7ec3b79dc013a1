// What the machine host borrows from the shell around it: the emulation
// thread with its lock, the host's joystick and the keyboard device. The
// shell makes them and hands them to the host; tests make them with a thread
// they drive themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "machine/framework/chip_device.h"
#include "machine/framework/config_record.h"
#include "machine/framework/lock.h"
#include "machine/framework/pad_source.h"

namespace machine {

// The machine operations one emulated frame needs.
class FrameMachine {
 public:
  // Ticks of one emulated frame (1666 at 60 Hz).
  virtual int32_t GetFramePeriod() = 0;
  virtual void SignalFrameStart() = 0;
  // Runs `ticks`; returns the ticks done.
  virtual int32_t Proceed(int32_t ticks, int32_t clock, int32_t effective_clock) = 0;
  // While the start-up logo fades the machine is not run.
  virtual bool IsLogoRunning() = 0;
  virtual void UpdateScreen(bool full_refresh) = 0;

 protected:
  ~FrameMachine() = default;
};

// The thread that runs the machine frame by frame, as the host starts,
// stops and sets it. It owns the emulation lock: every emulated slice runs
// under it, and every other thread takes it before touching the machine.
class EmulationThread {
 public:
  // Starts the (idle) thread for `machine` with clock 1, speed 100 % and
  // refresh interval 1; true once a thread exists.
  virtual bool Start(FrameMachine* machine) = 0;
  // Ends the thread (ending it by force when it does not stop in time); true.
  virtual bool Stop() = 0;
  // CPU clocks per tick; negative: unpaced with that clock; 0: unpaced with
  // an adaptive clock.
  virtual void SetClock(int32_t clock) = 0;
  virtual void SetSpeed(int32_t percent) = 0;
  virtual void SetRefreshInterval(int32_t interval) = 0;
  virtual void SetPause(const ConfigRecord& record) = 0;
  virtual CritSection& lock() = 0;

  // The clock setting a configuration asks for.
  static int32_t ClockFor(const ConfigRecord& record) {
    int64_t clock = record.Clock;
    if (record.Flags & kFlagUnpacedAdaptive) clock = 0;
    if (record.Flags & kFlagUnpacedConfigured) clock = -clock;
    return int32_t(std::clamp<int64_t>(clock, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
  }

 protected:
  ~EmulationThread() = default;
};

// The host's joystick, which the host lends to the joystick port.
class HostPad : public PadSource {
 public:
  // Looks for the joystick; true whether or not one is there.
  virtual bool Detect() = 0;

 protected:
  ~HostPad() = default;
};

// The keyboard device, which the host connects to the main bus with the
// device's own connector table.
class KeyboardDevice : public ChipDevice {
 public:
  using ChipDevice::ChipDevice;
  virtual const Connector* Connectors() const = 0;
};

}  // namespace machine
