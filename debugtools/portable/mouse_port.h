// An emulated mouse on the pad port: the program steps through the movement's
// four nibbles by toggling a strobe bit and reads the two buttons active-low;
// in joystick mode the movement becomes the four direction bits. Movement and
// buttons come from the shell's mouse through the MouseSource seam.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/config_record.h"
#include "machine/framework/event_scheduler.h"

namespace debugtools {

// Identifies an interface a source object may hand out.
struct InterfaceId {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
  bool operator==(const InterfaceId&) const = default;
};

// The reference-counted objects the shell lends the machine.
class SourceObject {
 public:
  // On success *out holds the interface with one reference taken.
  virtual bool QueryInterface(const InterfaceId& id, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~SourceObject() = default;
};

class MouseSource : public SourceObject {
 public:
  static constexpr InterfaceId kId = {
      0x6B126C9B, 0x60BE, 0x49EE, {0x9F, 0x12, 0x03, 0x10, 0x01, 0x15, 0x6D, 0x78}};

  virtual void Capture(bool on) = 0;
  // Movement since the last call.
  virtual void GetMovement(int32_t* x, int32_t* y) = 0;
  // Bit 0 and bit 1: the two buttons, 1 = pressed.
  virtual uint32_t GetButtons() = 0;

 protected:
  ~MouseSource() = default;
};

class MousePort final : public machine::ChipDevice {
 public:
  static constexpr uint8_t kStrobe = 0x40;      // OUT data bit
  static constexpr int32_t kPhaseTimeout = 72;  // ticks after a latch
  // Joystick-mode bits, each cleared by a movement past the threshold.
  static constexpr uint8_t kYPlus = 0x01, kYMinus = 0x02, kXPlus = 0x04, kXMinus = 0x08;
  // Flags bit: the movement reads as a joystick.
  static constexpr uint32_t kFlagMouseJoystick = 1u << 27;

  // Handler indices of the device description.
  enum : uint8_t { kInData = 0, kInButtons = 1 };
  enum : uint8_t { kOutStrobe = 0, kOutRefresh = 1 };

  explicit MousePort(machine::DeviceID id) : ChipDevice(id) {}
  ~MousePort() override;

  bool Init(machine::EmulatedTime* time);
  // Releases the source held and takes the object's MouseSource, if any.
  bool SetSource(SourceObject* object);
  void ApplyConfig(const machine::ConfigRecord& config);

  const machine::DeviceDesc* GetDesc() const override;

  static uint32_t InData(machine::ChipDevice* device, uint32_t port);
  static uint32_t InButtons(machine::ChipDevice* device, uint32_t port);
  static void OutStrobe(machine::ChipDevice* device, uint32_t port, uint32_t data);
  static void Refresh(machine::ChipDevice* device, uint32_t port, uint32_t data);

  int Phase() const { return phase_; }

 private:
  machine::EmulatedTime* time_ = nullptr;
  int32_t x_ = 0, y_ = 0;  // latched movement
  uint8_t strobe_ = 0;
  bool joystick_ = false;
  int phase_ = 0;
  int32_t latch_time_ = 0;
  int32_t threshold_ = 0;
  int joystick_bits_ = -1;  // -1: to be made anew
  MouseSource* source_ = nullptr;
};

}  // namespace debugtools
