// The system ports: switch bytes from the configuration, the 600 Hz timer
// and the vertical retrace.
#include "machine/pc88/system_ports.h"

#include "machine/pc88/signal_ports.h"

namespace machine {

namespace {

enum OutIndex : uint8_t { kOutReset, kOutVrtc };
enum InIndex : uint8_t { kIn30, kIn31, kIn40, kIn6E };

constexpr int32_t kBasicV2 = 0x01;         // BASIC bit 0: port 0x31 bit 6
constexpr int32_t kBasic15kHz = 0x02;      // BASIC bit 1
constexpr int32_t kBasicV1 = 0x10;         // BASIC bit 4: port 0x31 bit 7 clear
constexpr int32_t kBasicColumns = 0x22;    // port 0x30 bit 0
constexpr int32_t kSwitchNoDiskBoot = 1 << 11;
constexpr uint8_t kPort6E4MHz = 0x80;
constexpr int32_t kClock8MHz = 60;         // clocks per tick from which the CPU counts as 8 MHz

}  // namespace

const Connector SystemPorts::kConnectors[] = {
    {kPortReset, kConnectOut, kOutReset},
    {kPortVrtc, kConnectOut, kOutVrtc},
    {0x30, kConnectIn, kIn30},
    {0x31, kConnectIn, kIn31},
    {0x40, kConnectIn, kIn40},
    {0x6E, kConnectIn, kIn6E},
    {0, 0, 0},
};

const DeviceDesc* SystemPorts::GetDesc() const {
  static constexpr PortOutHandler kOut[] = {&OnReset, &OnVrtc};
  static constexpr PortInHandler kIn[] = {&In30, &In31, &In40, &In6E};
  static constexpr DeviceDesc kDesc = {kIn, kOut};
  return &kDesc;
}

SystemPorts::~SystemPorts() {
  if (scheduler_) scheduler_->DelEventsOf(this);
}

bool SystemPorts::Init(PortAccess* bus, EventScheduler* scheduler, RetraceHook* hook) {
  bus_ = bus;
  scheduler_ = scheduler;
  hook_ = hook;
  OnTimer(this, 0);
  port30_ = 0xCB;
  port31_ = 0x79;
  port6e_ = 0xFF;
  if (scheduler_) scheduler_->AddEvent(kTimerTicks, this, &OnTimer, 0, true);
  return true;
}

void SystemPorts::OnTimer(void* instance, int32_t) {
  auto* self = static_cast<SystemPorts*>(instance);
  if (self->bus_) self->bus_->Out(kPortIrqTimer, 1);
}

void SystemPorts::ApplyConfig(const ConfigRecord& config) {
  clock_ = config.Clock;
  switches_ = config.DipSwitch;
  basic_ = config.BASIC;
  flags_ = config.Flags;
  khz15_ = (basic_ & kBasic15kHz) || (flags_ & kFlagSystemPortOption);
}

void SystemPorts::Reset() {
  int32_t s = switches_;
  int32_t b = basic_;
  status_ = uint8_t(0xC0 | (((s & kSwitchNoDiskBoot) || !disk_boot_) ? kStatusNoDiskBoot : 0) |
                    (khz15_ ? kStatus15kHz : 0));
  int64_t magnitude = clock_ < 0 ? -int64_t(clock_) : int64_t(clock_);
  if (clock_ != 0 && magnitude < kClock8MHz)
    port6e_ |= kPort6E4MHz;
  else
    port6e_ &= uint8_t(~kPort6E4MHz);
  port31_ = uint8_t((b & kBasicV1 ? 0 : 0x80) | (b & kBasicV2 ? 0x40 : 0) | ((s >> 5) & 0x3F));
  port30_ = uint8_t((((s | 0xE0) << 1) & 0xFF) | ((b & kBasicColumns) ? 1 : 0));
}

void SystemPorts::OnReset(ChipDevice* d, uint32_t, uint32_t) { static_cast<SystemPorts*>(d)->Reset(); }

// pseudo-port 0x10B: retrace begins (data not 0) or ends
void SystemPorts::OnVrtc(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<SystemPorts*>(d);
  if (data) {
    if (self->hook_) self->hook_->OnVSync();
    if (self->bus_) self->bus_->Out(kPortIrqVrtc, 1);
    self->status_ |= kStatusVrtc;
  } else {
    self->status_ &= uint8_t(~kStatusVrtc);
  }
}

// port 0x30: switches 0-4 in bits 1-5, the column setting in bit 0
uint32_t SystemPorts::In30(ChipDevice* d, uint32_t) { return static_cast<SystemPorts*>(d)->port30_; }

// port 0x31: switches 5-10 in bits 0-5, the BASIC mode in bits 6-7
uint32_t SystemPorts::In31(ChipDevice* d, uint32_t) { return static_cast<SystemPorts*>(d)->port31_; }

// port 0x40: only the monitor, disk-boot and retrace bits come from here
uint32_t SystemPorts::In40(ChipDevice* d, uint32_t) { return static_cast<SystemPorts*>(d)->status_ | 0xD5u; }

// port 0x6E: bit 7 set at 4 MHz
uint32_t SystemPorts::In6E(ChipDevice* d, uint32_t) { return static_cast<SystemPorts*>(d)->port6e_ | 0x7Fu; }

}  // namespace machine
