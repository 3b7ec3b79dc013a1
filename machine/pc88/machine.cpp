// The machine: building and wiring the devices, the reset port sequence, the
// configuration, the slices the scheduler runs, and the frame.
#include "machine/pc88/machine.h"

#include <new>

#include "machine/framework/error_state.h"
#include "machine/pc88/signal_ports.h"
#include "machine/sound/opn_port.h"

namespace machine {

namespace {

// The processors' own handlers: 0 reset, 1 interrupt line.
constexpr Connector kCpu1Connectors[] = {
    {kPortReset, kConnectOut, 0},
    {kPortCpuIrq, kConnectOut, 1},
    {0, 0, 0},
};
constexpr Connector kCpu2Connectors[] = {
    {kSubPortReset, kConnectOut, 0},
    {kSubPortCpuIrq, kConnectOut, 1},
    {0, 0, 0},
};

constexpr uint8_t kPort31TextRam = 0x40;   // IN 0x31 bit 6: the fast text RAM is fitted
constexpr uint8_t kPort31SoundBoard = 0x40;  // IN 0x31 bit 6 also reports sound board 1
constexpr uint32_t kOpnMaskBit = 0x80;       // the boards' interrupt mask bit (ports 0x32, 0xAA)
// A slice never asks the processors for more clocks than this, whatever the
// clock setting (the processors count in 32 bits).
constexpr int64_t kMaxSliceClocks = int64_t(1) << 30;

template <typename T>
std::unique_ptr<T> Create() {
  std::unique_ptr<T> device(new (std::nothrow) T);
  if (!device) ErrorState::Set(ErrorState::kOutOfMemory);
  return device;
}

}  // namespace

Machine::Machine() = default;

Machine::~Machine() {
  // Devices go before the buses and maps they are wired to.
  opn2_.reset();
  opn1_.reset();
  intc_.reset();
  mem_.reset();
  dma_.reset();
  base_.reset();
}

bool Machine::Init(DrawTarget* draw, DriveBay* drives, TapeDevice* tape) {
  draw_ = draw;
  drives_ = drives;
  tape_ = tape;
  EventScheduler::Init();
  if (draw_ && !draw_->Init(kFrameWidth, kFrameHeight, 8)) return false;
  // TapeDevice::Init (this, no bus, port 0) (peripherals).

  if (!main_memory_.Init(0x10000, cpu1_.ReadPages(), cpu1_.WritePages()) ||
      !sub_memory_.Init(0x10000, cpu2_.ReadPages(), cpu2_.WritePages()) ||
      !main_bus_.Init(kMainBusPorts, &registry_) || !sub_bus_.Init(kSubBusPorts, &registry_)) {
    ErrorState::Set(ErrorState::kOutOfMemory);
    return false;
  }
  if (!BuildMainBus() || !BuildSubBus()) return false;
  Reset();
  changed_ = DrawRect::Empty();
  clock_ = 1;
  return true;
}

bool Machine::BuildMainBus() {
  // 1. CPU1
  if (!main_bus_.Connect(&cpu1_, kCpu1Connectors) || !cpu1_.Init(&main_memory_, &main_bus_, kPortIrqAck))
    return false;
  // 2. BASE
  if (!(base_ = Create<SystemPorts>()) || !main_bus_.Connect(base_.get(), SystemPorts::kConnectors) ||
      !base_->Init(&main_bus_, this, this))
    return false;
  // 3. The TapeDevice is entered in the registry here (peripherals).
  // 4. DMAC
  if (!(dma_ = Create<DmaController>()) || !main_bus_.Connect(dma_.get(), DmaController::kConnectors))
    return false;
  // 5. CRTC "CRTC" (display): connect here.
  // 6. MEM1; then CrtController::Init (main bus, this, DMA controller, draw
  //    target) once the CRT controller is here (it also becomes MEM1's
  //    CrtStatus instead of null).
  if (!(mem_ = Create<MainMemory>()) || !main_bus_.Connect(mem_.get(), MainMemory::kConnectors) ||
      !mem_->Init(&main_memory_, &main_bus_, nullptr, cpu1_.WaitTable()))
    return false;
  // 7. KNJ1 (display): KanjiPatternRom from "FTR1", else DrawnKanjiRom; connect.
  // 8. SCRN (display): connect; ScreenDevice::Init (main bus, MEM1, CRTC).
  // 9. INTC
  if (!(intc_ = Create<InterruptController>()) ||
      !main_bus_.Connect(intc_.get(), InterruptController::kConnectors) ||
      !intc_->Init(&main_bus_, kPortCpuIrq, kPortIrqRequest))
    return false;
  // 10. SUB (disk sub-system board): connect its main side.
  // 11. SIO (peripherals): connect; UsartDevice::Init (main bus, 0x100, 0x10F).
  // 12. TAPE (peripherals): connect; TapeDevice::Init (this, main bus, 0x10E).
  // 13. OPN1, 14. OPN2
  opn1_.reset(new (std::nothrow) OpnPort(MakeDeviceID("OPN1")));
  opn2_.reset(new (std::nothrow) OpnPort(MakeDeviceID("OPN2")));
  if (!opn1_ || !opn2_) {
    ErrorState::Set(ErrorState::kOutOfMemory);
    return false;
  }
  if (!opn1_->Init(&main_bus_, kPortIrqSound, kPortPadA, kOpnMaskBit, this) ||
      !main_bus_.Connect(opn1_.get(), OpnPort::kOpn1Connectors))
    return false;
  if (!opn2_->Init(&main_bus_, kPortIrqSound, kPortPadA, kOpnMaskBit, this) ||
      !main_bus_.Connect(opn2_.get(), OpnPort::kOpn2Connectors))
    return false;
  // 15. CALN (peripherals): connect.
  // 16. BEEP (peripherals): Beeper::Init; connect.
  // 17. SIOM (peripherals): connect; UsartDevice::Init (main bus, 0, 0x10F).
  // 18. JoystickPort (peripherals, ID 0): connect.
  return true;
}

bool Machine::BuildSubBus() {
  if (!sub_bus_.Connect(&cpu2_, kCpu2Connectors) || !cpu2_.Init(&sub_memory_, &sub_bus_, kSubPortIrqAck))
    return false;
  // SUB (disk sub-system board): connect its sub side; SubBoard::Init (sub
  // memory manager).
  // FDC (disk): connect; FloppyController::Init (drive bay, this, sub bus,
  // 0x101, 0x103).
  return true;
}

void Machine::Reset() {
  // 1. The disk-boot switch: set when drive 0 holds a disk
  //    (DriveBay::GetMountedIndex (0) >= 0, once the drive bay is here).
  base_->SetDiskBoot(false);
  base_->Reset();

  // 2. What the DMA channels see.
  uint32_t v = main_bus_.In(0x31);
  if (v & kPort31TextRam)
    dma_->SetReadWindow(mem_->TextRam(), MainMemory::kTextRamBase, MainMemory::kTextRamSize);
  else
    dma_->SetReadWindow(mem_->MainRam(), 0, MainMemory::kRamSize);
  dma_->SetWriteWindow(mem_->MainRam(), 0, MainMemory::kRamSize);

  // 3. The sound boards.
  opn1_->SetOpnaMode(flags_ & kFlagOpnaBoard1);
  opn1_->SetPresent((v & kPort31SoundBoard) || !(flag2_ & kFlag2Board1ByPort));
  opn2_->SetOpnaMode(flags_ & kFlagSoundBoard2Opna);
  opn2_->SetPresent(flags_ & (kFlagSoundBoard2 | kFlagSoundBoard2Opna));

  // 4. The reset line, then the ports every program finds in this state.
  main_bus_.Out(kPortReset, uint32_t(base_->BasicMode()));
  static constexpr struct {
    uint8_t port, value;
  } kResetSequence[] = {
      {0x30, 1}, {0x30, 0}, {0x31, 0}, {0x32, 0x80}, {0x34, 0}, {0x35, 0}, {0x40, 0}, {0x53, 0},
      {0x5F, 0}, {0x70, 0}, {0x99, 0}, {0xE2, 0}, {0xE3, 0}, {0xE6, 0}, {0xF1, 1},
  };
  for (const auto& out : kResetSequence) main_bus_.Out(out.port, out.value);

  // 5. The sub-system.
  sub_bus_.Out(kSubPortReset, 0);
}

void Machine::ApplyConfig(const ConfigRecord& config) {
  flags_ = config.Flags;
  flag2_ = config.Flag2;
  base_->ApplyConfig(config);
  // ScreenDevice::ApplyConfig (display).
  mem_->ApplyConfig(config);
  // CrtController::ApplyConfig (display); FloppyController::ApplyConfig (disk).
  // Beeper mask 0x20 with Flags bit 14, else 0xA0 (peripherals).
  const uint32_t opn_mode = (config.Flag2 >> 14) << 8 | ((config.Flag2 >> 6) & 1);
  for (OpnPort* opn : {opn1_.get(), opn2_.get()}) {
    opn->SetMode(opn_mode);
    opn->SetVolume(config);
  }
  bool half = config.SubCpuSpeed == 2 ? config.CpuClockMode > 1 : (config.SubCpuSpeed & 1) != 0;
  cpu_mode_ = (half ? kCpuModeSubHalf : 0) | ((config.Flags & kFlagSkipIdleSubCpu) ? kCpuModeSkipIdleSub : 0);
  // JoystickPort::SetMode (Flags bit 3 ? Flags bit 13 : 2) (peripherals).
}

void Machine::ApplyVolume(const ConfigRecord& config) {
  opn1_->SetVolume(config);
  opn2_->SetVolume(config);
}

int32_t Machine::Proceed(int32_t ticks, int32_t clock, int32_t effective_clock) {
  clock_ = clock < 1 ? 1 : clock;
  effective_clock_ = effective_clock < 1 ? 1 : effective_clock;
  return EventScheduler::Proceed(ticks);
}

int32_t Machine::Execute(int32_t ticks) {
  int64_t clocks = int64_t(ticks < 0 ? 0 : ticks) * clock_;
  if (clocks > kMaxSliceClocks) clocks = kMaxSliceClocks;
  int32_t executed = RunCpus(int32_t(clocks));
  // A reset reaching a processor mid-slice must not run time backwards.
  int64_t done = (executed > 0 ? executed : 0) + remainder_;
  remainder_ = done % clock_;
  return int32_t(done / clock_);
}

int32_t Machine::RunCpus(int32_t clocks) {
  // The slice operations of the two-processor execution go here:
  //   CpuMode bit 2, SubBoard::IsBusy false and the floppy controller idle:
  //     Z80Cpu::ExecMain (CPU1 alone; CPU2's clock follows);
  //   else CpuMode bit 0: Z80Cpu::ExecDualHalf; else Z80Cpu::ExecDual.
  // Until they are here CPU1 runs alone, opened by one instruction and an
  // interrupt check as every slice opens it, and CPU2 keeps pace.
  cpu1_.SetClockShift(0);
  cpu1_.SetSyncLimit(cpu1_.Clock());
  cpu1_.Step();
  cpu1_.AcceptInterrupt();
  int32_t done = cpu1_.Run(clocks);
  cpu2_.SetClock(cpu1_.Clock());
  return done;
}

void Machine::Shorten(int32_t ticks) {
  // Z80Cpu::Wait (ticks x clock) with the two-processor slices.
  (void)ticks;
}

int32_t Machine::GetTicks() {
  // (Z80Cpu::GetClock () + remainder) / clock with the two-processor slices;
  // CPU1's plain run does not publish its progress.
  return int32_t(remainder_ / clock_);
}

uint32_t Machine::GetCpuClock() {
  // CPU1's clock + (published progress << clock shift) with the slices.
  return cpu1_.Clock();
}

int32_t Machine::GetFramePeriod() {
  // (display rows + retrace rows) x row time of the CRT controller.
  return kDefaultFramePeriod;
}

void Machine::SignalFrameStart() { main_bus_.Out(kPortFrameStart, 0); }

bool Machine::IsLogoRunning() {
  // The screen device's logo counter below 255 (display).
  return false;
}

void Machine::UpdateScreen(bool full_refresh) {
  if (!draw_) return;
  uint32_t status = draw_->GetStatus();
  if (status & DrawTarget::kFullRefresh) full_refresh = true;
  uint8_t* pixels = nullptr;
  int pitch = 0;
  bool may_draw = !(flags_ & kFlagDrawWhenReady) || (status & (DrawTarget::kReady | DrawTarget::kFullRefresh));
  if ((!screen_pending_ || full_refresh) && may_draw && draw_->Lock(&pixels, &pitch)) {
    // CrtController::UpdateScreen (pixels, pitch, changed, full refresh),
    // ScreenDevice::Render (the same), palette = ScreenDevice::UpdatePalette
    // (draw target) (display).
    bool palette = false;
    draw_->Unlock();
    screen_pending_ = palette || !changed_.IsEmpty();
  }
  if (draw_->GetStatus() & DrawTarget::kReady) {
    if (screen_pending_) {
      screen_pending_ = false;
      draw_->Update(changed_);
      changed_ = DrawRect::Empty();
    } else {
      draw_->Update(DrawRect::Empty());
    }
  }
}

void Machine::OnVSync() {
  if (lamps_) lamps_->Update();
  if (draw_) draw_->RefreshLamps(!IsLogoRunning());
}

}  // namespace machine
