// An I/O bus of the home computer: one handler chain per port. IN ANDs every
// handler's result into 0xFF, OUT calls every handler. Ports above 0xFF carry
// the machine's internal signal lines.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/framework/chip_device.h"

namespace machine {

class DeviceRegistry;

// Chain nodes. The head node of each chain lives in the bus's per-port array.
struct PortInNode {
  ChipDevice* device;
  PortInHandler handler;
  PortInNode* next;
};
struct PortOutNode {
  ChipDevice* device;
  PortOutHandler handler;
  PortOutNode* next;
};

// What devices use to reach a bus.
class PortAccess {
 public:
  virtual uint32_t In(uint32_t port) = 0;
  virtual void Out(uint32_t port, uint32_t data) = 0;

 protected:
  ~PortAccess() = default;
};

class PortConnect {
 public:
  virtual bool Connect(ChipDevice* device, const Connector* table) = 0;
  virtual bool Disconnect(ChipDevice* device) = 0;

 protected:
  ~PortConnect() = default;
};

class PortBus final : public PortAccess, public PortConnect {
 public:
  static constexpr uint32_t kMainPorts = 0x111;
  static constexpr uint32_t kSubPorts = 0x104;

  PortBus() = default;
  ~PortBus();
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  bool Init(uint32_t ports, DeviceRegistry* registry);

  uint32_t In(uint32_t port) override;
  void Out(uint32_t port, uint32_t data) override;
  bool Connect(ChipDevice* device, const Connector* table) override;
  bool Disconnect(ChipDevice* device) override;

  bool AttachIn(uint32_t port, ChipDevice* device, PortInHandler handler);
  bool AttachOut(uint32_t port, ChipDevice* device, PortOutHandler handler);

  static uint32_t DefaultIn(ChipDevice*, uint32_t) { return 0xFFFFFFFF; }
  static void DefaultOut(ChipDevice*, uint32_t, uint32_t) {}

  // The processors walk the chains themselves.
  PortInNode* InHeads() { return in_.get(); }
  PortOutNode* OutHeads() { return out_.get(); }
  const uint8_t* SyncFlags() const { return sync_.get(); }
  uint32_t Ports() const { return ports_; }

 private:
  void FreeChains();

  std::unique_ptr<PortInNode[]> in_;
  std::unique_ptr<PortOutNode[]> out_;
  std::unique_ptr<uint8_t[]> sync_;
  DeviceRegistry* registry_ = nullptr;
  uint32_t ports_ = 0;
};

}  // namespace machine
