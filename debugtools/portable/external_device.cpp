// Binding of an external device library to the machine.
#include "debugtools/portable/external_device.h"

#include <cstddef>
#include <cstring>

namespace debugtools {

namespace {
// The bytes of the record up to and including the device ID.
constexpr uint32_t kMinInfoSize = offsetof(ExternalDeviceInfo, id) + sizeof(uint32_t);
}  // namespace

const ExternalCallbacks& ExternalDevice::Callbacks() {
  static const ExternalCallbacks kTable = {
      sizeof(ExternalCallbacks), &DmaRead, &DmaWrite, &MapMemory, &UnmapMemory,
      &AddEvent, &DeleteEvent, &GetTime, &SoundUpdate};
  return kTable;
}

ExternalDevice::ExternalDevice(DynamicLibraries* libraries) : ChipDevice(0), libraries_(libraries) {}

ExternalDevice::~ExternalDevice() { Disconnect(); }

bool ExternalDevice::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

bool ExternalDevice::Connect(const std::string& path, machine::EventScheduler* scheduler,
                             machine::PortBus* bus, machine::DmaTransfer* dma,
                             machine::SoundControl* sound, machine::MemoryManager* memory) {
  Disconnect();
  error_.clear();

  std::string why;
  library_ = libraries_->Load(path, &why);
  if (!library_) return Fail("cannot load \"" + path + "\": " + why);
  connect_ = reinterpret_cast<ExternalConnect>(libraries_->Find(library_, "Connect"));
  disconnect_ = reinterpret_cast<ExternalDisconnect>(libraries_->Find(library_, "Disconnect"));
  if (!connect_ || !disconnect_)
    return Fail("\"" + path + "\" has no entry \"" + (connect_ ? "Disconnect" : "Connect") + "\"");

  scheduler_ = scheduler;
  bus_ = bus;
  dma_ = dma;
  sound_ = sound;
  memory_ = memory;
  info_ = {};
  info_.size = sizeof(ExternalDeviceInfo);
  info_.version = EXTERNAL_DEVICE_VERSION;
  handle_ = connect_(this, &Callbacks(), &info_);
  if (!handle_) {
    // It may have mapped memory or started events before refusing.
    ReleaseMachine();
    return Fail("\"Connect\" of \"" + path + "\" refused the device");
  }

  // A record the library says is larger than the host's, or too small to
  // hold an ID, is not trusted; neither are port lists the bus cannot hold.
  bool good = info_.size >= kMinInfoSize && info_.size <= sizeof(ExternalDeviceInfo);
  if (!good) {
    error_ = "\"" + path + "\" gave a device information record of " + std::to_string(info_.size) +
             " bytes (" + std::to_string(kMinInfoSize) + " to " +
             std::to_string(sizeof(ExternalDeviceInfo)) + " expected)";
  } else {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&info_);
    std::memset(bytes + info_.size, 0, sizeof(ExternalDeviceInfo) - info_.size);
    good = (!info_.out || CheckPorts(info_.out_ports, "OUT")) &&
           (!info_.in || CheckPorts(info_.in_ports, "IN"));
    if (good && (info_.flags & EXTERNAL_DEVICE_SOUND) && !info_.mix) {
      error_ = "\"" + path + "\" produces sound but gave no mix function";
      good = false;
    }
    if (!good) error_ = "\"" + path + "\": " + error_;
  }
  if (!good) {
    // Undo what the library may have set up through the callbacks.
    std::string message = std::move(error_);
    Disconnect();
    return Fail(std::move(message));
  }

  AttachPorts();
  if ((info_.flags & EXTERNAL_DEVICE_SOUND) && sound_) sound_->Connect(this);
  return true;
}

bool ExternalDevice::CheckPorts(const int32_t* ports, const char* what) {
  if (!ports || !bus_) return true;  // without a bus nothing is attached
  uint32_t limit = bus_->Ports();
  for (uint32_t n = 0; n <= limit; ++n) {
    if (ports[n] == -1) return true;
    if (ports[n] < 0 || uint32_t(ports[n]) >= limit) {
      error_ = std::string(what) + " port " + std::to_string(ports[n]) + " is not on the bus";
      return false;
    }
  }
  error_ = std::string(what) + " port list has no end mark within the bus's " +
           std::to_string(limit) + " ports";
  return false;
}

void ExternalDevice::AttachPorts() {
  if (!bus_) return;
  attached_ = true;
  if (info_.out && info_.out_ports)
    for (const int32_t* p = info_.out_ports; *p != -1; ++p) bus_->AttachOut(uint32_t(*p), this, &OnOut);
  if (info_.in && info_.in_ports)
    for (const int32_t* p = info_.in_ports; *p != -1; ++p) bus_->AttachIn(uint32_t(*p), this, &OnIn);
}

// Events and memory maps the library set up through the callbacks, taken
// with or without a handle: both point into the library's code. The machine
// parts are then forgotten, so nothing reaches them after they are gone.
void ExternalDevice::ReleaseMachine() {
  if (scheduler_) scheduler_->DelEventsOf(this);
  if (memory_ && slot_ >= 0) memory_->Disconnect(slot_);
  slot_ = -1;
  scheduler_ = nullptr;
  bus_ = nullptr;
  dma_ = nullptr;
  sound_ = nullptr;
  memory_ = nullptr;
}

bool ExternalDevice::Disconnect() {
  if (handle_) {
    if ((info_.flags & EXTERNAL_DEVICE_SOUND) && sound_) sound_->Disconnect(this);
    if (bus_ && attached_) {
      // The device is never registered, so the registry entry of its ID, if
      // any, is another device's: without an ID the bus leaves it alone.
      info_.id = 0;
      bus_->Disconnect(this);
    }
    attached_ = false;
    disconnect_(handle_);
    handle_ = nullptr;
  }
  // After the library's own Disconnect, which may still use the callbacks.
  ReleaseMachine();
  UnloadLibrary();
  info_ = {};
  return true;
}

void ExternalDevice::UnloadLibrary() {
  if (library_) libraries_->Free(library_);
  library_ = nullptr;
  connect_ = nullptr;
  disconnect_ = nullptr;
}

uint32_t ExternalDevice::GetStatusSize() const {
  return handle_ && info_.state ? info_.state(handle_, nullptr, 0) : 0;
}

bool ExternalDevice::LoadStatus(const uint8_t* record) {
  // The library only reads the record when loading.
  return handle_ && info_.state && info_.state(handle_, const_cast<uint8_t*>(record), 0) != 0;
}

bool ExternalDevice::SaveStatus(uint8_t* buffer) {
  return handle_ && info_.state && info_.state(handle_, buffer, 1) != 0;
}

bool ExternalDevice::SetRate(uint32_t rate) {
  if (handle_ && info_.set_rate) info_.set_rate(handle_, rate);
  return true;
}

void ExternalDevice::Mix(int32_t* frames, int count) {
  if (handle_ && info_.mix) info_.mix(handle_, frames, count);
}

void ExternalDevice::OnOut(machine::ChipDevice* device, uint32_t port, uint32_t data) {
  auto* self = static_cast<ExternalDevice*>(device);
  self->info_.out(self->handle_, port, data);
}

uint32_t ExternalDevice::OnIn(machine::ChipDevice* device, uint32_t port) {
  auto* self = static_cast<ExternalDevice*>(device);
  return self->info_.in(self->handle_, port);
}

void ExternalDevice::OnEvent(void* instance, int32_t argument) {
  auto* self = static_cast<ExternalDevice*>(instance);
  if (self->handle_ && self->info_.event) self->info_.event(self->handle_, argument);
}

int ExternalDevice::DmaRead(void* device, int channel, uint8_t* buffer, int count) {
  auto* self = static_cast<ExternalDevice*>(device);
  return self->dma_ && buffer && count > 0 ? self->dma_->RequestRead(channel, buffer, count) : 0;
}

int ExternalDevice::DmaWrite(void* device, int channel, const uint8_t* buffer, int count) {
  auto* self = static_cast<ExternalDevice*>(device);
  return self->dma_ && buffer && count > 0 ? self->dma_->RequestWrite(channel, buffer, count) : 0;
}

int ExternalDevice::MapMemory(void* device, uint32_t start, uint32_t size, void* read, void* write,
                              int kind) {
  auto* self = static_cast<ExternalDevice*>(device);
  if (!self->memory_) return 0;
  if (self->slot_ < 0) self->slot_ = self->memory_->Connect(self, true);
  if (self->slot_ < 0) return 0;
  machine::MemoryManager& mm = *self->memory_;
  if (kind == EXTERNAL_MAP_HANDLERS) {
    if (read)
      mm.AllocReadFunc(self->slot_, start, size, reinterpret_cast<machine::PageReadHandler>(read));
    if (write)
      mm.AllocWriteFunc(self->slot_, start, size, reinterpret_cast<machine::PageWriteHandler>(write));
  } else {
    if (read) mm.AllocRead(self->slot_, start, size, static_cast<uint8_t*>(read));
    if (write) mm.AllocWrite(self->slot_, start, size, static_cast<uint8_t*>(write));
  }
  return 1;
}

int ExternalDevice::UnmapMemory(void* device, uint32_t start, uint32_t size) {
  auto* self = static_cast<ExternalDevice*>(device);
  if (!self->memory_ || self->slot_ < 0) return 0;
  self->memory_->ReleaseRead(self->slot_, start, size);
  self->memory_->ReleaseWrite(self->slot_, start, size);
  return 1;
}

void* ExternalDevice::AddEvent(void* device, int32_t ticks, int32_t argument) {
  auto* self = static_cast<ExternalDevice*>(device);
  if (!self->scheduler_) return nullptr;
  return self->scheduler_->AddEvent(ticks, self, &OnEvent, argument, false);
}

int ExternalDevice::DeleteEvent(void* device, void* event) {
  auto* self = static_cast<ExternalDevice*>(device);
  if (!self->scheduler_) return 0;
  if (!event) return self->scheduler_->DelEventsOf(self) ? 1 : 0;
  // Only a record of this scheduler that is still this device's: a record of
  // an event that fired may have gone to another device since.
  for (int i = 0; i < machine::EventScheduler::kEvents; ++i) {
    const machine::ScheduledEvent& r = self->scheduler_->Record(i);
    if (&r == event && r.instance == self)
      return self->scheduler_->DelEvent(const_cast<machine::ScheduledEvent*>(&r)) ? 1 : 0;
  }
  return 0;
}

int32_t ExternalDevice::GetTime(void* device) {
  auto* self = static_cast<ExternalDevice*>(device);
  return self->scheduler_ ? self->scheduler_->GetTime() : 0;
}

int ExternalDevice::SoundUpdate(void* device) {
  auto* self = static_cast<ExternalDevice*>(device);
  return self->sound_ && self->handle_ ? self->sound_->Update(self) : 0;
}

}  // namespace debugtools
