#include "machine/disk/pio8255.h"

namespace machine {

void Pio8255::SetControl(uint8_t value) {
  if (value & kModeSet) {
    // Only mode 0 is wired on the board; the group modes are not modelled.
    input_[kPortA] = (value & kModeAInput) ? 0xFF : 0x00;
    input_[kPortB] = (value & kModeBInput) ? 0xFF : 0x00;
    input_[kPortC] = uint8_t(((value & kModeCUpperInput) ? 0xF0 : 0x00) |
                             ((value & kModeCLowerInput) ? 0x0F : 0x00));
    Reset();
    return;
  }
  uint8_t bit = uint8_t(1u << ((value >> kBitSetShift) & 7));
  if (value & kBitSetValue)
    latch_[kPortC] |= bit;
  else
    latch_[kPortC] &= uint8_t(~bit);
}

void Pio8255::Reset() { latch_[kPortA] = latch_[kPortB] = latch_[kPortC] = 0; }

}  // namespace machine
