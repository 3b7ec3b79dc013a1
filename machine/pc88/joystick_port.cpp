/*
 * Turns the host pad's state into the active-low bytes the two input ports read. Poll samples the
 * pad once and caches port A (directions) and port B (buttons); InPortA and InPortB sample only
 * when no sample is cached, and a nonzero write to the retrace port drops the cache, so every read
 * until the next retrace sees the same sample. SetMode chooses which pad buttons clear each port B
 * bit, or makes both ports read all ones. Without a pad both ports read 0xFF.
 */
#include "machine/pc88/joystick_port.h"

#include "machine/pc88/signal_ports.h"

namespace machine {

namespace {

constexpr uint8_t kPortBButton1 = 0x01;
constexpr uint8_t kPortBButton2 = 0x02;
// Port B bits 2-7 always read as 1.
constexpr uint8_t kPortBUnused = 0xFC;
// Pad buttons in the high byte of the pad state: each port B bit answers to
// two of them.
constexpr uint8_t kPadButtons1And3 = 0x05;
constexpr uint8_t kPadButtons2And4 = 0x0A;
constexpr uint8_t kDirectionsUnused = 0xF0;  // port A bits 4-7

enum OutHandler : uint8_t { kOutRetrace };
enum InHandler : uint8_t { kInPortA, kInPortB };

JoystickPort* Self(ChipDevice* d) { return static_cast<JoystickPort*>(d); }

uint32_t InPortA(ChipDevice* d, uint32_t) { return Self(d)->InPortA(); }
uint32_t InPortB(ChipDevice* d, uint32_t) { return Self(d)->InPortB(); }
void OutRetrace(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->OnRetrace(v); }

constexpr PortInHandler kIn[] = {&InPortA, &InPortB};
constexpr PortOutHandler kOut[] = {&OutRetrace};
constexpr DeviceDesc kDesc = {kIn, kOut};

}  // namespace

const Connector JoystickPort::kConnector[] = {
    {kPortPadA, kConnectIn, kInPortA},
    {kPortPadB, kConnectIn, kInPortB},
    {kPortVrtc, kConnectOut, kOutRetrace},
    {0, 0, 0},
};

const DeviceDesc* JoystickPort::GetDesc() const { return &kDesc; }

void JoystickPort::SetMode(int mode) {
  switch (mode) {
    case kModeSwapped:
      button1_mask_ = kPadButtons2And4;
      button2_mask_ = kPadButtons1And3;
      direction_mask_ = kDirectionsUnused;
      break;
    // Masks of 0 leave both port B bits set, so with 0xFC port B reads 0xFF; port A reads 0xFF
    // from the full direction mask.
    case kModeNoPad:
      button1_mask_ = button2_mask_ = 0;
      direction_mask_ = 0xFF;
      break;
    default:
      button1_mask_ = kPadButtons1And3;
      button2_mask_ = kPadButtons2And4;
      direction_mask_ = kDirectionsUnused;
      break;
  }
}

void JoystickPort::Poll() {
  polled_ = true;
  if (!pad_) {
    port_a_ = port_b_ = 0xFF;
    return;
  }
  uint16_t s = pad_->GetState();
  uint8_t buttons = uint8_t(s >> 8);
  // A set bit in the low byte of the pad state reads as 0; bits 4-7 are forced to 1 unless no-pad
  // mode forces all eight.
  port_a_ = uint8_t(direction_mask_ | ~(s & 0xFF));
  port_b_ = kPortBUnused;
  // For example, normal mode with button 3 held (0x04): 0x04 & 0x05 keeps bit 0 clear, 0x04 & 0x0A
  // sets bit 1, so port B reads 0xFE.
  if (!(buttons & button1_mask_)) port_b_ |= kPortBButton1;
  if (!(buttons & button2_mask_)) port_b_ |= kPortBButton2;
}

// pseudo-port 0x10C
uint32_t JoystickPort::InPortA() {
  if (!polled_) Poll();
  return port_a_;
}

// pseudo-port 0x10D
uint32_t JoystickPort::InPortB() {
  if (!polled_) Poll();
  return port_b_;
}

// pseudo-port 0x10B: a retrace begins, the next read polls again.
void JoystickPort::OnRetrace(uint32_t value) {
  if (value) polled_ = false;
}

}  // namespace machine
