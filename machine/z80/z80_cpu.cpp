/*
 * Implements the out-of-line parts of Z80Core and the device side of Z80Cpu. Pages start on
 * default handlers until the machine binds memory. Init takes the port chains from the bus, and
 * Reset either zeroes the clock or, inside a slice, keeps it and defers the rest. Port access
 * hands the remaining clock count to handlers through progress_ and re-caches the code page after
 * an OUT. A 64-byte status record saves and restores the registers and the clock.
 */
#include "machine/z80/z80_cpu.h"

namespace machine {

namespace {

// Until the machine binds its maps, every read gives 0xFF and every write is dropped.
uint32_t DefaultRead(void*, uint32_t) { return 0xFF; }
void DefaultWrite(void*, uint32_t, uint32_t) {}

// The position in this array is the OUT index: 0 resets, 1 sets the interrupt line, 2 is Nmi.
constexpr PortOutHandler kOutHandlers[] = {&Z80Cpu::Reset, &Z80Cpu::SetIrq, &Z80Cpu::Nmi};
constexpr DeviceDesc kDesc = {nullptr, kOutHandlers};

}  // namespace

Z80Core::Z80Core() {
  for (int p = 0; p < kPages; ++p) {
    read_pages_[p] = {nullptr, &DefaultRead, nullptr, nullptr};
    write_pages_[p] = {nullptr, nullptr, &DefaultWrite, nullptr};
  }
  Reset();
}

const DeviceDesc* Z80Cpu::GetDesc() const { return &kDesc; }

// With a null bus the chains stay null, so InPort gives 0xFF and OutPort only re-caches the code
// page.
bool Z80Core::Init(MemoryManager*, PortBus* bus, uint32_t ack_port) {
  if (bus) {
    in_heads_ = bus->InHeads();
    out_heads_ = bus->OutHeads();
    sync_ = bus->SyncFlags();
    ports_ = bus->Ports();
  }
  ack_port_ = ack_port;
  return true;
}

void Z80Core::Reset() {
  if (in_slice_) {
    // Zeroing a clock inside a slice would turn the slice's count negative
    // and leave the two processors' clocks far apart: the clock keeps the
    // slice's time. A processor reset by its own instruction ends its run
    // there, and the registers are cleared again when the instruction ends,
    // so that what the instruction does after the port access is undone.
    ResetRegisters();
    if (running_ == this) {
      reset_pending_ = 1;
      if (in_run_) ShortenRun(*this, 0xFFFFFFFFu);
    }
    return;
  }
  ResetRegisters();
  SetClock(0);
}

// latch_ and the clock are left alone. Dropping the window makes the next fetch cache the page of
// address 0.
void Z80Core::ResetRegisters() {
  reset_pending_ = 0;
  a_ = f_ = r_ = i_ = r7_ = im_ = iff1_ = iff2_ = 0;
  bc_.w = de_.w = hl_.w = ix_.w = iy_.w = sp_.w = 0;
  af2_.w = bc2_.w = de2_.w = hl2_.w = 0;
  pc_ = 0;
  DropCodeWindow();
  irq_ = 0;
  halted_ = 0;
}

void Z80Cpu::Reset(ChipDevice* device, uint32_t, uint32_t) { static_cast<Z80Cpu*>(device)->Reset(); }

// Only the low 8 bits of data become the line level; AcceptInterrupt treats any non-zero value as
// raised.
void Z80Cpu::SetIrq(ChipDevice* device, uint32_t, uint32_t data) {
  static_cast<Z80Cpu*>(device)->SetIrqLine(uint8_t(data));
}

void Z80Cpu::Nmi(ChipDevice*, uint32_t, uint32_t) {}

// Each 16-bit pair is stored as a 32-bit little-endian word from byte 4 on. Single bytes follow at
// 48 through 58, the version at 59 and the clock at 60, filling kStatusSize bytes.
bool Z80Cpu::SaveStatus(uint8_t* b) {
  b[0] = f_;
  b[1] = a_;
  b[2] = 0;
  b[3] = r_;
  WriteLE32(b + 4, hl_.w);
  WriteLE32(b + 8, de_.w);
  WriteLE32(b + 12, bc_.w);
  WriteLE32(b + 16, ix_.w);
  WriteLE32(b + 20, iy_.w);
  WriteLE32(b + 24, sp_.w);
  WriteLE32(b + 28, af2_.w);
  WriteLE32(b + 32, hl2_.w);
  WriteLE32(b + 36, de2_.w);
  WriteLE32(b + 40, bc2_.w);
  WriteLE32(b + 44, pc_ & 0xFFFF);
  b[48] = i_;
  b[49] = r_;
  b[50] = r7_;
  b[51] = im_;
  b[52] = iff1_;
  b[53] = iff2_;
  b[54] = b[55] = 0;
  b[56] = irq_;
  b[57] = halted_;
  b[58] = latch_;
  b[59] = kStatusVersion;
  WriteLE32(b + 60, clock_);
  return true;
}

bool Z80Cpu::LoadStatus(const uint8_t* b) {
  // A record of another version is refused before any register changes.
  if (b[59] != kStatusVersion) return false;
  f_ = b[0];
  a_ = b[1];
  hl_.w = ReadLE16(b + 4);
  de_.w = ReadLE16(b + 8);
  bc_.w = ReadLE16(b + 12);
  ix_.w = ReadLE16(b + 16);
  iy_.w = ReadLE16(b + 20);
  sp_.w = ReadLE16(b + 24);
  af2_.w = ReadLE16(b + 28);
  hl2_.w = ReadLE16(b + 32);
  de2_.w = ReadLE16(b + 36);
  bc2_.w = ReadLE16(b + 40);
  pc_ = ReadLE16(b + 44);
  i_ = b[48];
  r_ = b[49];
  r7_ = b[50];
  // Out-of-range values from a damaged file are clamped.
  im_ = b[51] <= 2 ? b[51] : 2;
  iff1_ = b[52] ? 1 : 0;
  iff2_ = b[53] ? 1 : 0;
  irq_ = b[56] ? 1 : 0;
  halted_ = b[57] ? 1 : 0;
  latch_ = b[58];
  SetClock(ReadLE32(b + 60));
  DropCodeWindow();
  return true;
}

// r keeps bit 7 from r7_ and the low 7 bits from r_. With r7_ 0x80 and r_ 0x03 it is 0x83; with
// r7_ 0x00 and r_ 0x83 it is 0x03.
Z80Registers Z80Core::GetRegisters() const {
  Z80Registers r{};
  r.a = a_;
  r.f = FullF();
  r.bc = bc_.w;
  r.de = de_.w;
  r.hl = hl_.w;
  r.ix = ix_.w;
  r.iy = iy_.w;
  r.sp = sp_.w;
  r.pc = uint16_t(pc_);
  r.af2 = af2_.w;
  r.bc2 = bc2_.w;
  r.de2 = de2_.w;
  r.hl2 = hl2_.w;
  r.i = i_;
  r.r = uint8_t((r7_ & 0x80) | (r_ & 0x7F));
  r.im = im_;
  r.iff1 = iff1_;
  r.iff2 = iff2_;
  return r;
}

void Z80Core::SetRegisters(const Z80Registers& r) {
  a_ = r.a;
  // Loading f into both f_ and latch_ makes FullF return f unchanged; the same holds for r_ and
  // r7_.
  f_ = latch_ = r.f;
  bc_.w = r.bc;
  de_.w = r.de;
  hl_.w = r.hl;
  ix_.w = r.ix;
  iy_.w = r.iy;
  sp_.w = r.sp;
  pc_ = r.pc;
  af2_.w = r.af2;
  bc2_.w = r.bc2;
  de2_.w = r.de2;
  hl2_.w = r.hl2;
  i_ = r.i;
  r_ = r7_ = r.r;
  im_ = r.im <= 2 ? r.im : 2;
  iff1_ = r.iff1 ? 1 : 0;
  iff2_ = r.iff2 ? 1 : 0;
  halted_ = 0;
  DropCodeWindow();
}

// A word that starts on a page's last byte spans two pages, so each byte pays its own page's wait.
// 0x07FF reads page 1 then 0x0800 in page 2, and 0xFFFF wraps to 0. Otherwise a single page is
// charged twice.
uint16_t Z80Core::ReadWord(uint32_t address) {
  address &= 0xFFFF;
  if (((address + 1) & 0x3FF) == 0) {
    uint8_t lo = Read8(address);
    return uint16_t(lo | Read8(address + 1) << 8);
  }
  uint32_t page = address >> 10;
  remain_ += int32_t(2 * waits_[page]);
  const PageEntry& e = read_pages_[page];
  if (e.memory) {
    const uint8_t* p = e.memory + (address & 0x3FF);
    return uint16_t(p[0] | p[1] << 8);
  }
  uint32_t lo = e.read(e.owner, address) & 0xFF;
  return uint16_t(lo | (e.read(e.owner, address + 1) & 0xFF) << 8);
}

// A handler page receives the low byte first, then the high byte.
void Z80Core::WriteWord(uint32_t address, uint16_t data) {
  address &= 0xFFFF;
  if (((address + 1) & 0x3FF) == 0) {
    Write8(address, uint8_t(data));
    Write8(address + 1, uint8_t(data >> 8));
    return;
  }
  uint32_t page = address >> 10;
  remain_ += int32_t(2 * waits_[page]);
  const PageEntry& e = write_pages_[page];
  if (e.memory) {
    uint8_t* p = e.memory + (address & 0x3FF);
    p[0] = uint8_t(data);
    p[1] = uint8_t(data >> 8);
    return;
  }
  e.write(e.owner, address, data & 0xFF);
  e.write(e.owner, address + 1, data >> 8);
}

// code_start_ is the page base, so FetchImm hits while pc_ stays inside the page. 0x1234 caches
// page 4, base 0x1000.
void Z80Core::SetCodePage(uint32_t address) {
  address &= 0xFFFF;
  pc_ = address;
  uint32_t page = address >> 10;
  code_wait_ = waits_[page];
  const PageEntry& e = read_pages_[page];
  if (e.memory) {
    code_ = e.memory;
    code_start_ = address & 0xFC00;
  } else {
    DropCodeWindow();  // a handler page: every fetch goes through FetchByte
  }
}

// This is reached on a window miss. Masking wraps a pc_ past 0xFFFF to 0 and re-caches, charging
// the code wait once.
uint8_t Z80Core::FetchByte() {
  uint32_t address = pc_ & 0xFFFF;
  SetCodePage(address);
  remain_ += int32_t(code_wait_);
  pc_ = address + 1;
  const PageEntry& e = read_pages_[address >> 10];
  if (e.memory) return e.memory[address & 0x3FF];
  return uint8_t(e.read(e.owner, address));
}

// Every handler on the chain is ANDed into 0xFF. Handlers read and may change progress_, and
// whatever it then holds becomes remain_.
uint8_t Z80Core::InPort(uint32_t port) {
  if (port >= ports_ || !in_heads_) return 0xFF;
  progress_ = remain_;
  uint32_t v = 0xFF;
  for (PortInNode* n = &in_heads_[port]; n; n = n->next) v &= n->handler(n->device, port);
  remain_ = progress_;
  return uint8_t(v);
}

void Z80Core::OutPort(uint32_t port, uint8_t data) {
  port &= 0xFF;
  if (port < ports_ && out_heads_) {
    progress_ = remain_;
    for (PortOutNode* n = &out_heads_[port]; n; n = n->next) n->handler(n->device, port, data);
    remain_ = progress_;
  }
  // The write may have changed the memory map.
  SetCodePage(pc_);
}

bool Z80Core::CheckSyncSlow() {
  // The moment the instruction began, before its own clocks.
  uint32_t now = clock_ + (uint32_t(remain_ - int32_t(code_wait_)) << clock_shift_);
  // The signed difference keeps the comparison right across clock wraparound.
  if (int32_t(sync_limit_ - now) >= 0) return true;
  clock_ = now;
  remain_ = 0;
  // remain_ 0 ends the run, and PC steps back over the two-byte port instruction so it runs again
  // later.
  pc_ = (pc_ - 2) & 0xFFFF;
  return false;
}

// The vector is read from the acknowledge port in every mode.
void Z80Core::AcceptInterrupt() {
  if (!(iff1_ && irq_)) return;
  if (halted_) {
    // A halted PC points at the HALT, so it is advanced first and the pushed return address
    // follows it.
    pc_ = (pc_ + 1) & 0xFFFF;
    halted_ = 0;
  }
  ++r_;
  iff1_ = 0;
  uint8_t vector = InPort(ack_port_);
  uint16_t pc = uint16_t(pc_);
  switch (im_) {
    case 0:  // the vector is not executed: the interrupt is consumed
      remain_ += 13;
      break;
    case 1:
      Push(pc);
      JumpTo(0x0038);
      remain_ += 13;
      break;
    default: {
      // In mode 2 the table address is I:vector. With I 0x80 and vector 0x10 the target is the
      // word at 0x8010.
      uint16_t target = ReadWord(uint32_t(i_) << 8 | vector);
      Push(pc);
      JumpTo(target);
      remain_ += 19;
      break;
    }
  }
}

}  // namespace machine
