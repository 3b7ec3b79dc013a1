// The uPD8257 DMA controller: registers through the byte flip-flop, channel 2
// autoloading from channel 3, and transfers through the memory windows.
#include "machine/pc88/dma_controller.h"

#include <algorithm>
#include <cstring>

#include "machine/pc88/signal_ports.h"

namespace machine {

namespace {

// Positions in the kOut and kIn handler tables built in GetDesc; the order must match.
enum OutIndex : uint8_t { kOutReset, kOutAddress, kOutCount, kOutMode };
enum InIndex : uint8_t { kInAddress, kInCount, kInStatus };

constexpr uint32_t kAddressSpace = 0x10000;
// The high count byte carries 6 count bits; its top bits hold the transfer type.
constexpr int32_t kCountMask = 0x3FFF;  // 14-bit count
constexpr uint8_t kTypeMask = DmaController::kTypeNoRead | DmaController::kTypeNoWrite;

// State record offsets.
constexpr int kRecAutoload = 1;
// Byte 0 of the record is the version; counts and addresses are stored as little-endian 32-bit
// values, 4 bytes per channel, followed by one type byte per channel.
constexpr int kRecFlipFlop = 2;
constexpr int kRecStatus = 3;
constexpr int kRecMode = 4;
constexpr int kRecCounts = 24;
constexpr int kRecAddresses = 40;
constexpr int kRecTypes = 56;

}  // namespace

// Even ports carry addresses and odd ports carry counts; (port >> 1) & 3 selects the channel, e.g.
// 0x64 gives channel 2. The all-zero entry ends the table.
const Connector DmaController::kConnectors[] = {
    {kPortReset, kConnectOut, kOutReset},
    {0x60, kConnectOut, kOutAddress}, {0x60, kConnectIn, kInAddress},  // port 0x60 channel 0 address
    {0x61, kConnectOut, kOutCount}, {0x61, kConnectIn, kInCount},      // port 0x61 channel 0 count
    {0x62, kConnectOut, kOutAddress}, {0x62, kConnectIn, kInAddress},
    {0x63, kConnectOut, kOutCount}, {0x63, kConnectIn, kInCount},
    {0x64, kConnectOut, kOutAddress}, {0x64, kConnectIn, kInAddress},
    {0x65, kConnectOut, kOutCount}, {0x65, kConnectIn, kInCount},
    {0x66, kConnectOut, kOutAddress}, {0x66, kConnectIn, kInAddress},
    {0x67, kConnectOut, kOutCount}, {0x67, kConnectIn, kInCount},
    {0x68, kConnectOut, kOutMode}, {0x68, kConnectIn, kInStatus},      // port 0x68 mode / status
    {0, 0, 0},
};

const DeviceDesc* DmaController::GetDesc() const {
  static constexpr PortInHandler kIn[] = {&InAddress, &InCount, &InStatus};
  static constexpr PortOutHandler kOut[] = {&OnReset, &OutAddress, &OutCount, &OutMode};
  static constexpr DeviceDesc kDesc = {kIn, kOut};
  return &kDesc;
}

DmaController::DmaController() : ChipDevice(kID) { Reset(); }

void DmaController::Reset() {
  mode_ = 0;
  status_ = 0;
  flip_flop_ = 0;
  autoload_ = false;
  for (Channel& c : channels_) c = {};
}

void DmaController::OnReset(ChipDevice* d, uint32_t, uint32_t) { static_cast<DmaController*>(d)->Reset(); }


// ports 0x60, 0x62, 0x64, 0x66: channel address, low byte then high byte
void DmaController::OutAddress(ChipDevice* d, uint32_t port, uint32_t data) {
  auto* self = static_cast<DmaController*>(d);
  int ch = (port >> 1) & 3;
  Channel& c = self->channels_[ch];
  // One flip-flop is shared by every address and count access, reads included, so a read between
  // the two bytes of a write shifts which byte lands where. Only OutMode, Reset and loading status
  // set it.
  if (self->flip_flop_)
    c.address = uint16_t((c.address & 0x00FF) | (data & 0xFF) << 8);
  else
    c.address = uint16_t((c.address & 0xFF00) | (data & 0xFF));
  if (self->Autoloads(ch)) self->channels_[3].address = c.address;
  self->flip_flop_ ^= 1;
}

// ports 0x61, 0x63, 0x65, 0x67: count low byte, then high 6 bits with the
// transfer-type bits on top
void DmaController::OutCount(ChipDevice* d, uint32_t port, uint32_t data) {
  auto* self = static_cast<DmaController*>(d);
  int ch = (port >> 1) & 3;
  Channel& c = self->channels_[ch];
  // Masking turns a finished count of -1 into 0x3FFF before one byte is replaced. Writing 0x7F
  // then 0x01 gives 0x17F, which allows 0x180 bytes.
  int32_t count = c.count & kCountMask;
  if (self->flip_flop_) {
    c.type = uint8_t(data & kTypeMask);
    count = (count & 0xFF) | int32_t(data & 0x3F) << 8;
  } else {
    count = (count & 0x3F00) | int32_t(data & 0xFF);
  }
  c.count = count;
  if (self->Autoloads(ch)) self->channels_[3].count = count;
  self->flip_flop_ ^= 1;
}

// port 0x68: mode (channel enables, autoload); also resets the flip-flop and
// the terminal-count bits of the channels it enables
void DmaController::OutMode(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<DmaController*>(d);
  self->mode_ = uint8_t(data & 0x0F);
  self->autoload_ = (data & kModeAutoload) != 0;
  self->flip_flop_ = 0;
  // Clears the terminal-count bits of exactly the channels named in the written value.
  self->status_ &= uint8_t(~(data & 0x0F));
}

uint32_t DmaController::InAddress(ChipDevice* d, uint32_t port) {
  auto* self = static_cast<DmaController*>(d);
  const Channel& c = self->channels_[(port >> 1) & 3];
  uint32_t v = self->flip_flop_ ? c.address >> 8 : c.address & 0xFF;
  self->flip_flop_ ^= 1;
  return v;
}

uint32_t DmaController::InCount(ChipDevice* d, uint32_t port) {
  auto* self = static_cast<DmaController*>(d);
  const Channel& c = self->channels_[(port >> 1) & 3];
  uint32_t count = uint32_t(c.count) & kCountMask;
  // The type bits are returned OR'd above the 6 high count bits.
  uint32_t v = self->flip_flop_ ? ((count >> 8) & 0x3F) | c.type : count & 0xFF;
  self->flip_flop_ ^= 1;
  return v;
}

uint32_t DmaController::InStatus(ChipDevice* d, uint32_t) { return static_cast<DmaController*>(d)->status_; }

bool DmaController::SetWindow(Window* w, uint8_t* memory, uint32_t first, uint32_t length) {
  *w = {};
  if (!memory || first >= kAddressSpace || length > kAddressSpace - first) return false;
  *w = {memory, first, first + length};
  return true;
}

bool DmaController::SetReadWindow(uint8_t* memory, uint32_t first, uint32_t length) {
  return SetWindow(&read_, memory, first, length);
}

bool DmaController::SetWriteWindow(uint8_t* memory, uint32_t first, uint32_t length) {
  return SetWindow(&write_, memory, first, length);
}

uint32_t DmaController::Piece(const Window& w, uint32_t address, uint32_t want, bool* inside) {
  *inside = w.memory && address >= w.first && address < w.end;
  if (*inside) return std::min(want, w.end - address);
  // Outside: up to where the window begins (a whole turn of the address
  // space when there is no window to reach).
  uint32_t gap = w.memory ? (w.first - address) & (kAddressSpace - 1) : 0;
  if (gap == 0) gap = kAddressSpace;
  return std::min(want, gap);
}

void DmaController::Advance(int channel, uint32_t bytes) {
  Channel& c = channels_[channel];
  // The address wraps at 16 bits. Callers never move past count + 1 bytes, so the count stops at
  // -1 at the lowest.
  c.address = uint16_t(c.address + bytes);
  c.count -= int32_t(bytes);
  if (c.count >= 0) return;
  // With autoload, channel 2 reloads from channel 3 instead of ending, and the request loop
  // carries on from the reloaded address.
  if (channel == kCrtChannel && autoload_) {
    // The same screen again next frame.
    c.address = channels_[3].address;
    c.count = channels_[3].count & kCountMask;
  } else {
    c.count = -1;
    status_ |= uint8_t(1 << channel);
  }
}

int DmaController::RequestRead(int channel, uint8_t* buffer, int count) {
  // Returns the number of bytes moved: fewer than `count` when the channel reaches terminal count,
  // and 0 when the channel cannot read. Bytes outside the read window come back as 0xFF.
  if (channel < 0 || channel >= kChannels || !buffer || count <= 0) return 0;
  if (!Enabled(channel) || (channels_[channel].type & kTypeNoRead)) return 0;
  uint32_t done = 0;
  while (done < uint32_t(count)) {
    const Channel& c = channels_[channel];
    // A finished channel holds -1, so want becomes 0 and the loop stops.
    uint32_t want = std::min(uint32_t(count) - done, uint32_t(c.count + 1));
    if (want == 0) break;
    bool inside;
    uint32_t f = Piece(read_, c.address, want, &inside);
    if (inside)
      std::memcpy(buffer + done, read_.memory + (c.address - read_.first), f);
    else
      std::memset(buffer + done, 0xFF, f);
    done += f;
    Advance(channel, f);
  }
  return int(done);
}

int DmaController::RequestWrite(int channel, const uint8_t* buffer, int count) {
  if (channel < 0 || channel >= kChannels || !buffer || count <= 0) return 0;
  if (!Enabled(channel) || (channels_[channel].type & kTypeNoWrite)) return 0;
  uint32_t done = 0;
  while (done < uint32_t(count)) {
    const Channel& c = channels_[channel];
    uint32_t want = std::min(uint32_t(count) - done, uint32_t(c.count + 1));
    if (want == 0) break;
    bool inside;
    uint32_t f = Piece(write_, c.address, want, &inside);
    // Bytes outside the window are dropped; the address still moves on.
    if (inside) std::memcpy(write_.memory + (c.address - write_.first), buffer + done, f);
    done += f;
    Advance(channel, f);
  }
  return int(done);
}

bool DmaController::SaveStatus(uint8_t* b) {
  // The record is zero-filled so unused bytes are fixed; a count of -1 is stored as 0xFFFFFFFF and
  // reads back as negative.
  std::memset(b, 0, kStatusSize);
  b[0] = kStatusVersion;
  b[kRecAutoload] = autoload_ ? 1 : 0;
  b[kRecFlipFlop] = flip_flop_;
  b[kRecStatus] = status_;
  b[kRecMode] = mode_;
  for (int i = 0; i < kChannels; ++i) {
    WriteLE32(b + kRecCounts + 4 * i, uint32_t(channels_[i].count));
    WriteLE32(b + kRecAddresses + 4 * i, channels_[i].address);
    b[kRecTypes + i] = channels_[i].type;
  }
  return true;
}

bool DmaController::LoadStatus(const uint8_t* b) {
  // A version mismatch returns before any state is changed.
  if (b[0] != kStatusVersion) return false;
  // Fields are taken through the registers' own widths, so a damaged record
  // cannot give a count or an address the transfers do not expect.
  autoload_ = b[kRecAutoload] != 0;
  flip_flop_ = b[kRecFlipFlop] & 1;
  status_ = b[kRecStatus] & 0x0F;
  mode_ = b[kRecMode] & 0x0F;
  for (int i = 0; i < kChannels; ++i) {
    int32_t count = int32_t(ReadLE32(b + kRecCounts + 4 * i));
    // Any negative count is restored as -1, the finished state.
    channels_[i].count = count < 0 ? -1 : count & kCountMask;
    channels_[i].address = uint16_t(ReadLE32(b + kRecAddresses + 4 * i));
    channels_[i].type = b[kRecTypes + i] & kTypeMask;
  }
  return true;
}

}  // namespace machine
