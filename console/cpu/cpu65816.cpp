/*
 * Runs the processor's life cycle around the opcode tables: reset, the NMI and IRQ lines,
 * interrupt entry, the code-page and direct-page cost caches, status packing, state chunks and
 * register access. The line levels sit in a bus latch byte that the CPU, WAI and GetLine all read.
 * Any path that changes PB:PC, D or the width bits must reselect the table and refresh both caches
 * before the next Step, as Reset, LoadState and SetRegisters do.
 */
#include "console/cpu/cpu65816.h"

#include <cstring>

#include "console/core/bus.h"
#include "console/core/registers.h"
#include "console/core/types.h"
#include "console/cpu/cpu65816_access.h"

namespace console {
namespace {

// Bank 0 seen through a fallback block: 64 KB plus the block's own guards.
constexpr size_t kFallbackSize = 0x10000;

}  // namespace

// Starts on table 3 (8-bit A and index), matching the emulation-mode widths. fillFF_ and sink_ are
// 64 KB blocks for pages that are not host memory.
Cpu65816::Cpu65816(Bus& bus)
    : table_(Cpu65816OpTables[3].data()),
      bus_(bus),
      pages_(bus.pages),
      fillFF_(kFallbackSize, 0xFF),
      sink_(kFallbackSize, 0) {
  // Until the first reset the caches still point at real memory.
  RefreshCodePage(true);
  RefreshDirectPage();
}

void Cpu65816::Reset() {
  d_ = 0;
  s_ = 0x1FF;
  db_ = pb_ = 0;
  a_ = x_ = y_ = 0;
  e_ = 1;
  i_ = 1;
  mx_ = 3;
  n_ = v_ = dFlag_ = z_ = c_ = 0;
  waiting_ = 0;
  SelectTable();
  // PC comes from the cartridge's reset vector, and PB stays 0.
  pc_ = bus_.cartridge.VectorAt(Cartridge::kReset);
  cost_ = 0;
  // Forced, because codePage_ may already hold the same page number from before the reset.
  RefreshCodePage(true);
  RefreshDirectPage();
}

void Cpu65816::SetLine(int line, bool level) {
  uint8_t& lines = bus_.latches[latch::kLines];
  if (line == kLineNmi) {
    if (!level) {
      lines &= uint8_t(~kLineBitNmi);
      return;
    }
    // NMI fires only on a low-to-high change. Holding the line high does not enter the handler
    // again until it has dropped.
    const bool edge = !(lines & kLineBitNmi);
    lines |= kLineBitNmi;
    if (edge) {
      if (waiting_) {
        // A waiting processor has PC parked on its WAI or STP opcode. Stepping past it makes the
        // handler return to the instruction that follows.
        pc_ = uint16_t(pc_ + 1);
        waiting_ = 0;
      }
      Interrupt(1);
    }
  } else if (line == kLineIrq) {
    if (!level) {
      lines &= uint8_t(~kLineBitIrq);
      return;
    }
    if (waiting_) {
      pc_ = uint16_t(pc_ + 1);
      waiting_ = 0;
    }
    lines |= kLineBitIrq;
    if (!i_) Interrupt(2);
  }
}

bool Cpu65816::GetLine(int line) const {
  const uint8_t lines = bus_.latches[latch::kLines];
  if (line == kLineNmi) return lines & kLineBitNmi;
  if (line == kLineIrq) return lines & kLineBitIrq;
  return false;
}

bool Cpu65816::IsWaiting() const { return waiting_ != 0; }

void Cpu65816::Interrupt(int kind) {
  // The pushes below add their stack cost to cost_. Restoring the saved value keeps interrupt
  // entry free for the instruction that triggered it.
  const int kept = cost_;
  if (!e_) {
    // Native mode pushes PB, PC and P (4 bytes). Emulation mode pushes only PC and P.
    Push8(uint8_t(pb_ >> 16));
    Push16(pc_);
    Push8(PackP());
  } else {
    Push16(pc_);
    Push8(PackP());
  }
  pb_ = 0;
  i_ = 1;
  dFlag_ = 0;
  Cartridge::Vector vector;
  if (kind == 1)
    vector = e_ ? Cartridge::kEmulationNmi : Cartridge::kNativeNmi;
  else
    vector = e_ ? Cartridge::kEmulationIrq : Cartridge::kNativeIrq;
  pc_ = bus_.cartridge.VectorAt(vector);
  // Not forced: the page is recomputed from the bank 0 vector target and is reloaded only if it
  // changed.
  RefreshCodePage();
  cost_ = kept;
}

void Cpu65816::TakePendingIrq() {
  if (!i_ && (bus_.latches[latch::kLines] & kLineBitIrq)) Interrupt(2);
}

void Cpu65816::RefreshCodePage(bool force) {
  const int page = PageTables::PageOf(pb_ | pc_);
  if (page == codePage_ && !force) return;
  codePage_ = page;
  const uintptr_t entry = pages_.read[page];
  // Code runs from host memory only; any other page fetches 0xFF, which
  // never reaches outside memory.
  codeBase_ = PageTables::IsMemory(entry) ? entry : reinterpret_cast<uintptr_t>(fillFF_.data());
  const int c = pages_.cost8[page];
  // The multiples are precomputed for the handlers. With a cost8 of 8 they are 16, 24 and 32, and
  // c1p6_ is 14, matching the field defaults.
  c1_ = c;
  c2_ = 2 * c;
  c3_ = 3 * c;
  c4_ = 4 * c;
  c1p6_ = c + 6;
}

void Cpu65816::RefreshDirectPage() {
  // Example: D=0x0100 gives dpx_ 0 and D=0x0123 gives 6. d_ >> 13 picks D's 8 KB page in bank 0,
  // so D=0x2100 uses page 1's cost16.
  dpx_ = (d_ & 0xFF) ? 6 : 0;
  dpCost2_ = dpx_ + pages_.cost16[d_ >> 13];
}

uint8_t Cpu65816::PackP() const {
  // The two width bits occupy bits 5-4 (M then X), so mx_=3 packs as 0x30.
  return uint8_t(n_ << 7 | v_ << 6 | mx_ << 4 | dFlag_ << 3 | i_ << 2 | z_ << 1 | c_);
}

void Cpu65816::UnpackP(uint8_t p) {
  n_ = (p >> 7) & 1;
  v_ = (p >> 6) & 1;
  mx_ = (p >> 4) & 3;
  dFlag_ = (p >> 3) & 1;
  i_ = (p >> 2) & 1;
  z_ = (p >> 1) & 1;
  c_ = p & 1;
}

void Cpu65816::ApplyPulledP(uint8_t p) {
  UnpackP(p);
  // Setting X truncates the index registers to their low bytes.
  if (mx_ & 1) {
    x_ &= 0xFF;
    y_ &= 0xFF;
  }
  // In emulation mode the current table is kept.
  if (!e_) SelectTable();
}

int Cpu65816::SaveState(StateChunk* chunks) {
  uint8_t* d = AddChunk(chunks[0], chunk::kProcessor, kStateSize);
  PutLe16(d + 0, a_);
  PutLe16(d + 2, x_);
  PutLe16(d + 4, y_);
  PutLe16(d + 6, d_);
  PutLe16(d + 8, s_);
  PutLe16(d + 10, reserved_);
  PutLe16(d + 12, pc_);
  PutLe32(d + 14, db_);
  PutLe32(d + 18, pb_);
  d[22] = PackP();
  d[23] = waiting_;
  return 1;
}

void Cpu65816::LoadState(const StateChunk* chunks, int count) {
  for (int i = 0; i < count; ++i) {
    const StateChunk& c = chunks[i];
    // Only the processor chunk is used; any other or incomplete entry is skipped.
    if (!c.name || !c.data || std::strcmp(c.name, chunk::kProcessor) != 0) continue;
    // A short chunk is refused whole rather than half applied.
    if (c.size < kStateSize) continue;
    const uint8_t* d = c.data;
    a_ = Le16(d + 0);
    x_ = Le16(d + 2);
    y_ = Le16(d + 4);
    d_ = Le16(d + 6);
    s_ = Le16(d + 8);
    reserved_ = Le16(d + 10);
    pc_ = Le16(d + 12);
    // Only the bank byte of the two bank words means anything.
    db_ = Le32(d + 14) & 0xFF0000;
    pb_ = Le32(d + 18) & 0xFF0000;
    UnpackP(d[22]);
    waiting_ = d[23] ? 1 : 0;
    if (!e_) {
      if (mx_ & 1) {
        x_ &= 0xFF;
        y_ &= 0xFF;
      }
      SelectTable();
    }
    // The caches must follow PB:PC and D before an IRQ entry reads them.
    RefreshCodePage(true);
    RefreshDirectPage();
    TakePendingIrq();
  }
  // In emulation mode the flags keep what was saved; only the table is forced.
  if (e_) table_ = Cpu65816OpTables[3].data();
  RefreshCodePage(true);
  RefreshDirectPage();
}

Cpu65816::Registers Cpu65816::GetRegisters() const {
  Registers r;
  r.a = a_;
  r.x = x_;
  r.y = y_;
  r.d = d_;
  r.s = s_;
  r.pc = pc_;
  // The bank words are shifted back down to plain bank bytes.
  r.db = uint8_t(db_ >> 16);
  r.pb = uint8_t(pb_ >> 16);
  r.p = PackP();
  r.e = e_ != 0;
  r.waiting = waiting_ != 0;
  return r;
}

void Cpu65816::SetRegisters(const Registers& r) {
  a_ = r.a;
  x_ = r.x;
  y_ = r.y;
  d_ = r.d;
  s_ = r.s;
  pc_ = r.pc;
  db_ = uint32_t(r.db) << 16;
  pb_ = uint32_t(r.pb) << 16;
  e_ = r.e ? 1 : 0;
  waiting_ = r.waiting ? 1 : 0;
  UnpackP(r.p);
  // The index high bytes are cleared whenever X is set, in either mode.
  if (mx_ & 1) {
    x_ &= 0xFF;
    y_ &= 0xFF;
  }
  if (e_)
    table_ = Cpu65816OpTables[3].data();
  else
    SelectTable();
  RefreshCodePage(true);
  RefreshDirectPage();
}

}  // namespace console
