// The host joystick as the emulated joystick port reads it.
#pragma once

#include <cstdint>

namespace machine {

class PadSource {
 public:
  // Directions in the low byte (up 1, down 2, left 4, right 8), pressed
  // buttons in the high byte; 0 when no pad is there.
  virtual uint16_t GetState() = 0;

 protected:
  ~PadSource() = default;
};

}  // namespace machine
