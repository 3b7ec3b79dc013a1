// Main memory: the graphic planes at 0xC000 (one plane at a time, or all
// three through the ALU), the state record, and the memory viewer's query.
#include <cstdint>
#include <cstring>

#include "machine/pc88/main_memory.h"

namespace machine {

namespace {

// What 0xC000-0xFFFF shows (MainMemory::c000_).
constexpr int kC000Ram = 3;  // 0-2: that plane
// Values 4-7 of c000_ are the ALU with write mode 0-3, so a change of mode alone forces a remap;
// 0-2 are single planes and 3 is main RAM.
constexpr int kC000Alu = 4;  // + ALU write mode

constexpr uint32_t kGvramBase = 0xC000;
constexpr uint32_t kGvramSize = 0x4000;
constexpr uint32_t kGvramMask = 0x3FFF;
// Only 0xC000-0xEFFF goes back to main RAM here; the 4 KB from 0xF000 are left to MapF000.
constexpr uint32_t kC000RamSize = 0x3000;
constexpr uint8_t kP32GvramAccess = 0x40;
constexpr uint8_t kP35Alu = 0x80;
constexpr int kWaitGvram = 4;
constexpr int kWaitGvramHeavy = 8;
constexpr uint8_t kGvramWaitFlag = 0x10;
// Byte 3 of a GVRAM word is no plane, so the ALU paths mask it off before storing or comparing.
constexpr uint32_t kPlaneBytes = 0x00FFFFFF;  // planes 0-2 of a GVRAM word

// State record offsets.
constexpr int kRecPort31 = 1;
constexpr int kRecPort32 = 2;
constexpr int kRecPort34 = 4;
constexpr int kRecPort35 = 5;
constexpr int kRecGvramWait = 6;
constexpr int kRecSelection = 7;
constexpr int kRecWindow = 8;
constexpr int kRecPort71 = 9;
constexpr int kRecPort99 = 10;
constexpr int kRecPortE2 = 11;
constexpr int kRecPortE3 = 12;
constexpr int kRecPortF0 = 13;
// Bytes 0-19 hold the version and the port registers; RAM starts after them.
constexpr uint32_t kRecRam = 20;
constexpr uint32_t kRecTextRam = kRecRam + MainMemory::kRamSize;
constexpr uint32_t kRecGvram = kRecTextRam + MainMemory::kTextRamSize;
constexpr uint32_t kRecBanks = kRecGvram + 3 * MainMemory::kGvramWords;
// 20 + 65536 + 4096 + 3 × 16384 = 118804 for kRecBanks, and the three bytes after it complete the
// 118807 of the fixed part.
static_assert(kRecBanks + 3 == MainMemory::kStatusBaseSize);

}  // namespace

// Port 0x32 bit 6 overrides the 0x5C-0x5F plane selection by forcing gvram_sel_ to main RAM; then
// port 0x35 bit 7 decides between the ALU and main RAM. Without bit 6 a selected plane 0-2 is
// mapped, otherwise main RAM.
void MainMemory::MapC000() {
  if (port32_ & kP32GvramAccess) {
    gvram_sel_ = 3;
    if (port35_ & kP35Alu) {
      MapGvramAlu();
      return;
    }
  }
  if (gvram_sel_ < 3) {
    MapGvramPlane();
    return;
  }
  // Leaving GVRAM restores both reads and writes and drops wait bits 2-3, keeping only the retrace
  // and display-stopped bits.
  if (gvram_mapped_) {
    memory_->AllocRead(slot_, kGvramBase, kC000RamSize, &ram_[kGvramBase]);
    memory_->AllocWrite(slot_, kGvramBase, kC000RamSize, &ram_[kGvramBase]);
    gvram_mapped_ = false;
    wait_index_ &= 3;
    UpdateWait();
    c000_ = kC000Ram;
  }
  // Reached with gvram_mapped_ false, so only the read pages are refreshed, and only when c000_
  // says another target was mapped.
  if (c000_ != kC000Ram) {
    memory_->AllocRead(slot_, kGvramBase, kC000RamSize, &ram_[kGvramBase]);
    c000_ = kC000Ram;
  }
}

void MainMemory::MapGvramPlane() {
  static constexpr PageReadHandler kRead[3] = {&ReadGvram<0>, &ReadGvram<1>, &ReadGvram<2>};
  static constexpr PageWriteHandler kWrite[3] = {&WriteGvram<0>, &WriteGvram<1>, &WriteGvram<2>};
  int plane = gvram_sel_;
  // The handlers are swapped only on a change of plane; GvramMapped still runs each time so the
  // GVRAM waits get set the first time.
  if (c000_ != plane) {
    memory_->AllocReadFunc(slot_, kGvramBase, kGvramSize, kRead[plane]);
    memory_->AllocWriteFunc(slot_, kGvramBase, kGvramSize, kWrite[plane]);
    c000_ = plane;
  }
  GvramMapped();
}

void MainMemory::MapGvramAlu() {
  static constexpr PageWriteHandler kWrite[4] = {&WriteGvramAluLogic, &WriteGvramAluLatch,
                                                 &WriteGvramAluPlane0, &WriteGvramAluPlane1};
  // Write mode comes from port 0x35 bits 4-5; e.g. 0x90 gives mode 1, c000_ 5 and
  // WriteGvramAluLatch as the write handler.
  int mode = (port35_ >> 4) & 3;
  if (c000_ != kC000Alu + mode) {
    memory_->AllocReadFunc(slot_, kGvramBase, kGvramSize, &ReadGvramAlu);
    memory_->AllocWriteFunc(slot_, kGvramBase, kGvramSize, kWrite[mode]);
    c000_ = kC000Alu + mode;
  }
  GvramMapped();
}

void MainMemory::GvramMapped() {
  // Early return keeps the wait table from being rebuilt while GVRAM stays mapped, e.g. on a
  // switch from plane 0 to plane 1.
  if (gvram_mapped_) return;
  gvram_mapped_ = true;
  // Bits 2-3 of the wait index become 4 (normal GVRAM wait) or 8 (heavy); bits 0-1 from the
  // display stay.
  wait_index_ = (gvram_wait_ ? kWaitGvramHeavy : kWaitGvram) | (wait_index_ & 3);
  UpdateWait();
}

template <int Plane>
uint32_t MainMemory::ReadGvram(void* owner, uint32_t address) {
  auto* self = static_cast<MainMemory*>(owner);
  // Masking with 0x3FFF turns 0xC000 into word 0 and 0xFFFF into word 0x3FFF; byte Plane of that
  // word is the plane's byte.
  return (self->gvram_[address & kGvramMask] >> (8 * Plane)) & 0xFF;
}

template <int Plane>
void MainMemory::WriteGvram(void* owner, uint32_t address, uint32_t data) {
  auto* self = static_cast<MainMemory*>(owner);
  uint32_t offset = address & kGvramMask;
  uint32_t& w = self->gvram_[offset];
  w = (w & ~(0xFFu << (8 * Plane))) | (data & 0xFF) << (8 * Plane);
  self->MarkChanged(offset);
}

// A read latches all three planes and answers where the pixels have the
// compare colour.
uint32_t MainMemory::ReadGvramAlu(void* owner, uint32_t address) {
  auto* self = static_cast<MainMemory*>(owner);
  uint32_t w = self->gvram_[address & kGvramMask];
  self->latch_ = w;
  // d has a bit set in each plane byte where that plane differs from the compare colour; OR-ing
  // the three bytes and inverting leaves 1 only where all three planes match. E.g. w = 0x00FF00
  // with compare_ = 0x00FF00 gives d = 0 and a result of 0xFF.
  uint32_t d = (w ^ self->compare_) & kPlaneBytes;
  return ~(d | d >> 8 | d >> 16) & 0xFF;
}

// Write mode 0: each plane resets, sets or inverts the written bits.
void MainMemory::WriteGvramAluLogic(void* owner, uint32_t address, uint32_t data) {
  auto* self = static_cast<MainMemory*>(owner);
  uint32_t offset = address & kGvramMask;
  // The written byte is copied into each plane, e.g. 0x81 becomes 0x818181, so the per-plane masks
  // select what each plane does with it.
  uint32_t b = (data & 0xFF) * 0x010101u;
  uint32_t& w = self->gvram_[offset];
  // Reset is applied first, then set, then invert; a plane with bits in more than one mask gets
  // them in that order.
  w = ((w & ~(self->reset_mask_ & b)) | (self->set_mask_ & b)) ^ (self->invert_mask_ & b);
  self->MarkChanged(offset);
}

// Write mode 1: the latched word back.
void MainMemory::WriteGvramAluLatch(void* owner, uint32_t address, uint32_t) {
  auto* self = static_cast<MainMemory*>(owner);
  uint32_t offset = address & kGvramMask;
  // The whole latched word is written back to all three planes at once, with byte 3 cleared.
  self->gvram_[offset] = self->latch_ & kPlaneBytes;
  self->MarkChanged(offset);
}

// Write mode 2: plane 0 takes the latched plane 1.
void MainMemory::WriteGvramAluPlane0(void* owner, uint32_t address, uint32_t) {
  auto* self = static_cast<MainMemory*>(owner);
  uint32_t offset = address & kGvramMask;
  uint32_t& w = self->gvram_[offset];
  w = (w & ~0xFFu) | ((self->latch_ >> 8) & 0xFF);
  self->MarkChanged(offset);
}

// Write mode 3: plane 1 takes the latched plane 0.
void MainMemory::WriteGvramAluPlane1(void* owner, uint32_t address, uint32_t) {
  auto* self = static_cast<MainMemory*>(owner);
  uint32_t offset = address & kGvramMask;
  uint32_t& w = self->gvram_[offset];
  w = (w & ~0xFF00u) | (self->latch_ & 0xFF) << 8;
  self->MarkChanged(offset);
}

bool MainMemory::SaveStatus(uint8_t* b) {
  // Zeroing the whole record first leaves bytes that are not written below at zero, including the
  // bank area when there are no banks.
  std::memset(b, 0, GetStatusSize());
  b[0] = kStatusVersion;
  b[kRecPort31] = port31_;
  b[kRecPort32] = port32_;
  b[kRecPort34] = port34_;
  b[kRecPort35] = port35_;
  b[kRecGvramWait] = gvram_wait_;
  b[kRecSelection] = gvram_sel_;
  // window_ is port 0x70 × 256, so its high byte is the port value that Out70 takes back on load.
  b[kRecWindow] = uint8_t(window_ >> 8);
  b[kRecPort71] = port71_;
  b[kRecPort99] = port99_;
  b[kRecPortE2] = port_e2_;
  b[kRecPortE3] = uint8_t(port_e3_);
  b[kRecPortF0] = port_f0_;
  std::memcpy(b + kRecRam, ram_.get(), kRamSize);
  std::memcpy(b + kRecTextRam, text_ram_.get(), kTextRamSize);
  // Each plane is stored as its own 16 KB run: plane 0, then plane 1, then plane 2.
  for (uint32_t i = 0; i < kGvramWords; ++i) {
    uint32_t w = gvram_[i];
    b[kRecGvram + i] = uint8_t(w);
    b[kRecGvram + kGvramWords + i] = uint8_t(w >> 8);
    b[kRecGvram + 2 * kGvramWords + i] = uint8_t(w >> 16);
  }
  if (banks_) std::memcpy(b + kRecBanks, ext_.get(), size_t(banks_) * kBankSize);
  return true;
}

bool MainMemory::LoadStatus(const uint8_t* b) {
  // Only the version byte is checked; the record must hold GetStatusSize() bytes for the current
  // bank count.
  if (b[0] != kStatusVersion) return false;
  // Registers go back through their ports, in the order that rebuilds the
  // map; every value is taken as the port would take it.
  Out34(this, 0x34, b[kRecPort34]);
  Out31(this, 0x31, b[kRecPort31]);
  Out32(this, 0x32, b[kRecPort32]);
  Out35(this, 0x35, b[kRecPort35]);
  // Selection 0-3 is replayed as a write to port 0x5C-0x5F, e.g. 3 goes to 0x5F.
  Out5C(this, 0x5C + (b[kRecSelection] & 3u), 0);
  // The wait flag has no port, so it is set directly; GvramMapped returns early once GVRAM is
  // mapped, hence the wait index is recomputed here.
  gvram_wait_ = b[kRecGvramWait] & kGvramWaitFlag;
  if (gvram_mapped_) {
    wait_index_ = (gvram_wait_ ? kWaitGvramHeavy : kWaitGvram) | (wait_index_ & 3);
    UpdateWait();
  }
  Out71(this, 0x71, b[kRecPort71]);
  Out70(this, 0x70, b[kRecWindow]);
  Out99(this, 0x99, b[kRecPort99]);
  OutE2(this, 0xE2, b[kRecPortE2]);
  OutE3(this, 0xE3, b[kRecPortE3]);
  OutF0(this, 0xF0, b[kRecPortF0]);
  std::memcpy(ram_.get(), b + kRecRam, kRamSize);
  std::memcpy(text_ram_.get(), b + kRecTextRam, kTextRamSize);
  for (uint32_t i = 0; i < kGvramWords; ++i)
    gvram_[i] = uint32_t(b[kRecGvram + i]) | uint32_t(b[kRecGvram + kGvramWords + i]) << 8 |
                uint32_t(b[kRecGvram + 2 * kGvramWords + i]) << 16;
  // Every block is flagged so the screen device redraws all of GVRAM from the loaded contents.
  std::memset(changed_.get(), 1, kGvramChangeFlags);
  // The bank area is read by the current banks_, not by anything in the record.
  if (banks_) std::memcpy(ext_.get(), b + kRecBanks, size_t(banks_) * kBankSize);
  return true;
}

}  // namespace machine
