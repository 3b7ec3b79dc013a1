/*
 * Holds the console's memories and register block, and builds the page tables that route every
 * access. Each 64 KB bank is eight 8 KB pages, with kinds such as host memory, I/O, battery window
 * or unmapped, and a clock cost per access size. Reset clears state and calls BuildPageTables,
 * which lays out the fixed map, mirrors it into the upper banks and then lets an attached mapper
 * overwrite the cartridge's pages. UpdateRomSpeed later changes only the ROM costs. ReadIo8 and
 * WriteIo8 dispatch non-memory pages by kind, and kIoCallbacks hands them to the processor as
 * function pointers. SaveState and LoadState move the memories as nine named chunks in kBusChunks
 * order.
 */
#include "console/core/bus.h"

#include <algorithm>
#include <cstring>

#include "console/core/mapper.h"

namespace console {
namespace {

// Clocks per 8-bit access, stored in cost8. BuildPageTables sets the 16- and 24-bit costs to two
// and three times these.
constexpr int kRamCost = 8;
constexpr int kIoCost = 6;

// Expected size of each named chunk for LoadState. The battery entry is resolved at load time from
// the current cartridge's SramBytes, so it follows whichever game is loaded.
struct ChunkLayout {
  const char* name;
  int size;  // -1: the battery RAM's size
};
// Index k must name the same memory as chunks[k] in SaveState and targets[k] in LoadState.
constexpr ChunkLayout kBusChunks[9] = {
    {chunk::kWorkRam, Bus::kWorkRamSize},
    {chunk::kBatteryRam, -1},
    {chunk::kVram, Bus::kVramSize},
    {chunk::kOam, Bus::kOamSize},
    {chunk::kCgram, Bus::kCgramSize},
    {chunk::kRegisterFile, reg::kSize},
    {chunk::kLatches, latch::kSize},
    {chunk::kHdmaRecords, Dma::kChannels * hdmarec::kSize},
    {chunk::kSoundPorts, Bus::kSoundPortCount},
};

}  // namespace

// mapper_ is still null here, so the first build lays out only the fixed map.
Bus::Bus() { Reset(); }

Bus::~Bus() { cartridge.Free(); }

void Bus::Reset() {
  registers.fill(0);
  latches.fill(0);
  hdma.fill(0);
  // Sound RAM is cleared only below $FFC0; the top 64 bytes keep whatever they held.
  std::fill(soundRam.begin(), soundRam.begin() + 0xFFC0, 0);
  std::memset(workRam.data(), 0xFF, kWorkRamSize);
  vram.fill(0);
  for (int ch = 0; ch < Dma::kChannels; ++ch)
    registers[reg::kDmaChannels + ch * reg::kDmaChannelSize + dmareg::kBbad] = 0xFF;
  soundPorts.fill(0);
  PutLe32(&latches[latch::kVblankStart], 225);
  PutLe32(&latches[latch::kFirstVisible], 1);
  // Rebuilding here reapplies an attached mapper's map on every reset.
  BuildPageTables();
}

void Bus::BuildPageTables() {
  // Every page starts as unmapped with cost 8, so any page not assigned below reads $FF through
  // ReadIo8.
  for (int p = 0; p < PageTables::kPages; ++p) pages.MapKind(p, PageUnmapped, PageUnmapped, 8);
  // In banks $00-$3F, page 0 ($0000-$1FFF) shows the first 8 KB of work RAM and pages 1-2
  // ($2000-$5FFF) are I/O.
  for (int bank = 0; bank < 0x40; ++bank) {
    pages.MapMemory(bank * 8, workRam.data(), true, kRamCost);
    pages.MapKind(bank * 8 + 1, PageIo, PageIo, kIoCost);
    pages.MapKind(bank * 8 + 2, PageIo, PageIo, kIoCost);
  }
  for (int k = 0; k < 8; ++k) {
    // Banks $7E and $7F together expose all 128 KB. For example, page $7F*8+3 maps work RAM offset
    // $10000 + 3*8192 = $16000.
    pages.MapMemory(0x7E * 8 + k, workRam.data() + k * 8192, true, kRamCost);
    pages.MapMemory(0x7F * 8 + k, workRam.data() + 0x10000 + k * 8192, true, kRamCost);
  }
  // Banks $80-$FF mirror $00-$7F; the mapper then overwrites the cartridge's pages.
  for (int p = 0; p < 1024; ++p) {
    pages.read[1024 + p] = pages.read[p];
    pages.write[1024 + p] = pages.write[p];
    pages.cost8[1024 + p] = pages.cost8[p];
  }
  // The mapper runs after the mirror so its cartridge pages win. It runs before the cost loop so
  // its cost8 values also get 16- and 24-bit costs.
  if (mapper_) mapper_->BuildMap();
  for (int p = 0; p < PageTables::kPages; ++p) {
    // A cost8 of 6 gives 12 and 18; a cost8 of 8 gives 16 and 24.
    pages.cost16[p] = uint8_t(2 * pages.cost8[p]);
    pages.cost24[p] = uint8_t(3 * pages.cost8[p]);
  }
}

void Bus::UpdateRomSpeed() {
  // MEMSEL bit 0 set picks 6 clocks per byte; clear picks 8.
  const int c = (registers[reg::kMemsel] & 1) ? 6 : 8;
  auto set = [&](int p) {
    pages.cost8[p] = uint8_t(c);
    pages.cost16[p] = uint8_t(2 * c);
    pages.cost24[p] = uint8_t(3 * c);
  };
  const bool hi = cartridge.IsHiRom();
  // Only banks $80-$FF change. In HiROM, banks $C0-$FF take all eight pages; every other bank
  // changes only pages 4-7 ($8000-$FFFF).
  for (int bank = 0x80; bank <= 0xFF; ++bank) {
    if (hi && bank >= 0xC0) {
      for (int k = 0; k < 8; ++k) set(bank * 8 + k);
    } else {
      for (int k = 4; k < 8; ++k) set(bank * 8 + k);
    }
  }
}

// Fills chunks[0..8], so the caller's array needs nine entries; the returned count is always 9.
int Bus::SaveState(StateChunk* chunks) {
  uint8_t* d;
  d = AddChunk(chunks[0], chunk::kWorkRam, kWorkRamSize);
  std::memcpy(d, workRam.data(), kWorkRamSize);
  // With no battery RAM the chunk has size 0 and nothing is copied.
  const uint32_t sram = uint32_t(cartridge.SramBytes());
  d = AddChunk(chunks[1], chunk::kBatteryRam, sram);
  if (sram) std::memcpy(d, cartridge.Sram(), sram);
  std::memcpy(AddChunk(chunks[2], chunk::kVram, kVramSize), vram.data(), kVramSize);
  std::memcpy(AddChunk(chunks[3], chunk::kOam, kOamSize), oam.data(), kOamSize);
  std::memcpy(AddChunk(chunks[4], chunk::kCgram, kCgramSize), cgram.data(), kCgramSize);
  std::memcpy(AddChunk(chunks[5], chunk::kRegisterFile, reg::kSize), registers.data(), reg::kSize);
  std::memcpy(AddChunk(chunks[6], chunk::kLatches, latch::kSize), latches.data(), latch::kSize);
  std::memcpy(AddChunk(chunks[7], chunk::kHdmaRecords, uint32_t(hdma.size())), hdma.data(), hdma.size());
  std::memcpy(AddChunk(chunks[8], chunk::kSoundPorts, kSoundPortCount), soundPorts.data(), kSoundPortCount);
  return 9;
}

// Chunks are matched by name, so their order does not matter and unknown names are ignored. A
// repeated name is applied again, and the later copy wins. A longer chunk contributes only its
// first size bytes.
void Bus::LoadState(const StateChunk* chunks, int count) {
  uint8_t* targets[9] = {workRam.data(), cartridge.Sram(), vram.data(),     oam.data(), cgram.data(),
                         registers.data(), latches.data(), hdma.data(), soundPorts.data()};
  for (int i = 0; i < count; ++i) {
    const StateChunk& c = chunks[i];
    if (!c.name || !c.data) continue;
    for (int k = 0; k < 9; ++k) {
      if (std::strcmp(c.name, kBusChunks[k].name) != 0) continue;
      size_t size = kBusChunks[k].size < 0 ? cartridge.SramBytes() : size_t(kBusChunks[k].size);
      // A chunk shorter than its fixed size is refused whole rather than half applied.
      if (c.size >= size && size && targets[k]) std::memcpy(targets[k], c.data, size);
    }
  }
  // The restored MEMSEL may differ, so ROM page costs are recomputed; the rest of the page tables
  // is left as it stands.
  UpdateRomSpeed();
}

// The address is cut to the window and then wrapped by the battery size. With mask $1FFF and 2048
// bytes, address $6812 becomes $0812 and then $12. Without battery RAM the read is $FF.
uint8_t Bus::ReadSramWindow(uint32_t address, uint32_t mask) {
  size_t size = cartridge.SramBytes();
  if (!size || !cartridge.Sram()) return 0xFF;
  return cartridge.Sram()[(address & mask) % size];
}

// Uses the same indexing as ReadSramWindow; writes are dropped when there is no battery RAM.
void Bus::WriteSramWindow(uint32_t address, uint32_t mask, uint8_t value) {
  size_t size = cartridge.SramBytes();
  if (!size || !cartridge.Sram()) return;
  cartridge.Sram()[(address & mask) % size] = value;
}

uint8_t Bus::ReadIo8(uint32_t address) {
  // Masking to 24 bits makes $FFFFFF + 1 in a multi-byte access wrap to $000000.
  address &= 0xFFFFFF;
  switch (PageTables::KindOf(pages.read[PageTables::PageOf(address)])) {
    case PageIo: return ReadRegister(uint16_t(address));
    case PageSramWindow32K: return ReadSramWindow(address, 0x7FFF);
    case PageSramWindow8K: return ReadSramWindow(address, 0x1FFF);
    default: return 0xFF;  // unmapped, or host memory reached through a split access
  }
}

void Bus::WriteIo8(uint32_t address, uint8_t value) {
  address &= 0xFFFFFF;
  // The kind comes from the write table, which the mapper may set differently from the read table.
  switch (PageTables::KindOf(pages.write[PageTables::PageOf(address)])) {
    case PageIo: WriteRegister(uint16_t(address), value); break;
    case PageSramWindow32K: WriteSramWindow(address, 0x7FFF, value); break;
    case PageSramWindow8K: WriteSramWindow(address, 0x1FFF, value); break;
    default: break;
  }
}

uint16_t Bus::ReadIo16(uint32_t address) {
  // The low byte is read in its own statement so its side effects happen before the high byte's.
  // Each byte is routed by its own page.
  uint8_t lo = ReadIo8(address);
  return uint16_t(lo | ReadIo8(address + 1) << 8);
}

uint32_t Bus::ReadIo24(uint32_t address) {
  uint32_t v = ReadIo8(address);
  v |= uint32_t(ReadIo8(address + 1)) << 8;
  return v | uint32_t(ReadIo8(address + 2)) << 16;
}

void Bus::WriteIo16(uint32_t address, uint16_t value) {
  WriteIo8(address, uint8_t(value));
  WriteIo8(address + 1, uint8_t(value >> 8));
}

// Captureless lambdas convert to plain function pointers, listed in IoCallbacks field order.
const IoCallbacks kIoCallbacks = {
    [](Bus& b, uint32_t a) { return b.ReadIo8(a); },
    [](Bus& b, uint32_t a) { return b.ReadIo16(a); },
    [](Bus& b, uint32_t a) { return b.ReadIo24(a); },
    [](Bus& b, uint32_t a, uint8_t v) { b.WriteIo8(a, v); },
    [](Bus& b, uint32_t a, uint16_t v) { b.WriteIo16(a, v); },
};

}  // namespace console
