#include "machine/pc88/beeper.h"

namespace machine {

namespace {

constexpr uint8_t kVersion = 1;
constexpr uint32_t kToneHz = 2400;
constexpr uint32_t kToneBit = 0x10000;  // phase bit 16, also the full level
constexpr int kSubSteps = 8;
constexpr int kSubStepLength = 500;     // change positions per sub-step
constexpr int kLevelShift = 6;          // 8 sub-steps of 0x10000 give 8192

enum Handler : uint8_t { kOut40 };

void Out40(ChipDevice* d, uint32_t, uint32_t v) { static_cast<Beeper*>(d)->Out40(v); }

constexpr PortOutHandler kOut[] = {&Out40};
constexpr DeviceDesc kDesc = {nullptr, kOut};

}  // namespace

const Connector Beeper::kConnector[] = {
    {0x40, kConnectOut, kOut40},
    {0, 0, 0},
};

Beeper::~Beeper() { Connect(nullptr); }

const DeviceDesc* Beeper::GetDesc() const { return &kDesc; }

bool Beeper::Init() {
  ScopedLock lock(&lock_);
  value_ = 0;
  mask_ = kDefaultMask;
  return true;
}

void Beeper::SetMask(uint32_t mask) {
  ScopedLock lock(&lock_);
  mask_ = mask & kDefaultMask;
  value_ &= mask_;
}

// port 0x40
void Beeper::Out40(uint32_t value) {
  value &= mask_;
  uint32_t changed = value_ ^ value;
  int position = -1;
  if ((changed & kDefaultMask) && control_) {
    // What sounded up to now is rendered before the change; the update
    // takes the mixer's locks, so ours is not held across it.
    control_->Update(this);
    position = control_->GetUpdatePosition();
  }
  ScopedLock lock(&lock_);
  if (position >= 0) {
    if (changed & kToneGate) tone_change_ = position;
    if (changed & kLevel) level_change_ = position;
  }
  value_ = value;
}

bool Beeper::Connect(SoundControl* control) {
  if (control_) control_->Disconnect(this);
  control_ = nullptr;
  if (!control) return true;
  if (!control->Connect(this)) return false;
  control_ = control;
  return true;
}

bool Beeper::SetRate(uint32_t rate) {
  ScopedLock lock(&lock_);
  phase_ = 0;
  tone_change_ = level_change_ = 0;
  // Multiply first: 2400 / rate alone is 0 in integers.
  step_ = rate ? uint32_t(uint64_t(kToneHz) * 16384 / rate) : 0;
  return true;
}

void Beeper::Mix(int32_t* frames, int count) {
  if (count <= 0) return;
  ScopedLock lock(&lock_);
  // A recorded change means the bit held the opposite value before it; a
  // position of 0 means the new value held for the whole block.
  int tone_at = tone_change_ / kSubStepLength;
  int level_at = level_change_ / kSubStepLength;
  uint32_t before = value_ ^ (tone_change_ ? kToneGate : 0) ^ (level_change_ ? kLevel : 0);
  tone_change_ = level_change_ = 0;
  uint32_t level = value_ & kLevel ? kToneBit : 0;
  uint32_t gate = value_ & kToneGate ? kToneBit : 0;

  // The first frame holds the changes.
  uint32_t sum = 0;
  for (int i = 0; i < kSubSteps; ++i) {
    // Each bit takes its new value at the sub-step that holds its change.
    uint32_t bits = ((i < tone_at ? before : value_) & kToneGate) |
                    ((i < level_at ? before : value_) & kLevel);
    uint32_t e = bits & kLevel ? kToneBit : 0;
    uint32_t f = bits & kToneGate ? kToneBit : 0;
    sum += e | (phase_ & f);
    phase_ += step_;
  }
  int32_t out = int32_t(sum >> kLevelShift);
  frames[0] += out;
  frames[1] += out;

  if (!(level | gate)) return;
  for (int n = 1; n < count; ++n) {
    sum = 0;
    for (int i = 0; i < kSubSteps; ++i) {
      sum += level | (phase_ & gate);
      phase_ += step_;
    }
    out = int32_t(sum >> kLevelShift);
    frames[2 * n] += out;
    frames[2 * n + 1] += out;
  }
}

// Record: 0 version; 1 port value; 2-7 zero.
bool Beeper::SaveStatus(uint8_t* b) {
  b[0] = kVersion;
  b[1] = uint8_t(value_);
  for (int i = 2; i < 8; ++i) b[i] = 0;
  return true;
}

bool Beeper::LoadStatus(const uint8_t* b) {
  if (b[0] != kVersion) return false;
  ScopedLock lock(&lock_);
  value_ = b[1] & mask_;
  return true;
}

}  // namespace machine
