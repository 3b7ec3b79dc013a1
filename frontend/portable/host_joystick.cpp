// Axis thresholds of the host joystick.
#include "frontend/portable/host_joystick.h"

namespace frontend {
namespace {

constexpr uint16_t kPadUp = 1, kPadDown = 2, kPadLeft = 4, kPadRight = 8;

}  // namespace

uint16_t PadStateFrom(uint32_t x, uint32_t y, uint32_t buttons) {
  uint16_t directions = 0;
  if (y < HostJoystick::kLowThreshold) directions |= kPadUp;
  if (y > HostJoystick::kHighThreshold) directions |= kPadDown;
  if (x < HostJoystick::kLowThreshold) directions |= kPadLeft;
  if (x > HostJoystick::kHighThreshold) directions |= kPadRight;
  return uint16_t(directions | (buttons & 0xFF) << 8);
}

bool HostJoystick::Detect() {
  uint32_t x, y, buttons;
  present_ = reader_.DeviceCount() != 0 && reader_.ReadPosition(&x, &y, &buttons) != JoystickReader::kUnplugged;
  // A missing joystick is no reason to stop the title start.
  return true;
}

uint16_t HostJoystick::GetState() {
  uint32_t x, y, buttons;
  if (!present_ || reader_.ReadPosition(&x, &y, &buttons) != JoystickReader::kOk) return 0;
  return PadStateFrom(x, y, buttons);
}

}  // namespace frontend
