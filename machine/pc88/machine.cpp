// The machine: building and wiring the devices, the reset port sequence, the
// configuration, the slices the scheduler runs, and the frame.
#include "machine/pc88/machine.h"

#include <new>

#include "machine/disk/drive_bay.h"
#include "machine/disk/floppy_controller.h"
#include "machine/framework/error_state.h"
#include "machine/pc88/beeper.h"
#include "machine/pc88/calendar_clock.h"
#include "machine/pc88/joystick_port.h"
#include "machine/pc88/signal_ports.h"
#include "machine/pc88/tape_device.h"
#include "machine/pc88/usart_device.h"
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

template <typename T, typename... Args>
std::unique_ptr<T> Create(Args... args) {
  std::unique_ptr<T> device(new (std::nothrow) T(args...));
  if (!device) ErrorState::Set(ErrorState::kOutOfMemory);
  return device;
}

}  // namespace

Machine::Machine() = default;

void Machine::SetStatusLamps(StatusLamps* lamps) {
  lamps_ = lamps;
  if (fdc_) fdc_->SetLamps(lamps);
}

Machine::~Machine() {
  // Devices go before the buses and maps they are wired to; the lent tape
  // keeps no event or bus of a machine that is gone.
  if (tape_) tape_->Init(nullptr, nullptr, 0);
  joystick_.reset();
  siom_.reset();
  beeper_.reset();
  calendar_.reset();
  opn2_.reset();
  opn1_.reset();
  sio_.reset();
  fdc_.reset();
  sub_.reset();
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
  if (tape_) tape_->Init(this, nullptr, 0);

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
  // 3. TAPE, in the registry only
  if (tape_ && !registry_.Add(tape_)) return false;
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
  // 10. SUB: its main side.
  if (!(sub_ = Create<SubBoard>()) || !main_bus_.Connect(sub_.get(), SubBoard::kMainConnectors)) return false;
  // 11. SIO
  if (!(sio_ = Create<UsartDevice>(UsartDevice::kSioID)) ||
      !main_bus_.Connect(sio_.get(), UsartDevice::kSioConnector) ||
      !sio_->Init(&main_bus_, kPortIrqSerial, kPortSerialTaken))
    return false;
  // 12. TAPE
  if (tape_ && (!main_bus_.Connect(tape_, TapeDevice::kConnector) ||
                !tape_->Init(this, &main_bus_, kPortTapeData)))
    return false;
  // 13. OPN1, 14. OPN2
  if (!(opn1_ = Create<OpnPort>(MakeDeviceID("OPN1"))) ||
      !opn1_->Init(&main_bus_, kPortIrqSound, kPortPadA, kOpnMaskBit, this) ||
      !main_bus_.Connect(opn1_.get(), OpnPort::kOpn1Connectors))
    return false;
  if (!(opn2_ = Create<OpnPort>(MakeDeviceID("OPN2"))) ||
      !opn2_->Init(&main_bus_, kPortIrqSound, kPortPadA, kOpnMaskBit, this) ||
      !main_bus_.Connect(opn2_.get(), OpnPort::kOpn2Connectors))
    return false;
  // 15. CALN
  if (!(calendar_ = Create<CalendarClock>()) || !main_bus_.Connect(calendar_.get(), CalendarClock::kConnector))
    return false;
  // 16. BEEP
  if (!(beeper_ = Create<Beeper>()) || !beeper_->Init() || !main_bus_.Connect(beeper_.get(), Beeper::kConnector))
    return false;
  // 17. SIOM, with no interrupt request line
  if (!(siom_ = Create<UsartDevice>(UsartDevice::kSiomID)) ||
      !main_bus_.Connect(siom_.get(), UsartDevice::kSiomConnector) ||
      !siom_->Init(&main_bus_, 0, kPortSerialTaken))
    return false;
  // 18. JoystickPort (ID 0)
  if (!(joystick_ = Create<JoystickPort>()) || !main_bus_.Connect(joystick_.get(), JoystickPort::kConnector))
    return false;
  return true;
}

bool Machine::BuildSubBus() {
  if (!sub_bus_.Connect(&cpu2_, kCpu2Connectors) || !cpu2_.Init(&sub_memory_, &sub_bus_, kSubPortIrqAck))
    return false;
  // SUB: its sub side, and the sub CPU's memory.
  if (!sub_bus_.Connect(sub_.get(), SubBoard::kSubConnectors) || !sub_->Init(&sub_memory_)) {
    if (ErrorState::Get() == ErrorState::kNone) ErrorState::Set(ErrorState::kOutOfMemory);
    return false;
  }
  // FDC
  if (!(fdc_ = Create<FloppyController>()) || !sub_bus_.Connect(fdc_.get(), FloppyController::Connectors()) ||
      !fdc_->Init(drives_, this, &sub_bus_, kSubPortCpuIrq, kSubPortDriveState, lamps_))
    return false;
  return true;
}

void Machine::Reset() {
  // 1. The disk-boot switch: set when drive 0 holds a disk.
  base_->SetDiskBoot(drives_ && drives_->GetMountedIndex(0) >= 0);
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
  // CrtController::ApplyConfig (display).
  fdc_->ApplyConfig(config);
  beeper_->SetMask((config.Flags & kFlagBeeperMask20) ? Beeper::kToneGate : Beeper::kDefaultMask);
  const uint32_t opn_mode = (config.Flag2 >> 14) << 8 | ((config.Flag2 >> 6) & 1);
  for (OpnPort* opn : {opn1_.get(), opn2_.get()}) {
    opn->SetMode(opn_mode);
    opn->SetVolume(config);
  }
  bool half = config.SubCpuSpeed == 2 ? config.CpuClockMode > 1 : (config.SubCpuSpeed & 1) != 0;
  cpu_mode_ = (half ? kCpuModeSubHalf : 0) | ((config.Flags & kFlagSkipIdleSubCpu) ? kCpuModeSkipIdleSub : 0);
  joystick_->SetMode((config.Flags & kFlagJoystick)
                         ? ((config.Flags & kFlagJoystickMode1) ? JoystickPort::kModeSwapped : JoystickPort::kModeNormal)
                         : JoystickPort::kModeNoPad);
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
  // CPU2 rests while the sub-system only polls and the floppy controller
  // waits for a command.
  if ((cpu_mode_ & kCpuModeSkipIdleSub) && !sub_->IsBusy() && fdc_->IsIdle())
    return Z80Core::ExecMain(&cpu1_, &cpu2_, clocks);
  if (cpu_mode_ & kCpuModeSubHalf) return Z80Core::ExecDualHalf(&cpu1_, &cpu2_, clocks);
  return Z80Core::ExecDual(&cpu1_, &cpu2_, clocks);
}

void Machine::Shorten(int32_t ticks) {
  int64_t clocks = int64_t(ticks < 0 ? 0 : ticks) * clock_;
  Z80Core::Wait(int32_t(clocks > kMaxSliceClocks ? kMaxSliceClocks : clocks));
}

int32_t Machine::GetTicks() { return int32_t((Z80Core::GetClock() + remainder_) / clock_); }

uint32_t Machine::GetCpuClock() { return cpu1_.PresentClock(); }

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
