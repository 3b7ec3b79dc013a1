// The emulated computer: two Z80s (CPU1 main, CPU2 in the disk sub-system),
// the main bus and the sub-system bus, a memory manager per CPU, the device
// registry and every device. It builds and wires the machine from the
// devices' connector tables, resets it with the port sequence, decides per
// slice how the two CPUs run, and draws the frame through the shell's
// DrawTarget.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/disk/sub_board.h"
#include "machine/framework/config_record.h"
#include "machine/framework/device_registry.h"
#include "machine/framework/draw_target.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/machine_clock.h"
#include "machine/framework/page_map.h"
#include "machine/framework/port_bus.h"
#include "machine/framework/status_lamps.h"
#include "machine/pc88/dma_controller.h"
#include "machine/pc88/interrupt_controller.h"
#include "machine/pc88/main_memory.h"
#include "machine/pc88/system_ports.h"
#include "machine/z80/z80_cpu.h"

namespace machine {

// Lent by the caller of Machine::Init (disk and peripheral parts of the core).
class DriveBay;
class TapeDevice;
// Devices other parts of the core add to the machine.
class CrtController;
class ScreenDevice;
class FloppyController;
class UsartDevice;
class OpnPort;
class CalendarClock;
class Beeper;
class JoystickPort;

class Machine : public EventScheduler, public MachineClock, public RetraceHook {
 public:
  // Frame length when there is no CRT controller to time it.
  static constexpr int32_t kDefaultFramePeriod = 1666;
  static constexpr int kFrameWidth = 640;
  static constexpr int kFrameHeight = 400;

  // CpuMode bits.
  static constexpr uint32_t kCpuModeSubHalf = 1;      // CPU2 at half rate
  static constexpr uint32_t kCpuModeSkipIdleSub = 4;  // CPU2 skipped while the sub-system idles

  Machine();
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Builds the buses and devices and resets the machine. `drives` and
  // `tape` may be null. False at the first failing step (ErrorState says why).
  bool Init(DrawTarget* draw, DriveBay* drives, TapeDevice* tape);
  // Lamps the machine refreshes once a frame and the floppy controller
  // lights; may be null.
  void SetStatusLamps(StatusLamps* lamps);

  void Reset();
  void ApplyConfig(const ConfigRecord& config);
  void ApplyVolume(const ConfigRecord& config);

  // Runs the machine `ticks` ticks at `clock` CPU clocks per tick (raised to
  // 1 when below); returns the ticks done.
  int32_t Proceed(int32_t ticks, int32_t clock, int32_t effective_clock);

  // EventScheduler: the slice operations.
  int32_t Execute(int32_t ticks) override;
  void Shorten(int32_t ticks) override;
  int32_t GetTicks() override;

  int32_t GetFramePeriod();
  void SignalFrameStart();
  bool IsLogoRunning();
  void UpdateScreen(bool full_refresh);

  // RetraceHook: the start of every vertical retrace.
  void OnVSync() override;

  // MachineClock
  uint32_t GetCpuClock() override;
  int32_t GetClockRate() override { return clock_; }
  int32_t GetEffectiveClock() override { return effective_clock_; }

  uint32_t CpuMode() const { return cpu_mode_; }

  // The parts, for the host, tools and tests.
  PortBus& MainBus() { return main_bus_; }
  PortBus& SubBus() { return sub_bus_; }
  DeviceRegistry& Registry() { return registry_; }
  MemoryManager& MainMemoryManager() { return main_memory_; }
  MemoryManager& SubMemoryManager() { return sub_memory_; }
  Z80Cpu& Cpu1() { return cpu1_; }
  Z80Cpu& Cpu2() { return cpu2_; }
  MainMemory* Memory() { return mem_.get(); }
  DmaController* Dma() { return dma_.get(); }
  InterruptController* Intc() { return intc_.get(); }
  SystemPorts* Base() { return base_.get(); }
  FloppyController* Fdc() { return fdc_.get(); }
  SubBoard* Sub() { return sub_.get(); }
  UsartDevice* Sio() { return sio_.get(); }
  UsartDevice* Siom() { return siom_.get(); }
  CalendarClock* Calendar() { return calendar_.get(); }
  // The host connects it to the sound mixer.
  Beeper* Beep() { return beeper_.get(); }
  // The host gives it the pad.
  JoystickPort* Joystick() { return joystick_.get(); }
  // The two sound boards: the host connects them to its mixer.
  OpnPort* Opn1() { return opn1_.get(); }
  OpnPort* Opn2() { return opn2_.get(); }

 private:
  bool BuildMainBus();
  bool BuildSubBus();
  // Runs both CPUs for `clocks` clocks in the mode this slice calls for;
  // returns the clocks executed.
  int32_t RunCpus(int32_t clocks);

  DrawRect changed_ = DrawRect::Empty();  // frame pixels changed since the last present
  int32_t clock_ = 1;                     // CPU clocks per tick
  uint32_t cpu_mode_ = 0;
  int64_t remainder_ = 0;                 // CPU clocks carried to the next slice
  int32_t effective_clock_ = 1;
  uint32_t flags_ = 0;                    // ConfigRecord Flags
  uint32_t flag2_ = 0;                    // ConfigRecord Flag2
  bool screen_pending_ = false;           // a drawn frame not presented yet

  // Borrowed from the caller.
  DrawTarget* draw_ = nullptr;
  DriveBay* drives_ = nullptr;
  TapeDevice* tape_ = nullptr;
  StatusLamps* lamps_ = nullptr;

  MemoryManager main_memory_;  // CPU1
  MemoryManager sub_memory_;   // CPU2
  PortBus main_bus_;
  PortBus sub_bus_;
  DeviceRegistry registry_;
  Z80Cpu cpu1_{Z80Cpu::kMainID};
  Z80Cpu cpu2_{Z80Cpu::kSubID};

  // Devices. The ones other parts of the core provide are wired in Init
  // where their comments stand; until they are, their pointers stay null
  // and the machine runs without them.
  std::unique_ptr<SystemPorts> base_;          // "BASE"
  std::unique_ptr<DmaController> dma_;         // "DMAC"
  std::unique_ptr<MainMemory> mem_;            // "MEM1"
  std::unique_ptr<InterruptController> intc_;  // "INTC"
  std::unique_ptr<SubBoard> sub_;              // "SUB " (both buses)
  CrtController* crtc_ = nullptr;              // "CRTC" (display)
  ChipDevice* kanji_ = nullptr;                // "KNJ1" (display)
  ScreenDevice* screen_ = nullptr;             // "SCRN" (display)
  std::unique_ptr<FloppyController> fdc_;      // "FDC "
  std::unique_ptr<UsartDevice> sio_;           // "SIO "
  std::unique_ptr<UsartDevice> siom_;          // "SIOM"
  std::unique_ptr<OpnPort> opn1_;              // "OPN1"
  std::unique_ptr<OpnPort> opn2_;              // "OPN2"
  std::unique_ptr<CalendarClock> calendar_;    // "CALN"
  std::unique_ptr<Beeper> beeper_;             // "BEEP"
  std::unique_ptr<JoystickPort> joystick_;     // ID 0
};

}  // namespace machine
