// The mouse's strobe sequence and its two read ports.
#include "debugtools/portable/mouse_port.h"

namespace debugtools {

// Passing null to SetSource releases the source still held.
MousePort::~MousePort() { SetSource(nullptr); }

bool MousePort::Init(machine::EmulatedTime* time) {
  time_ = time;
  return true;
}

bool MousePort::SetSource(SourceObject* object) {
  if (source_) source_->Release();
  source_ = nullptr;
  void* found = nullptr;
  // The reference QueryInterface takes is the one Release gives back in the next SetSource.
  if (object && object->QueryInterface(MouseSource::kId, &found) && found)
    source_ = static_cast<MouseSource*>(found);
  return source_ != nullptr;
}

void MousePort::ApplyConfig(const machine::ConfigRecord& config) {
  threshold_ = config.MouseSensibility;
  joystick_ = (config.Flags & kFlagMouseJoystick) != 0;
}

const machine::DeviceDesc* MousePort::GetDesc() const {
  static constexpr machine::PortInHandler kIn[] = {&InData, &InButtons};
  static constexpr machine::PortOutHandler kOut[] = {&OutStrobe, &Refresh};
  static constexpr machine::DeviceDesc kDesc = {kIn, kOut};
  return &kDesc;
}

void MousePort::OutStrobe(machine::ChipDevice* device, uint32_t, uint32_t data) {
  auto* m = static_cast<MousePort*>(device);
  uint8_t s = uint8_t(data & kStrobe);
  // Only a change of the strobe bit counts; writing the same level again does nothing.
  if (s == m->strobe_) return;
  m->strobe_ = s;
  int32_t now = m->time_ ? m->time_->GetTime() : 0;
  // The tick counter wraps: the time since the latch is taken modulo 2^32.
  int32_t since_latch = int32_t(uint32_t(now) - uint32_t(m->latch_time_));
  // Within 72 ticks of the latch, each edge, rising or falling, steps the phase 1, 2, 3, 0. Once
  // at phase 0 or past the time-out, only a rising edge acts and latches anew. The time-out counts
  // from the latch, not from the last edge.
  if (m->phase_ != 0 && since_latch <= kPhaseTimeout) {
    m->phase_ = (m->phase_ + 1) & 3;
  } else if (s) {
    // A rising edge after the time-out latches a new movement.
    m->latch_time_ = now;
    m->x_ = m->y_ = 0;
    // The movement is zeroed first, so without a source the latch holds no movement.
    if (m->source_) m->source_->GetMovement(&m->x_, &m->y_);
    m->phase_ = 1;
  }
}

uint32_t MousePort::InData(machine::ChipDevice* device, uint32_t) {
  auto* m = static_cast<MousePort*>(device);
  if (m->joystick_) {
    // The bits are made once and kept until a write to the refresh port clears them. Reads in
    // between return the same value and take no further movement from the source.
    if (m->joystick_bits_ < 0) {
      int bits = 0xFF;
      if (m->source_) {
        int32_t x = 0, y = 0;
        m->source_->GetMovement(&x, &y);
        int32_t t = m->threshold_;
        if (x >= t) bits &= ~kXPlus;
        if (x <= -t) bits &= ~kXMinus;
        if (y >= t) bits &= ~kYPlus;
        if (y <= -t) bits &= ~kYMinus;
      }
      m->joystick_bits_ = bits;
    }
    return uint32_t(m->joystick_bits_);
  }
  // One read per phase: x high, x low, y high, y low.
  switch (m->phase_) {
    case 1:
      // The top nibble is always set. For x_ = -3, phase 1 reads 0xFF and phase 2 reads 0xFD;
      // phase 0 falls to the default and reads y's low nibble.
      return 0xF0 | ((uint32_t(m->x_) >> 4) & 0x0F);
    case 2:
      return 0xF0 | (uint32_t(m->x_) & 0x0F);
    case 3:
      return 0xF0 | ((uint32_t(m->y_) >> 4) & 0x0F);
    default:
      return 0xF0 | (uint32_t(m->y_) & 0x0F);
  }
}

uint32_t MousePort::InButtons(machine::ChipDevice* device, uint32_t) {
  auto* m = static_cast<MousePort*>(device);
  if (!m->source_) return 0xFF;
  // Pressed buttons (1) become 0 in bits 0 and 1, and bits 2-7 stay set: button 0 alone reads
  // 0xFE.
  return 0xFC | (~m->source_->GetButtons() & 0x03);
}

void MousePort::Refresh(machine::ChipDevice* device, uint32_t, uint32_t) {
  static_cast<MousePort*>(device)->joystick_bits_ = -1;
}

}  // namespace debugtools
