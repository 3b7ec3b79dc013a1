// One 8255 parallel interface in mode 0, as the disk sub-system board wires
// two of them back to back: port A of each side faces port B of the other,
// and the two port C's face each other with their nibbles swapped. A pin
// programmed as an input reads the partner's latch, an output pin its own.
#pragma once

#include <cstdint>

namespace machine {

class Pio8255 {
 public:
  enum Port : int { kPortA = 0, kPortB = 1, kPortC = 2 };

  // Control word: bit 7 set is a mode set, clear a bit set/reset of port C.
  static constexpr uint8_t kModeSet = 0x80;
  static constexpr uint8_t kModeAInput = 0x10;
  static constexpr uint8_t kModeCUpperInput = 0x08;
  static constexpr uint8_t kModeBInput = 0x02;
  static constexpr uint8_t kModeCLowerInput = 0x01;
  static constexpr uint8_t kBitSetValue = 0x01;  // bit set/reset: 1 sets the bit
  static constexpr int kBitSetShift = 1;         // bit set/reset: bits 1-3 name the bit

  void SetPartner(const Pio8255* partner) { partner_ = partner ? partner->latch_ : nullptr; }

  void SetControl(uint8_t value);
  // Latches to 0; the pin directions stay.
  void Reset();

  void Write(Port port, uint8_t value) { latch_[port] = value; }
  uint8_t Read(Port port) const {
    uint8_t mask = input_[port];
    return uint8_t((PartnerValue(port) & mask) | (latch_[port] & ~mask));
  }

  uint8_t Latch(Port port) const { return latch_[port]; }
  uint8_t InputMask(Port port) const { return input_[port]; }

 private:
  // What the partner drives onto this side's pins of a port; an interface
  // without a partner sees its inputs float high.
  uint8_t PartnerValue(Port port) const {
    if (!partner_) return 0xFF;
    switch (port) {
      case kPortA:
        return partner_[kPortB];
      case kPortB:
        return partner_[kPortA];
      default:
        return uint8_t(partner_[kPortC] << 4 | partner_[kPortC] >> 4);
    }
  }

  uint8_t latch_[3] = {};
  uint8_t input_[3] = {};  // set bit: the pin is an input
  const uint8_t* partner_ = nullptr;
};

}  // namespace machine
