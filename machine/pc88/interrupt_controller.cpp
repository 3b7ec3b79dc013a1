// The interrupt controller: latching requests, the priority level and the
// enable mask, and the acknowledge that hands out a vector.
#include "machine/pc88/interrupt_controller.h"

#include "machine/pc88/signal_ports.h"

namespace machine {

namespace {

enum OutIndex : uint8_t { kOutReset, kOutRequest, kOutPriority, kOutEnable };
enum InIndex : uint8_t { kInAcknowledge };

// Port 0xE6 bits 2-0 -> enable mask: bit 0 enables level 2 (timer), bit 1
// level 1 (retrace), bit 2 level 0 (serial); levels 3-7 are always enabled.
constexpr uint8_t kIntEnableTable[8] = {0xF8, 0xFC, 0xFA, 0xFE, 0xF9, 0xFD, 0xFB, 0xFF};

}  // namespace

const Connector InterruptController::kConnectors[] = {
    {kPortReset, kConnectOut, kOutReset},
    {kPortIrqRequest + 0, kConnectOut, kOutRequest},
    {kPortIrqRequest + 1, kConnectOut, kOutRequest},
    {kPortIrqRequest + 2, kConnectOut, kOutRequest},
    {kPortIrqRequest + 3, kConnectOut, kOutRequest},
    {kPortIrqRequest + 4, kConnectOut, kOutRequest},
    {kPortIrqRequest + 5, kConnectOut, kOutRequest},
    {kPortIrqRequest + 6, kConnectOut, kOutRequest},
    {kPortIrqRequest + 7, kConnectOut, kOutRequest},
    {0xE4, kConnectOut, kOutPriority},
    {0xE6, kConnectOut, kOutEnable},
    {kPortIrqAck, kConnectIn, kInAcknowledge},
    {0, 0, 0},
};

const DeviceDesc* InterruptController::GetDesc() const {
  static constexpr PortOutHandler kOut[] = {&OnReset, &Request, &OutPriority, &OutEnable};
  static constexpr PortInHandler kIn[] = {&Acknowledge};
  static constexpr DeviceDesc kDesc = {kIn, kOut};
  return &kDesc;
}

bool InterruptController::Init(PortAccess* bus, uint32_t output_port, uint32_t first_request_port) {
  bus_ = bus;
  output_port_ = output_port;
  first_request_port_ = first_request_port;
  Reset();
  return true;
}

void InterruptController::Drive(bool level) {
  if (bus_) bus_->Out(output_port_, level ? 1 : 0);
}

void InterruptController::Reset() {
  priority_ = enable_ = requests_ = 0;
  Drive(false);
}

void InterruptController::OnReset(ChipDevice* d, uint32_t, uint32_t) {
  static_cast<InterruptController*>(d)->Reset();
}

// pseudo-ports 0x100-0x107: a request level goes up (data not 0) or down
void InterruptController::Request(ChipDevice* d, uint32_t port, uint32_t data) {
  auto* self = static_cast<InterruptController*>(d);
  uint32_t level = port - self->first_request_port_;
  if (level > 7) return;
  uint32_t m = 1u << level;
  if (data) {
    if (m & self->enable_ & self->requests_) return;  // already latched
    uint32_t old = self->requests_;
    self->requests_ |= m & self->enable_;  // a disabled level is dropped
    self->Drive((self->enable_ & self->priority_ & (old | m)) != 0);
  } else if (self->requests_ & m) {
    self->requests_ &= ~m;
    self->Drive((self->requests_ & self->enable_ & self->priority_) != 0);
  }
}

// port 0xE4: levels below the value may interrupt (8 and above: all)
void InterruptController::OutPriority(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<InterruptController*>(d);
  uint32_t k = data < 9 ? data : 8;
  self->priority_ = (1u << k) - 1;
  self->Drive((self->requests_ & self->enable_ & self->priority_) != 0);
}

// port 0xE6: enable mask; pending requests of disabled levels are dropped
void InterruptController::OutEnable(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<InterruptController*>(d);
  self->enable_ = kIntEnableTable[data & 7];
  self->requests_ &= self->enable_;
  self->Drive((self->enable_ & self->requests_ & self->priority_) != 0);
}

// pseudo-port 0x10A: the CPU takes the lowest pending level; no further
// interrupt until port 0xE4 is written again
uint32_t InterruptController::Acknowledge(ChipDevice* d, uint32_t) {
  auto* self = static_cast<InterruptController*>(d);
  uint32_t p = self->enable_ & self->priority_ & self->requests_;
  if (!p) return 0;
  uint32_t level = 0;
  while (!(p & (1u << level))) ++level;
  self->priority_ = 0;
  self->requests_ &= ~(1u << level);
  self->Drive(false);
  return level * 2;
}

bool InterruptController::SaveStatus(uint8_t* b) {
  WriteLE32(b + 0, priority_);
  WriteLE32(b + 4, enable_);
  WriteLE32(b + 8, requests_);
  return true;
}

bool InterruptController::LoadStatus(const uint8_t* b) {
  // The line itself comes back with the CPU's own record.
  priority_ = ReadLE32(b + 0) & 0xFF;
  enable_ = ReadLE32(b + 4) & 0xFF;
  requests_ = ReadLE32(b + 8) & 0xFF;
  return true;
}

}  // namespace machine
