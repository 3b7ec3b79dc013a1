// Base of every emulated device of the home computer, its port-handler
// tables and the connector entries that attach it to a port bus.
#pragma once

#include <cstdint>

namespace machine {

// Four ASCII letters in a little-endian word ("CPU1" = 'C' | 'P' << 8 | ...);
// 0 names a device that is never registered.
using DeviceID = uint32_t;

constexpr DeviceID MakeDeviceID(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 |
         uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24;
}

class ChipDevice;

// Port handlers: only the low 8 bits of an IN result survive the bus's AND.
using PortInHandler = uint32_t (*)(ChipDevice* device, uint32_t port);
using PortOutHandler = void (*)(ChipDevice* device, uint32_t port, uint32_t data);

// Handler tables of a device, indexed by the connector's handler index.
struct DeviceDesc {
  const PortInHandler* in;    // null when the device has no IN handlers
  const PortOutHandler* out;  // null when the device has no OUT handlers
};

// Connector rule bits.
enum : uint8_t {
  kConnectIn = 1,
  kConnectOut = 2,
  kConnectSync = 4,  // the two processors must be in step on this port
};

// One entry of a device's constant connector table; a rule of 0 ends it.
struct Connector {
  uint16_t port;  // 0x00-0xFF real ports, above 0xFF pseudo-ports
  uint8_t rule;
  uint8_t handler;
};

class ChipDevice {
 public:
  explicit ChipDevice(DeviceID id) : id_(id) {}
  ChipDevice(const ChipDevice&) = delete;
  ChipDevice& operator=(const ChipDevice&) = delete;

  virtual DeviceID GetID() const { return id_; }
  virtual const DeviceDesc* GetDesc() const { return nullptr; }
  // Bytes of the device's state record; 0 = no record.
  virtual uint32_t GetStatusSize() const { return 0; }
  // `record` holds exactly GetStatusSize() bytes (the registry checks that).
  virtual bool LoadStatus(const uint8_t* record) { return false; }
  // `buffer` has room for GetStatusSize() bytes.
  virtual bool SaveStatus(uint8_t* buffer) { return false; }
  virtual ~ChipDevice() = default;

 private:
  DeviceID id_;
};

// The placeholder that owns every port nobody serves.
class NullDevice final : public ChipDevice {
 public:
  NullDevice() : ChipDevice(0) {}
};

NullDevice& TheNullDevice();

// Little-endian helpers for state records.
inline uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void WriteLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void WriteLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace machine
