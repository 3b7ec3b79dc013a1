// The system ports ("BASE"): the switch settings on IN 0x30, 0x31, 0x40 and
// 0x6E, the 600 Hz timer interrupt (level 2), and at each vertical retrace
// the retrace interrupt (level 1) and the machine's frame hook.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/config_record.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/port_bus.h"

namespace machine {

// What the system ports call at the start of every vertical retrace.
class RetraceHook {
 public:
  virtual void OnVSync() = 0;

 protected:
  ~RetraceHook() = default;
};

class SystemPorts final : public ChipDevice {
 public:
  static constexpr DeviceID kID = MakeDeviceID("BASE");
  static constexpr int32_t kTimerTicks = 167;  // 1.67 ms: 600 a second

  // Status byte (IN 0x40) bits this device drives.
  static constexpr uint8_t kStatus15kHz = 0x02;
  static constexpr uint8_t kStatusNoDiskBoot = 0x08;
  static constexpr uint8_t kStatusVrtc = 0x20;

  static const Connector kConnectors[];

  SystemPorts() : ChipDevice(kID) {}
  ~SystemPorts() override;

  // Starts the 600 Hz timer on `scheduler`; `hook` may be null.
  bool Init(PortAccess* bus, EventScheduler* scheduler, RetraceHook* hook);
  void ApplyConfig(const ConfigRecord& config);
  // Recomputes the switch bytes (OUT 0x108, and called by the machine's
  // reset before the others see IN 0x31).
  void Reset();
  void SetDiskBoot(bool disk) { disk_boot_ = disk; }
  int32_t BasicMode() const { return basic_; }

  // ChipDevice (no state record)
  const DeviceDesc* GetDesc() const override;

  // The timer's scheduler callback.
  static void OnTimer(void* instance, int32_t argument);

 private:
  static void OnReset(ChipDevice* d, uint32_t port, uint32_t data);
  static void OnVrtc(ChipDevice* d, uint32_t port, uint32_t data);
  static uint32_t In30(ChipDevice* d, uint32_t port);
  static uint32_t In31(ChipDevice* d, uint32_t port);
  static uint32_t In40(ChipDevice* d, uint32_t port);
  static uint32_t In6E(ChipDevice* d, uint32_t port);

  PortAccess* bus_ = nullptr;
  EventScheduler* scheduler_ = nullptr;
  RetraceHook* hook_ = nullptr;
  int32_t switches_ = 0;  // DipSwitch
  uint32_t flags_ = 0;
  int32_t clock_ = 0;
  int32_t basic_ = 0;
  bool disk_boot_ = true;
  bool khz15_ = false;
  uint8_t status_ = 0;  // port 0x40
  uint8_t port30_ = 0;
  uint8_t port31_ = 0;
  uint8_t port6e_ = 0;
};

}  // namespace machine
