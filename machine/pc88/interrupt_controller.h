// The interrupt controller ("INTC"): eight request levels on pseudo-ports
// 0x100-0x107, masked by the priority level (port 0xE4) and the enable mask
// (port 0xE6); it drives the main CPU's interrupt line and answers the
// acknowledge with the vector of the lowest pending level.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/port_bus.h"

namespace machine {

class InterruptController final : public ChipDevice {
 public:
  static constexpr DeviceID kID = MakeDeviceID("INTC");
  static constexpr uint32_t kStatusSize = 12;  // three words, no version byte

  static const Connector kConnectors[];

  InterruptController() : ChipDevice(kID) {}

  // `output_port` carries the CPU's interrupt line; requests arrive on
  // `first_request_port` + level.
  bool Init(PortAccess* bus, uint32_t output_port, uint32_t first_request_port);
  void Reset();

  // ChipDevice
  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  // For inspection.
  uint32_t PriorityMask() const { return priority_; }
  uint32_t EnableMask() const { return enable_; }
  uint32_t Requests() const { return requests_; }

 private:
  static void OnReset(ChipDevice* d, uint32_t port, uint32_t data);
  static void Request(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutPriority(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutEnable(ChipDevice* d, uint32_t port, uint32_t data);
  static uint32_t Acknowledge(ChipDevice* d, uint32_t port);
  void Drive(bool level);

  PortAccess* bus_ = nullptr;
  uint32_t priority_ = 0;  // bit n: level n may interrupt
  uint32_t enable_ = 0;
  uint32_t requests_ = 0;
  uint32_t output_port_ = 0;
  uint32_t first_request_port_ = 0;
};

}  // namespace machine
