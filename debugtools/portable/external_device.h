// An emulated device whose behaviour lives in a dynamic library exporting
// "Connect" and "Disconnect": its I/O ports, memory mappings, timed events,
// DMA, sound and state record, reached through a table of callbacks.
#pragma once

#include <cstdint>
#include <string>

#include "debugtools/portable/dynamic_library.h"
#include "debugtools/portable/external_abi.h"
#include "machine/framework/chip_device.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/page_map.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/dma_controller.h"
#include "machine/sound/sound_source.h"

namespace debugtools {

class ExternalDevice final : public machine::ChipDevice, public machine::SoundSource {
 public:
  explicit ExternalDevice(DynamicLibraries* libraries = &HostLibraries());
  ~ExternalDevice() override;

  // Loads the library and lets it connect; any of the machine parts may be
  // null (the callbacks that need it then fail). False, with Error() saying
  // why, when the library is missing, lacks an entry, refuses or fills its
  // record badly; nothing is attached then.
  bool Connect(const std::string& path, machine::EventScheduler* scheduler, machine::PortBus* bus,
               machine::DmaTransfer* dma, machine::SoundControl* sound,
               machine::MemoryManager* memory);
  // Detaches everything, lets the library go and unloads it.
  bool Disconnect();

  bool Connected() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  const ExternalDeviceInfo& Info() const { return info_; }
  static const ExternalCallbacks& Callbacks();

  // ChipDevice: the ID and state record are the library's.
  machine::DeviceID GetID() const override { return info_.id; }
  uint32_t GetStatusSize() const override;
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  // SoundSource
  bool Connect(machine::SoundControl* control) override { return true; }
  bool SetRate(uint32_t rate) override;
  void Mix(int32_t* frames, int count) override;

 private:
  bool Fail(std::string message);
  bool CheckPorts(const int32_t* ports, const char* what);
  void AttachPorts();
  void ReleaseMachine();
  void UnloadLibrary();

  // Callbacks of the table.
  static int DmaRead(void* device, int channel, uint8_t* buffer, int count);
  static int DmaWrite(void* device, int channel, const uint8_t* buffer, int count);
  static int MapMemory(void* device, uint32_t start, uint32_t size, void* read, void* write,
                       int kind);
  static int UnmapMemory(void* device, uint32_t start, uint32_t size);
  static void* AddEvent(void* device, int32_t ticks, int32_t argument);
  static int DeleteEvent(void* device, void* event);
  static int32_t GetTime(void* device);
  static int SoundUpdate(void* device);

  // What the bus and the scheduler call.
  static void OnOut(machine::ChipDevice* device, uint32_t port, uint32_t data);
  static uint32_t OnIn(machine::ChipDevice* device, uint32_t port);
  static void OnEvent(void* instance, int32_t argument);

  DynamicLibraries* libraries_;
  machine::PortBus* bus_ = nullptr;
  machine::DmaTransfer* dma_ = nullptr;
  machine::EventScheduler* scheduler_ = nullptr;
  machine::SoundControl* sound_ = nullptr;
  machine::MemoryManager* memory_ = nullptr;
  int slot_ = -1;
  bool attached_ = false;  // ports are on the bus
  void* handle_ = nullptr;
  void* library_ = nullptr;
  ExternalConnect connect_ = nullptr;
  ExternalDisconnect disconnect_ = nullptr;
  ExternalDeviceInfo info_ = {};
  std::string error_;
};

}  // namespace debugtools
