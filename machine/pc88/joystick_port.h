// The joystick port: the host's pad as the sound board's SSG I/O ports read
// it, on pseudo-ports 0x10C (directions) and 0x10D (buttons). The pad is
// polled once per frame, at the first read after a vertical retrace.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/pad_source.h"

namespace machine {

class JoystickPort final : public ChipDevice {
 public:
  static const Connector kConnector[];

  // Modes: which pad button answers on port B bit 0 and bit 1, or no pad.
  enum Mode { kModeNormal = 0, kModeSwapped = 1, kModeNoPad = 2 };

  JoystickPort() : ChipDevice(0) { SetMode(kModeNormal); }

  const DeviceDesc* GetDesc() const override;

  void SetPad(PadSource* pad) { pad_ = pad; }
  void SetMode(int mode);

  uint32_t InPortA();            // pseudo-port 0x10C
  uint32_t InPortB();            // pseudo-port 0x10D
  void OnRetrace(uint32_t value); // pseudo-port 0x10B

 private:
  void Poll();

  PadSource* pad_ = nullptr;
  bool polled_ = false;
  uint8_t port_a_ = 0xFF;
  uint8_t port_b_ = 0xFF;
  uint8_t button1_mask_ = 0;  // pad buttons that clear port B bit 0
  uint8_t button2_mask_ = 0;  // ... and bit 1
  uint8_t direction_mask_ = 0;
};

}  // namespace machine
