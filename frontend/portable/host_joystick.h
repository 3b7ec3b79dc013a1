// The host's joystick as the emulated joystick port's pad: four directions
// from the axes and eight buttons.
#pragma once

#include <cstdint>

#include "machine/framework/host_seams.h"

namespace frontend {

// Joystick 0 of the multimedia joystick functions.
class JoystickReader {
 public:
  static constexpr uint32_t kOk = 0;
  static constexpr uint32_t kUnplugged = 167;

  virtual uint32_t DeviceCount() = 0;
  // Axes 0-0xFFFF, button mask; returns kOk, kUnplugged or another error.
  virtual uint32_t ReadPosition(uint32_t* x, uint32_t* y, uint32_t* buttons) = 0;

 protected:
  ~JoystickReader() = default;
};

// Directions in the pad's low byte, the low 8 buttons in its high byte.
uint16_t PadStateFrom(uint32_t x, uint32_t y, uint32_t buttons);

class HostJoystick final : public machine::HostPad {
 public:
  static constexpr uint32_t kLowThreshold = 0x4000;
  static constexpr uint32_t kHighThreshold = 0xC000;

  explicit HostJoystick(JoystickReader& reader) : reader_(reader) {}

  // Looks for joystick 0; true whether or not one is there.
  bool Detect() override;
  bool present() const { return present_; }
  uint16_t GetState() override;

 private:
  JoystickReader& reader_;
  bool present_ = false;
};

}  // namespace frontend
