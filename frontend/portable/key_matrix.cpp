// The keyboard device's matrix evaluation and key bookkeeping.
#include "frontend/portable/key_matrix.h"

#include "frontend/portable/status_bar.h"
#include "frontend/portable/virtual_keys.h"

namespace frontend {
namespace {

// Key messages put the extended-key flag at 256 in the down table, so a plain key and its extended
// twin are tracked apart. The mode bit is taken from the BASIC byte that ApplyConfig stores.
constexpr uint32_t kExtendedKeyBit = 1u << 24;  // lParam of a key message
constexpr uint32_t kTwoCursorBit = 0x02;        // BASIC mode byte
// Bits of each byte in the fetched keyboard state, as KeyHost describes them.
constexpr uint8_t kHeld = 0x80;
constexpr uint8_t kToggled = 0x01;
// Table A: the half-width key reads as pressed for two frames after it.
constexpr uint8_t kHalfWidthFrames = 3;
// Keyboard subtypes of PC-98-type keyboards (high byte).
constexpr uint32_t kPc98SubtypeBits = 0x0D;

// Numeric-pad keys and what they send with NumLock off: releasing either
// releases both, so a key let go after NumLock changed does not stick.
constexpr uint8_t kNumpadPairs[][2] = {
    {vk::kClear, vk::kNumpad5}, {vk::kPrior, vk::kNumpad9}, {vk::kNext, vk::kNumpad3},
    {vk::kEnd, vk::kNumpad1},   {vk::kHome, vk::kNumpad7},  {vk::kLeft, vk::kNumpad4},
    {vk::kUp, vk::kNumpad8},    {vk::kRight, vk::kNumpad6}, {vk::kDown, vk::kNumpad2},
    {vk::kInsert, vk::kNumpad0},
};

// Port trampolines: the bus hands over the device as a ChipDevice, and each one casts it back to
// KeyMatrix before forwarding.
uint32_t InRow(machine::ChipDevice* d, uint32_t port) { return static_cast<KeyMatrix*>(d)->ReadRow(port); }
void OutReset(machine::ChipDevice* d, uint32_t, uint32_t) { static_cast<KeyMatrix*>(d)->Reset(); }
void OutVSync(machine::ChipDevice* d, uint32_t, uint32_t data) { static_cast<KeyMatrix*>(d)->VSync(data); }

// The third field of each connector indexes these arrays: OUT index 0 is reset and 1 is retrace;
// all sixteen IN ports share InRow.
constexpr machine::PortInHandler kIn[] = {&InRow};
constexpr machine::PortOutHandler kOut[] = {&OutReset, &OutVSync};
constexpr machine::DeviceDesc kDesc = {kIn, kOut};

}  // namespace

// The list ends with the all-zero entry. Each IN port from 0x00 to 0x0F reaches the same handler,
// and ReadRow picks the row from the port's low four bits.
const machine::Connector KeyMatrix::kConnectors[] = {
    {0x108, machine::kConnectOut, 0},  // machine reset
    {0x10B, machine::kConnectOut, 1},  // vertical retrace
    {0x00, machine::kConnectIn, 0}, {0x01, machine::kConnectIn, 0}, {0x02, machine::kConnectIn, 0},
    {0x03, machine::kConnectIn, 0}, {0x04, machine::kConnectIn, 0}, {0x05, machine::kConnectIn, 0},
    {0x06, machine::kConnectIn, 0}, {0x07, machine::kConnectIn, 0}, {0x08, machine::kConnectIn, 0},
    {0x09, machine::kConnectIn, 0}, {0x0A, machine::kConnectIn, 0}, {0x0B, machine::kConnectIn, 0},
    {0x0C, machine::kConnectIn, 0}, {0x0D, machine::kConnectIn, 0}, {0x0E, machine::kConnectIn, 0},
    {0x0F, machine::kConnectIn, 0},
    {0, 0, 0},
};

// rows_ and down_ have no initializer in the class, so they are set here: -1 marks every row as
// not computed, and 0 marks every key as up.
KeyMatrix::KeyMatrix(StatusBar* status) : KeyboardDevice(0), status_(status) {
  for (auto& row : rows_) row = -1;
  for (auto& key : down_) key = 0;
}

const machine::DeviceDesc* KeyMatrix::GetDesc() const { return &kDesc; }

bool KeyMatrix::Init(KeyHost* host) {
  host_ = host;
  table_ = &kKeyTableA;
  // Fails when no host is given or its hand-over cannot be set up. Table A stays in use until
  // ApplyConfig runs.
  return host_ && host_->Prepare();
}

void KeyMatrix::ApplyConfig(const machine::ConfigRecord& record) {
  basic_ = uint8_t(record.BASIC);
  ten_key_ = (record.Flags & machine::kFlagCursorAsTenKey) != 0;
  // Without a host the subtype reads as 0, so table A is chosen. Example: a subtype of 0x0D00
  // gives a high byte of 0x0D, and 0x0D & 0x0D is nonzero, so table B is used.
  uint32_t subtype = host_ ? host_->KeyboardSubtype() : 0;
  table_ = ((subtype >> 8) & kPc98SubtypeBits) ? &kKeyTableB : &kKeyTableA;
}

void KeyMatrix::KeyDown(uint32_t vk, uint32_t lparam) {
  vk &= 0xFF;
  // On table A either half-width code stores a frame count of 3 under one index, ignoring the
  // extended bit. VSync counts this down 3→2→1→0, one step per retrace.
  if (!uses_table_b() && (vk == vk::kHalfWidthA || vk == vk::kHalfWidthB)) {
    SetDown(vk::kHalfWidthB, kHalfWidthFrames);
    return;
  }
  SetDown((lparam & kExtendedKeyBit ? 256 : 0) + int(vk), 1);
}

void KeyMatrix::KeyUp(uint32_t vk, uint32_t lparam) {
  vk &= 0xFF;
  SetDown((lparam & kExtendedKeyBit ? 256 : 0) + int(vk), 0);
  if (uses_table_b()) return;
  // Releasing the cursor form of a pad key also releases its digit form, and releasing the digit
  // form also releases the cursor form.
  for (const auto& pair : kNumpadPairs) {
    if (vk == pair[0] || vk == pair[1]) {
      SetDown(pair[0], 0);
      SetDown(pair[1], 0);
    }
  }
}

void KeyMatrix::SetActive(bool on) {
  active_ = on;
  if (on) {
    // Activation starts from no keys down and no cached rows, so the first read afterwards is
    // computed from fresh state.
    for (auto& key : down_) key.store(0, std::memory_order_relaxed);
    ForgetRows();
  }
}

void KeyMatrix::ForgetRows() {
  for (auto& row : rows_) row.store(-1, std::memory_order_relaxed);
}

// The two-cursor mode is latched only here. A changed BASIC byte from ApplyConfig takes effect at
// the next machine reset.
void KeyMatrix::Reset() { two_cursor_ = (basic_ & kTwoCursorBit) != 0; }

void KeyMatrix::VSync(uint32_t data) {
  bool table_a = !uses_table_b();
  if (data != 0 && active_) {
    // No answer in time: this frame keeps the previous state.
    if (host_) host_->FetchKeyState(key_state_.data());
    if (table_a) {
      // A count of 1 or 0 becomes 0, so the half-width key drops out after its last counted frame.
      uint8_t frames = down_[vk::kHalfWidthB].load(std::memory_order_relaxed);
      SetDown(vk::kHalfWidthB, frames >= 2 ? frames - 1 : 0);
    }
    // Clearing the cache makes each row be evaluated again, at most once, within the new frame.
    ForgetRows();
  } else if (data != 0 && host_ && host_->FetchKeyState(idle_state_.data())) {
    // The lock lamps follow the host's toggles even while the window is
    // inactive; the matrix keeps the state it had.
    for (uint8_t key : {vk::kCapital, vk::kScroll, vk::kKana}) key_state_[key] = idle_state_[key];
  }
  // The lamps are updated on every retrace call, including a call whose data is 0. On table A the
  // kana lamp follows the scroll-lock key's state, and on table B it follows the kana key's.
  if (status_) {
    status_->SetLockLamp(StatusBar::kCapsLock, key_state_[vk::kCapital] != 0);
    status_->SetLockLamp(StatusBar::kKanaLock, key_state_[table_a ? vk::kScroll : vk::kKana] != 0);
  }
}

uint32_t KeyMatrix::ReadRow(uint32_t port) {
  if (!active_) return 0xFF;
  // Only the port's low four bits pick the row, so any port with the same low nibble reads the
  // same row.
  int row = int(port & 15);
  int cached = rows_[row].load(std::memory_order_relaxed);
  if (cached >= 0) return uint32_t(cached);
  const KeyTable& table = *table_.load();
  int value = 0;
  // The bits are built from bit 7 down to bit 0, and a pressed key gives 0. Example: if only bit 2
  // is pressed, the row reads 0xFB.
  for (int bit = 7; bit >= 0; --bit) {
    bool pressed = false;
    for (const KeyPair& pair : table[row][bit].pairs) {
      // A pair whose vk is 0 ends the cell's list, so an empty cell never reads as pressed.
      if (pair.vk == 0) break;
      if (TestPair(pair)) {
        pressed = true;
        break;
      }
    }
    value = value << 1 | (pressed ? 0 : 1);
  }
  rows_[row].store(value, std::memory_order_relaxed);
  return uint32_t(value);
}

bool KeyMatrix::TestPair(const KeyPair& pair) const {
  uint8_t key = pair.vk;
  bool held = (key_state_[key] & kHeld) != 0;
  switch (pair.kind) {
    case kKeyToggled:
      return (key_state_[key] & kToggled) != 0;
    case kKeyPlain:
      return IsDown(key);
    case kKeyExtended:
      return IsDown(256 + key);
    case kKeyTenKeyOn:
      return ten_key_ && held;
    case kKeyHeld:
      return held;
    case kKeyTenKeyOff:
      return !ten_key_ && held;
    case kKeyExtTenKeyOff:
      return !ten_key_ && IsDown(256 + key);
    case kKeyTwoCursor:
      // This kind ignores the pair's own key and tests the held bits of the down and left keys
      // instead.
      return two_cursor_ && ((key_state_[vk::kDown] | key_state_[vk::kLeft]) & kHeld) != 0;
    case kKeyHeldTwoCursor:
      return two_cursor_ && held;
    default:  // kKeyEither and anything above 9
      return IsDown(key) || IsDown(256 + key);
  }
}

}  // namespace frontend
