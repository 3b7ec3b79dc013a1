// A device without state that listens to every OUT on ports 0x00-0xFF of a
// bus and remembers, per port, the last value and how many refreshes ago it
// was written: the I/O monitor's source.
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/port_bus.h"

namespace debugtools {

class PortMonitor final : public machine::ChipDevice {
 public:
  static constexpr int kPorts = 256;
  static constexpr uint32_t kValueMask = 0xFF;
  static constexpr int kAgeShift = 24;
  static constexpr uint32_t kOldest = 0xFE;  // ages stop here
  static constexpr uint32_t kNever = 0xFF;   // not written since connecting

  PortMonitor();
  ~PortMonitor() override;

  // Every entry becomes "never written"; the monitor then hears every OUT.
  bool Connect(machine::PortBus* bus);
  void Disconnect();
  // Once per refresh: every age below kOldest grows by one.
  void Age();
  // Marks every port as never written, keeping the last values.
  void Clear();

  // Bits 0-7 the value, bits 24-31 the age. Read on the user interface thread
  // while the emulation thread writes: each entry is one word.
  uint32_t Entry(int port) const { return entries_[port & 0xFF].load(std::memory_order_relaxed); }
  static uint32_t Value(uint32_t entry) { return entry & kValueMask; }
  static uint32_t AgeOf(uint32_t entry) { return entry >> kAgeShift; }

  const machine::DeviceDesc* GetDesc() const override;

 private:
  static void Out(machine::ChipDevice* device, uint32_t port, uint32_t data);
  // Every entry never written, with no value.
  void Reset();

  machine::PortBus* bus_ = nullptr;
  machine::Connector connectors_[kPorts + 1];
  std::atomic<uint32_t> entries_[kPorts];
};

}  // namespace debugtools
