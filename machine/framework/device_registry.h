// The devices of one machine by DeviceID, and the device state block that
// forms the body of a snapshot:
//   { u32 id, u32 size, data, zero padding to a multiple of 4 } ... { 0, 0 }
// written newest-registered device first, read by ID.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/framework/chip_device.h"

namespace machine {

class DeviceRegistry {
 public:
  DeviceRegistry() = default;
  ~DeviceRegistry() { Clear(); }
  DeviceRegistry(const DeviceRegistry&) = delete;
  DeviceRegistry& operator=(const DeviceRegistry&) = delete;

  // ID 0 is refused; a listed ID only gains a reference.
  bool Add(ChipDevice* device);
  bool Remove(DeviceID id);
  ChipDevice* Find(DeviceID id) const;
  void Clear();

  uint32_t GetStatusSize() const;
  // Writes the whole block into `buffer` (padding zeroed); false when
  // `size` is smaller than GetStatusSize().
  bool SaveStatus(uint8_t* buffer, size_t size) const;
  // Every record is walked within `size` bytes. A block that is cut short,
  // runs past its length or has a listed ID with the wrong size is refused
  // before any device is touched; a device that refuses its record makes
  // the load fail and every device gets back the state it had before.
  bool LoadStatus(const uint8_t* block, size_t size);
  bool CheckStatus(const uint8_t* block, size_t size) const;

 private:
  struct Node {
    ChipDevice* device;
    Node* next;
    int refs;
  };
  Node* head_ = nullptr;
};

}  // namespace machine
