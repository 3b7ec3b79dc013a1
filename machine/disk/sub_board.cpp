#include "machine/disk/sub_board.h"

#include <cstring>
#include <new>

#include "machine/framework/error_state.h"
#include "machine/stream/file_stream.h"

namespace machine {

namespace {

constexpr PortOutHandler kOutHandlers[] = {&SubBoard::Reset, &SubBoard::OutMainData,
                                           &SubBoard::OutControlMain, &SubBoard::OutSubData,
                                           &SubBoard::OutControlSub};
constexpr PortInHandler kInHandlers[] = {&SubBoard::InMain, &SubBoard::InSub,
                                         &SubBoard::InAcknowledge};
constexpr DeviceDesc kDesc = {kInHandlers, kOutHandlers};

// Ports 0xFC, 0xFD, 0xFE are ports A, B, C.
Pio8255::Port PortOf(uint32_t port) { return Pio8255::Port(port & 3); }

// A call the original ROM makes at bytes 251-253, and the bytes cleared with it.
constexpr uint8_t kPatchedCall[] = {0xCD, 0xB4, 0x02};  // CALL 02B4h
constexpr uint32_t kPatchFirst = 251;
constexpr uint32_t kPatchSecond = 261;

// State record offsets.
constexpr int kRecVersion = 0;
constexpr int kRecSubLatches = 4;
constexpr int kRecSubMode = 7;
constexpr int kRecMainLatches = 8;
constexpr int kRecMainMode = 11;
constexpr int kRecIdle = 12;
constexpr int kRecRam = 16;

}  // namespace

SubBoard::SubBoard() : ChipDevice(kID) {
  main_.SetPartner(&sub_);
  sub_.SetPartner(&main_);
}

SubBoard::~SubBoard() {
  if (memory_ && slot_ >= 0) memory_->Disconnect(slot_);
}

const DeviceDesc* SubBoard::GetDesc() const { return &kDesc; }

bool SubBoard::Init(MemoryManager* sub_memory) {
  if (!sub_memory) return false;
  if (memory_ && slot_ >= 0) memory_->Disconnect(slot_);
  memory_ = sub_memory;
  slot_ = memory_->Connect(this, false);
  if (slot_ < 0) return false;
  if (!InitMemory()) return false;
  main_.SetPartner(&sub_);
  sub_.SetPartner(&main_);
  return true;
}

bool SubBoard::InitMemory() {
  if (!block_) {
    block_.reset(new (std::nothrow) uint8_t[kBlockSize]);
    if (!block_) {
      ErrorState::Set(ErrorState::kOutOfMemory);
      return false;
    }
    ram_ = block_.get() + kRomSize;
    fill_ = ram_ + kRamSize;
  }
  std::memset(fill_, 0xFF, kFillSize);
  std::memset(ram_, 0, kRamSize);
  LoadRom();
  PatchRom();
  if (!memory_ || slot_ < 0) return true;
  // Every page onto the same 1 KB: one mapping call per page, since a range
  // is mapped to consecutive kilobytes.
  for (uint32_t page = 0; page < 0x10000; page += 0x400) {
    memory_->AllocRead(slot_, page, 0x400, fill_);
    memory_->AllocWrite(slot_, page, 0x400, fill_ + kFillSize);
  }
  memory_->AllocRead(slot_, 0x0000, kRomSize, block_.get());
  memory_->AllocRead(slot_, kRamStart, kRamSize, ram_);
  memory_->AllocWrite(slot_, kRamStart, kRamSize, ram_);
  return true;
}

bool SubBoard::LoadRom() {
  if (!block_) return false;
  uint8_t* rom = block_.get();
  std::memset(rom, 0xFF, kRomSize);
  FileStream boot;
  int read = -1;
  if (boot.Open(kBootPath, kOpenReadOnly) && boot.Seek(kRomOffsetInBoot, kSeekBegin))
    read = boot.Read(rom, int(kRomLoaded));
  if (read <= 0) {
    // No sub-system ROM: the sub processor halts, the disk never answers.
    std::memset(rom, 0xFF, kRomSize);
    rom[0] = 0xF3;  // DI
    rom[1] = 0x76;  // HALT
    return false;
  }
  return true;
}

void SubBoard::PatchRom() {
  if (!block_) return;
  uint8_t* rom = block_.get();
  if (std::memcmp(rom + kPatchFirst, kPatchedCall, sizeof kPatchedCall) != 0) return;
  std::memset(rom + kPatchFirst, 0x00, sizeof kPatchedCall);
  std::memset(rom + kPatchSecond, 0x00, sizeof kPatchedCall);
}

bool SubBoard::IsBusy() {
  if (idle_ < kIdleThreshold) return true;
  idle_ = kIdleThreshold;
  return false;
}

void SubBoard::Reset() {
  main_.Reset();
  sub_.Reset();
  idle_ = 0;
}

void SubBoard::OutControlMain(uint8_t value) {
  if (value & Pio8255::kModeSet) main_mode_ = value;
  main_.SetControl(value);
}

void SubBoard::OutControlSub(uint8_t value) {
  if (value & Pio8255::kModeSet) sub_mode_ = value;
  sub_.SetControl(value);
}

// port 0x108 of the main bus
void SubBoard::Reset(ChipDevice* device, uint32_t, uint32_t) { static_cast<SubBoard*>(device)->Reset(); }

// ports 0xFC-0xFE, main side
void SubBoard::OutMainData(ChipDevice* device, uint32_t port, uint32_t data) {
  auto* board = static_cast<SubBoard*>(device);
  board->Touch();
  board->main_.Write(PortOf(port), uint8_t(data));
}

// port 0xFF, main side
void SubBoard::OutControlMain(ChipDevice* device, uint32_t, uint32_t data) {
  auto* board = static_cast<SubBoard*>(device);
  board->Touch();
  board->OutControlMain(uint8_t(data));
}

// ports 0xFC-0xFE, sub side
void SubBoard::OutSubData(ChipDevice* device, uint32_t port, uint32_t data) {
  auto* board = static_cast<SubBoard*>(device);
  board->Touch();
  board->sub_.Write(PortOf(port), uint8_t(data));
}

// port 0xFF, sub side
void SubBoard::OutControlSub(ChipDevice* device, uint32_t, uint32_t data) {
  auto* board = static_cast<SubBoard*>(device);
  board->Touch();
  board->OutControlSub(uint8_t(data));
}

uint32_t SubBoard::InMain(ChipDevice* device, uint32_t port) {
  auto* board = static_cast<SubBoard*>(device);
  board->Touch();
  return board->main_.Read(PortOf(port));
}

// A sub processor that only reads its port C is waiting for the main one.
uint32_t SubBoard::InSub(ChipDevice* device, uint32_t port) {
  auto* board = static_cast<SubBoard*>(device);
  Pio8255::Port p = PortOf(port);
  if (p == Pio8255::kPortC) {
    if (board->idle_ < 0xFFFFFFFFu) ++board->idle_;
  } else {
    board->Touch();
  }
  return board->sub_.Read(p);
}

// port 0x102 of the sub bus: the vector the sub processor reads is 0
uint32_t SubBoard::InAcknowledge(ChipDevice*, uint32_t) { return 0; }

bool SubBoard::SaveStatus(uint8_t* b) {
  std::memset(b, 0, kRecRam);
  b[kRecVersion] = kStatusVersion;
  for (int p = 0; p < 3; ++p) {
    b[kRecSubLatches + p] = sub_.Latch(Pio8255::Port(p));
    b[kRecMainLatches + p] = main_.Latch(Pio8255::Port(p));
  }
  b[kRecSubMode] = sub_mode_;
  b[kRecMainMode] = main_mode_;
  WriteLE32(b + kRecIdle, idle_);
  if (ram_)
    std::memcpy(b + kRecRam, ram_, kRamSize);
  else
    std::memset(b + kRecRam, 0, kRamSize);
  return true;
}

bool SubBoard::LoadStatus(const uint8_t* b) {
  if (b[kRecVersion] != kStatusVersion) return false;
  // Only mode-set words are ever kept as mode words.
  if (!(b[kRecMainMode] & Pio8255::kModeSet) || !(b[kRecSubMode] & Pio8255::kModeSet)) return false;
  OutControlMain(b[kRecMainMode]);
  OutControlSub(b[kRecSubMode]);
  for (int p = 0; p < 3; ++p) {
    sub_.Write(Pio8255::Port(p), b[kRecSubLatches + p]);
    main_.Write(Pio8255::Port(p), b[kRecMainLatches + p]);
  }
  idle_ = ReadLE32(b + kRecIdle);
  if (ram_) std::memcpy(ram_, b + kRecRam, kRamSize);
  return true;
}

}  // namespace machine
