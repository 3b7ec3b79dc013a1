// The I/O monitor's listener on a port bus.
#include "debugtools/portable/port_monitor.h"

namespace debugtools {

PortMonitor::PortMonitor() : ChipDevice(0) {
  for (int p = 0; p < kPorts; ++p) connectors_[p] = {uint16_t(p), machine::kConnectOut, 0};
  connectors_[kPorts] = {0, 0, 0};
  Reset();
}

PortMonitor::~PortMonitor() { Disconnect(); }

const machine::DeviceDesc* PortMonitor::GetDesc() const {
  static constexpr machine::PortOutHandler kOut[] = {&PortMonitor::Out};
  static constexpr machine::DeviceDesc kDesc = {nullptr, kOut};
  return &kDesc;
}

void PortMonitor::Reset() {
  for (auto& e : entries_) e.store(0xFFFFFFFF, std::memory_order_relaxed);
}

void PortMonitor::Clear() {
  // Only the age: the last values stay on show.
  for (auto& e : entries_) e.fetch_or(kNever << kAgeShift, std::memory_order_relaxed);
}

bool PortMonitor::Connect(machine::PortBus* bus) {
  Disconnect();
  Reset();
  if (!bus) return false;
  bus_ = bus;
  return bus->Connect(this, connectors_);
}

void PortMonitor::Disconnect() {
  if (bus_) bus_->Disconnect(this);
  bus_ = nullptr;
}

void PortMonitor::Out(machine::ChipDevice* device, uint32_t port, uint32_t data) {
  auto* self = static_cast<PortMonitor*>(device);
  self->entries_[port & 0xFF].store(data & kValueMask, std::memory_order_relaxed);
}

void PortMonitor::Age() {
  // An OUT on the emulation thread between the load and the store must win.
  for (auto& e : entries_) {
    uint32_t v = e.load(std::memory_order_relaxed);
    while (AgeOf(v) < kOldest &&
           !e.compare_exchange_weak(v, v + (1u << kAgeShift), std::memory_order_relaxed)) {
    }
  }
}

}  // namespace debugtools
