// Main memory: the ROM set, RAM, bank switching through the memory ports,
// the memory waits and the memory viewer's query. GVRAM, the ALU and the state record are in
// main_memory_gvram.cpp.
#include "machine/pc88/main_memory.h"

#include <cstring>
#include <new>

#include "machine/framework/error_state.h"
#include "machine/pc88/signal_ports.h"
#include "machine/stream/file_stream.h"

namespace machine {

namespace {

enum OutIndex : uint8_t {
  kOutReset, kOut31, kOut32, kOut34, kOut35, kOut5C, kOut70, kOut71, kOut78, kOut99,
  kOutE2, kOutE3, kOutF0, kOutF1, kOutVrtc,
};
enum InIndex : uint8_t { kIn32, kIn5C, kIn70, kIn71, kInE2, kInE3 };

// port 0x31 (as this device keeps it)
constexpr uint8_t kP31RamLow = 0x02;  // main RAM at 0x0000-0x7FFF
constexpr uint8_t kP31Rom1 = 0x04;    // ROM 1 instead of ROM 0
constexpr uint8_t kP31Mask = kP31RamLow | kP31Rom1;
// port 0x32
constexpr uint8_t kP32ExtRomBank = 0x03;
constexpr uint8_t kP32NoTextRam = 0x10;    // main RAM at 0xF000, not the fast text RAM
constexpr uint8_t kP32GvramAccess = 0x40;  // planes only through the ALU
// port 0x35
constexpr uint8_t kP35Alu = 0x80;
// port 0x71
constexpr uint8_t kP71Rom0 = 0x01;  // clear: the extension ROM at 0x6000
// port 0xE2
constexpr uint8_t kE2ReadBank = 0x01;
constexpr uint8_t kE2WriteBank = 0x10;
// IN 0x31 at reset
constexpr uint8_t kSwitchTextRam = 0x40;  // the fast text RAM is fitted
// IN 0x6E
constexpr uint8_t kClock4MHz = 0x80;

constexpr uint32_t kLowReadEnd = 0x6000;
constexpr uint32_t kWindowBase = 0x8000;
constexpr uint32_t kWindowSize = 0x400;
constexpr uint32_t kWindowDirectLimit = 0xFC00;  // above this the window wraps
constexpr uint32_t kGvramBase = 0xC000;

// Wait index bits.
constexpr int kWaitRetrace = 1;
constexpr int kWaitDisplayStopped = 2;
constexpr uint32_t kCrtDisplayRunning = 0x10;  // CRT controller status bit 4

// Per wait group (4 MHz, 4 MHz with the fast text RAM, 8 MHz, 8 MHz with it)
// and wait index: the waits of low memory, 0xC000-0xEFFF and 0xF000-0xFFFF.
struct WaitEntry {
  uint8_t low, mid, high;
};
constexpr WaitEntry kMemoryWaitTable[48] = {
    {2, 2, 2}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {30, 30, 30}, {3, 3, 3},
    {30, 30, 30}, {3, 3, 3}, {4, 4, 4}, {3, 3, 3}, {4, 4, 4}, {3, 3, 3},
    {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 2, 2}, {0, 1, 1},
    {0, 2, 2}, {0, 1, 1}, {0, 2, 2}, {0, 1, 1}, {0, 2, 2}, {0, 1, 1},
    {1, 1, 2}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {72, 72, 72}, {1, 7, 7},
    {72, 72, 72}, {1, 7, 7}, {1, 8, 8}, {1, 4, 4}, {1, 8, 8}, {1, 4, 4},
    {1, 1, 2}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 5, 5}, {1, 3, 3},
    {1, 5, 5}, {1, 3, 3}, {1, 5, 5}, {1, 3, 3}, {1, 5, 5}, {1, 3, 3},
};

}  // namespace

const Connector MainMemory::kConnectors[] = {
    {kPortReset, kConnectOut, kOutReset},
    {0x31, kConnectOut, kOut31},
    {0x32, kConnectOut, kOut32},
    {0x34, kConnectOut, kOut34},
    {0x35, kConnectOut, kOut35},
    {0x5C, kConnectOut, kOut5C},
    {0x5D, kConnectOut, kOut5C},
    {0x5E, kConnectOut, kOut5C},
    {0x5F, kConnectOut, kOut5C},
    {0x70, kConnectOut, kOut70},
    {0x71, kConnectOut, kOut71},
    {0x78, kConnectOut, kOut78},
    {0x99, kConnectOut, kOut99},
    {0xE2, kConnectOut, kOutE2},
    {0xE3, kConnectOut, kOutE3},
    {0xF0, kConnectOut, kOutF0},
    {0xF1, kConnectOut, kOutF1},
    {kPortVrtc, kConnectOut, kOutVrtc},
    {0x32, kConnectIn, kIn32},
    {0x5C, kConnectIn, kIn5C},
    {0x70, kConnectIn, kIn70},
    {0x71, kConnectIn, kIn71},
    {0xE2, kConnectIn, kInE2},
    {0xE3, kConnectIn, kInE3},
    {0, 0, 0},
};

const DeviceDesc* MainMemory::GetDesc() const {
  static constexpr PortOutHandler kOut[] = {
      &OnReset, &Out31, &Out32, &Out34, &Out35, &Out5C, &Out70, &Out71,
      &Out78,   &Out99, &OutE2, &OutE3, &OutF0, &OutF1, &OnVrtc,
  };
  static constexpr PortInHandler kIn[] = {&In32, &In5C, &In70, &In71, &InE2, &InE3};
  static constexpr DeviceDesc kDesc = {kIn, kOut};
  return &kDesc;
}

MainMemory::MainMemory() : ChipDevice(kID) {}

MainMemory::~MainMemory() {
  if (memory_ && slot_ >= 0) memory_->Disconnect(slot_);
}

bool MainMemory::Init(MemoryManager* memory, PortAccess* bus, CrtStatus* crtc, uint32_t* wait_table) {
  memory_ = memory;
  bus_ = bus;
  crtc_ = crtc;
  waits_ = wait_table;
  if (!memory_ || !bus_ || !waits_) return false;
  slot_ = memory_->Connect(this, false);
  if (slot_ < 0) return false;
  if (!AllocMemory()) return false;
  port31_ = port32_ = port34_ = port35_ = 0;
  port71_ = 0xFF;
  gvram_sel_ = 3;
  port99_ = 0;
  MapLow();
  MapWriteLow();
  MapRom6000();
  MapTextWindow();
  MapC000();
  MapF000();
  return true;
}

bool MainMemory::AllocMemory() {
  rom_.reset(new (std::nothrow) uint8_t[kRomAreaSize]);
  ram_.reset(new (std::nothrow) uint8_t[kRamSize]);
  text_ram_.reset(new (std::nothrow) uint8_t[kTextRamSize]());
  gvram_.reset(new (std::nothrow) uint32_t[kGvramWords]());
  changed_.reset(new (std::nothrow) uint8_t[kGvramChangeFlags]());
  if (!rom_ || !ram_ || !text_ram_ || !gvram_ || !changed_) {
    ErrorState::Set(ErrorState::kOutOfMemory);
    return false;
  }
  FillRamPattern();
  memory_->AllocRead(slot_, 0, kRamSize, ram_.get());
  memory_->AllocWrite(slot_, 0, kRamSize, ram_.get());
  low_read_ = read6000_ = low_write_ = ram_.get();
  if (!LoadRom()) {
    ErrorState::Set(ErrorState::kGeneral);
    return false;
  }
  return true;
}

// Power-on RAM: 128-byte blocks of 64 x X, 63 x NOT X and X once more.
void MainMemory::FillRamPattern() {
  for (uint32_t o = 0; o < kRamSize; o += 128) {
    uint8_t x = (((o >> 8) ^ (o >> 15)) & 1) ? 0x00 : 0xFF;
    std::memset(&ram_[o], x, 64);
    std::memset(&ram_[o + 64], uint8_t(~x), 63);
    ram_[o + 127] = x;
  }
  ram_[0xFFFF] = 0;
}

bool MainMemory::LoadRom() {
  // What BOOT does not supply reads as an empty ROM.
  std::memset(rom_.get(), 0xFF, kRomAreaSize);
  FileStream file;
  if (!file.Open("*BOOT", kOpenReadOnly)) return false;
  // Every region BOOT declares must be there whole: a cut file is refused
  // rather than run half-filled.
  if (file.Read(&rom_[kRom0], kBootRom0Size) != int(kBootRom0Size)) return false;
  if (rom_[kRom0 + 5] == kBootMark[0] && rom_[kRom0 + 6] == kBootMark[1]) {
    uint8_t sub[kBootSubRomSize];  // the disk unit reads its own copy
    if (file.Read(sub, kBootSubRomSize) != int(kBootSubRomSize)) return false;
    if (file.Read(&rom_[kExtRom], 4 * kExtRomBankSize) != int(4 * kExtRomBankSize)) return false;
    if (file.Read(&rom_[kRom1], 0x8000) != 0x8000) return false;
  }
  port71_mask_ = 0xFE;
  return true;
}

void MainMemory::ApplyConfig(const ConfigRecord& config) {
  memory_wait_ = (config.Flags & kFlagMemoryWait) != 0;
  int banks = config.ERAMSize;
  configured_banks_ = banks < 0 ? 0 : banks > kMaxBanks ? kMaxBanks : banks;
  if (!waits_) return;
  if (memory_wait_)
    UpdateWait();
  else
    for (int p = 0; p < 64; ++p) waits_[p] = 0;
}

void MainMemory::UpdateWait() {
  if (!memory_wait_ || !waits_) return;
  const WaitEntry& e = kMemoryWaitTable[wait_base_ + wait_index_];
  for (int p = 0; p < 48; ++p) waits_[p] = e.low;
  for (int p = 48; p < 60; ++p) waits_[p] = e.mid;
  for (int p = 60; p < 64; ++p) waits_[p] = e.high;
}

void MainMemory::ReallocBanks() {
  // Nothing may keep pointing into the banks that go.
  memory_->AllocRead(slot_, 0, 0x8000, ram_.get());
  memory_->AllocWrite(slot_, 0, 0x8000, ram_.get());
  low_read_ = read6000_ = low_write_ = ram_.get();
  ext_.reset();
  banks_ = 0;
  if (configured_banks_ > 0) {
    ext_.reset(new (std::nothrow) uint8_t[size_t(configured_banks_) * kBankSize]());
    if (ext_) banks_ = configured_banks_;
  }
}

void MainMemory::Reset() {
  switch_byte_ = uint8_t(bus_->In(0x31));
  wait_base_ = ((bus_->In(0x6E) & kClock4MHz) ? 0 : 24) + ((switch_byte_ & kSwitchTextRam) ? 12 : 0);
  gvram_mapped_ = true;  // makes MapC000 take the RAM path afresh
  gvram_sel_ = 0;
  low_read_ = read6000_ = nullptr;
  if (banks_ != configured_banks_) ReallocBanks();
  memory_->AllocRead(slot_, 0x8000, 0x8000, &ram_[0x8000]);
  memory_->AllocWrite(slot_, 0x8000, 0x8000, &ram_[0x8000]);
  c000_ = -1;
  MapLow();
  MapWriteLow();
  MapRom6000();
  MapTextWindow();
  MapC000();
  MapF000();
}

void MainMemory::OnReset(ChipDevice* d, uint32_t, uint32_t) { static_cast<MainMemory*>(d)->Reset(); }

void MainMemory::MapLow() {
  const uint8_t* target;
  if ((port_e2_ & kE2ReadBank) && BankValid())
    target = Bank();
  else if (port31_ & kP31RamLow)
    target = ram_.get();
  else
    target = &rom_[(port31_ & kP31Rom1) ? kRom1 : kRom0];
  if (target == low_read_) return;
  low_read_ = target;
  memory_->AllocRead(slot_, 0, kLowReadEnd, const_cast<uint8_t*>(target));
}

void MainMemory::MapRom6000() {
  const uint8_t* target;
  if ((port_e2_ & kE2ReadBank) && BankValid())
    target = Bank() + 0x6000;
  else if ((port31_ & kP31Mask) == 0)
    target = (port71_ & kP71Rom0) ? &rom_[kRom0 + 0x6000]
                                  : &rom_[kExtRom + (port32_ & kP32ExtRomBank) * kExtRomBankSize];
  else if ((port31_ & kP31Mask) == kP31Rom1)
    target = &rom_[kRom1 + 0x6000];
  else
    target = &ram_[0x6000];
  if (target == read6000_) return;
  read6000_ = target;
  memory_->AllocRead(slot_, 0x6000, 0x2000, const_cast<uint8_t*>(target));
}

void MainMemory::MapWriteLow() {
  uint8_t* target = ((port_e2_ & kE2WriteBank) && BankValid()) ? Bank() : ram_.get();
  if (target == low_write_) return;
  low_write_ = target;
  memory_->AllocWrite(slot_, 0, 0x8000, target);
}

void MainMemory::MapTextWindow() {
  if (port31_ & kP31Mask) {
    memory_->AllocRead(slot_, kWindowBase, kWindowSize, &ram_[kWindowBase]);
    memory_->AllocWrite(slot_, kWindowBase, kWindowSize, &ram_[kWindowBase]);
  } else if (window_ <= kWindowDirectLimit) {
    memory_->AllocRead(slot_, kWindowBase, kWindowSize, &ram_[window_]);
    memory_->AllocWrite(slot_, kWindowBase, kWindowSize, &ram_[window_]);
  } else {
    // The window runs past 0xFFFF and wraps to the start of RAM.
    memory_->AllocReadFunc(slot_, kWindowBase, kWindowSize, &ReadTextWindow);
    memory_->AllocWriteFunc(slot_, kWindowBase, kWindowSize, &WriteTextWindow);
  }
}

uint32_t MainMemory::ReadTextWindow(void* owner, uint32_t address) {
  auto* self = static_cast<MainMemory*>(owner);
  return self->ram_[((address & 0x3FF) + self->window_) & 0xFFFF];
}

void MainMemory::WriteTextWindow(void* owner, uint32_t address, uint32_t data) {
  auto* self = static_cast<MainMemory*>(owner);
  self->ram_[((address & 0x3FF) + self->window_) & 0xFFFF] = uint8_t(data);
}

void MainMemory::MapF000() {
  if (gvram_mapped_) return;
  bool text = !(port32_ & kP32NoTextRam) && (switch_byte_ & kSwitchTextRam);
  uint8_t* target = text ? text_ram_.get() : &ram_[kTextRamBase];
  memory_->AllocRead(slot_, kTextRamBase, kTextRamSize, target);
  memory_->AllocWrite(slot_, kTextRamBase, kTextRamSize, target);
}

// ---- the memory viewer's query: the map functions' choices, read back ----

int MainMemory::QueryRead(uint32_t address) const {
  uint32_t a = address & 0xFFFF;
  if (a >= 0x8000) return QueryHigh(a);
  if ((port_e2_ & kE2ReadBank) && BankValid()) return kQueryBank + port_e3_;
  if (a < kLowReadEnd) {
    if (port31_ & kP31RamLow) return kQueryRam;
    return (port31_ & kP31Rom1) ? kQueryRom1 : kQueryRom0;
  }
  if ((port31_ & kP31Mask) == 0)
    return (port71_ & kP71Rom0) ? kQueryRom0 : kQueryExtRom + (port32_ & kP32ExtRomBank);
  return (port31_ & kP31Mask) == kP31Rom1 ? kQueryRom1 : kQueryRam;
}

int MainMemory::QueryWrite(uint32_t address) const {
  uint32_t a = address & 0xFFFF;
  if (a >= 0x8000) return QueryHigh(a);
  return ((port_e2_ & kE2WriteBank) && BankValid()) ? kQueryBank + port_e3_ : kQueryRam;
}

int MainMemory::QueryHigh(uint32_t a) const {
  if (a < kGvramBase) return kQueryRam;  // the text window is main RAM too
  if (port32_ & kP32GvramAccess) {
    if (port35_ & kP35Alu) return kQueryAlu;
  } else if (gvram_sel_ < 3) {
    return kQueryPlane + gvram_sel_;
  }
  bool text = !(port32_ & kP32NoTextRam) && (switch_byte_ & kSwitchTextRam);
  return (a >= kTextRamBase && text) ? kQueryTextRam : kQueryRam;
}

// ---- ports ----

// port 0x31: ROM / RAM selection of 0x0000-0x7FFF (bits 1-2; the other bits
// belong to the screen device and the tape)
void MainMemory::Out31(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  uint8_t v = uint8_t(data & kP31Mask);
  if (v == self->port31_) return;
  self->port31_ = v;
  self->MapLow();
  self->MapRom6000();
  self->MapTextWindow();
}

// port 0x32: extension ROM bank (bits 0-1), fast text RAM off (bit 4),
// GVRAM through the ALU (bit 6)
void MainMemory::Out32(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  uint8_t changed = uint8_t(self->port32_ ^ data);
  self->port32_ = uint8_t(data);
  if (changed & kP32ExtRomBank) self->MapRom6000();
  if (changed & kP32GvramAccess) self->MapC000();
  if (changed & (kP32NoTextRam | kP32GvramAccess)) self->MapF000();
}

// port 0x34: ALU operation per plane i, bits (i + 4, i): 00 reset, 01 set,
// 10 invert, 11 keep
void MainMemory::Out34(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  self->port34_ = uint8_t(data);
  self->reset_mask_ = self->set_mask_ = self->invert_mask_ = 0;
  for (int i = 0; i < 3; ++i) {
    uint32_t lane = 0xFFu << (8 * i);
    switch (((data >> (i + 3)) & 2) | ((data >> i) & 1)) {
      case 0: self->reset_mask_ |= lane; break;
      case 1: self->set_mask_ |= lane; break;
      case 2: self->invert_mask_ |= lane; break;
      default: break;
    }
  }
}

// port 0x35: ALU on (bit 7), write mode (bits 4-5), compare colour (bits 0-2)
void MainMemory::Out35(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  self->port35_ = uint8_t(data);
  self->compare_ = 0;
  for (int i = 0; i < 3; ++i)
    if (data & (1u << i)) self->compare_ |= 0xFFu << (8 * i);
  if (data & kP35Alu) self->gvram_sel_ = 3;
  self->MapC000();
  self->MapF000();
}

// ports 0x5C-0x5F: plane 0, 1, 2 or main RAM at 0xC000
void MainMemory::Out5C(ChipDevice* d, uint32_t port, uint32_t) {
  auto* self = static_cast<MainMemory*>(d);
  self->gvram_sel_ = uint8_t(port & 3);
  self->MapC000();
  self->MapF000();
}

// port 0x70: text window offset
void MainMemory::Out70(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  self->window_ = (data & 0xFF) << 8;
  if (!(self->port31_ & kP31Mask)) self->MapTextWindow();
}

// port 0x71: extension ROM select
void MainMemory::Out71(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  self->port71_ = uint8_t(data | self->port71_mask_);
  if (!(self->port31_ & kP31Mask)) self->MapRom6000();
}

// port 0x78: text window one page on
void MainMemory::Out78(ChipDevice* d, uint32_t, uint32_t) {
  auto* self = static_cast<MainMemory*>(d);
  self->window_ = (self->window_ + 0x100) & 0xFF00;
  if (!(self->port31_ & kP31Mask)) self->MapTextWindow();
}

// port 0x99: no memory behind it in this machine
void MainMemory::Out99(ChipDevice* d, uint32_t, uint32_t) { static_cast<MainMemory*>(d)->port99_ = 0; }

// port 0xE2: extended RAM for reads (bit 0) and writes (bit 4)
void MainMemory::OutE2(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  self->port_e2_ = uint8_t(data);
  self->MapLow();
  self->MapRom6000();
  self->MapWriteLow();
}

// port 0xE3: extended RAM bank
void MainMemory::OutE3(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  self->port_e3_ = int(data & 0xFF);
  self->MapLow();
  self->MapRom6000();
  self->MapWriteLow();
}

// port 0xF0: kept (no bank ROM is fitted)
void MainMemory::OutF0(ChipDevice* d, uint32_t, uint32_t data) { static_cast<MainMemory*>(d)->port_f0_ = uint8_t(data); }

// port 0xF1: bank ROM switch, nothing behind it
void MainMemory::OutF1(ChipDevice*, uint32_t, uint32_t) {}

// pseudo-port 0x10B: vertical retrace, and whether the display runs
void MainMemory::OnVrtc(ChipDevice* d, uint32_t, uint32_t data) {
  auto* self = static_cast<MainMemory*>(d);
  bool stopped = !self->crtc_ || !(self->crtc_->GetStatus() & kCrtDisplayRunning);
  self->wait_index_ = (self->wait_index_ & ~(kWaitRetrace | kWaitDisplayStopped)) |
                      ((data & 1) ? kWaitRetrace : 0) | (stopped ? kWaitDisplayStopped : 0);
  self->UpdateWait();
}

uint32_t MainMemory::In32(ChipDevice* d, uint32_t) { return static_cast<MainMemory*>(d)->port32_; }

uint32_t MainMemory::In5C(ChipDevice* d, uint32_t) {
  static constexpr uint8_t kSelection[4] = {0xF9, 0xFA, 0xFC, 0xF8};
  return kSelection[static_cast<MainMemory*>(d)->gvram_sel_ & 3];
}

uint32_t MainMemory::In70(ChipDevice* d, uint32_t) { return static_cast<MainMemory*>(d)->window_ >> 8; }

uint32_t MainMemory::In71(ChipDevice* d, uint32_t) { return static_cast<MainMemory*>(d)->port71_; }

uint32_t MainMemory::InE2(ChipDevice* d, uint32_t) {
  return uint8_t(~static_cast<MainMemory*>(d)->port_e2_ | ~(kE2ReadBank | kE2WriteBank));
}

uint32_t MainMemory::InE3(ChipDevice* d, uint32_t) { return uint32_t(static_cast<MainMemory*>(d)->port_e3_); }

}  // namespace machine
