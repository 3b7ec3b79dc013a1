// The processor's memory accesses: one page look-up, one cost addition, then
// host memory or the bus's I/O entry points. Included by the processor's own
// sources only, so the handlers inline them.
#pragma once

#include "console/core/bus.h"
#include "console/cpu/cpu65816.h"

namespace console {

namespace cpu_detail {
inline uint8_t* At(uintptr_t base, uint32_t offset) {
  return reinterpret_cast<uint8_t*>(base + offset);
}
inline uint16_t HostLoad16(uintptr_t base, uint32_t offset) {
  const uint8_t* p = At(base, offset);
  return uint16_t(p[0] | p[1] << 8);
}
inline void HostStore16(uintptr_t base, uint32_t offset, uint16_t v) {
  uint8_t* p = At(base, offset);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
}  // namespace cpu_detail

// Multi-byte accesses to host memory use the first byte's mapping for every
// byte: the blocks' guard space covers the bytes past a page or a bank.
inline uint8_t Cpu65816::Read8(uint32_t address) {
  address &= 0xFFFFFF;
  const int page = PageTables::PageOf(address);
  cost_ += pages_.cost8[page];
  const uintptr_t entry = pages_.read[page];
  if (PageTables::IsMemory(entry)) [[likely]]
    return *cpu_detail::At(entry, address & 0xFFFF);
  return kIoCallbacks.read8(bus_, address);
}

inline uint16_t Cpu65816::Read16(uint32_t address) {
  address &= 0xFFFFFF;
  const int page = PageTables::PageOf(address);
  cost_ += pages_.cost16[page];
  const uintptr_t entry = pages_.read[page];
  if (PageTables::IsMemory(entry)) [[likely]]
    return cpu_detail::HostLoad16(entry, address & 0xFFFF);
  return kIoCallbacks.read16(bus_, address);
}

inline uint32_t Cpu65816::Read24(uint32_t address) {
  address &= 0xFFFFFF;
  const int page = PageTables::PageOf(address);
  cost_ += pages_.cost24[page];
  const uintptr_t entry = pages_.read[page];
  if (PageTables::IsMemory(entry)) [[likely]] {
    const uint8_t* p = cpu_detail::At(entry, address & 0xFFFF);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  }
  return kIoCallbacks.read24(bus_, address) & 0xFFFFFF;
}

inline void Cpu65816::Write8(uint32_t address, uint8_t value) {
  address &= 0xFFFFFF;
  const int page = PageTables::PageOf(address);
  cost_ += pages_.cost8[page];
  const uintptr_t entry = pages_.write[page];
  if (PageTables::IsMemory(entry)) [[likely]] {
    *cpu_detail::At(entry, address & 0xFFFF) = value;
    return;
  }
  kIoCallbacks.write8(bus_, address, value);
}

inline void Cpu65816::Write16(uint32_t address, uint16_t value) {
  address &= 0xFFFFFF;
  const int page = PageTables::PageOf(address);
  cost_ += pages_.cost16[page];
  const uintptr_t entry = pages_.write[page];
  if (PageTables::IsMemory(entry)) [[likely]] {
    cpu_detail::HostStore16(entry, address & 0xFFFF, value);
    return;
  }
  kIoCallbacks.write16(bus_, address, value);
}

// The stack lives in bank 0 and skips the I/O path. A page without host
// memory behind it reads 0xFF and swallows writes (ROM is never written).
inline uintptr_t Cpu65816::StackReadBase(int page) const {
  const uintptr_t entry = pages_.read[page];
  if (PageTables::IsMemory(entry)) [[likely]]
    return entry;
  return reinterpret_cast<uintptr_t>(fillFF_.data());
}

inline uintptr_t Cpu65816::StackWriteBase(int page) const {
  const uintptr_t entry = pages_.write[page];
  if (PageTables::IsMemory(entry)) [[likely]]
    return entry;
  return reinterpret_cast<uintptr_t>(sink_.data());
}

inline void Cpu65816::Push8(uint8_t value) {
  const int page = s_ >> 13;
  cost_ += pages_.cost8[page];
  *cpu_detail::At(StackWriteBase(page), s_) = value;
  s_ = uint16_t(s_ - 1);
}

inline void Cpu65816::Push16(uint16_t value) {
  const int page = s_ >> 13;
  cost_ += pages_.cost16[page];
  const uintptr_t base = StackWriteBase(page);
  *cpu_detail::At(base, uint16_t(s_ - 1)) = uint8_t(value);
  *cpu_detail::At(base, s_) = uint8_t(value >> 8);
  s_ = uint16_t(s_ - 2);
}

inline uint8_t Cpu65816::Pull8() {
  s_ = uint16_t(s_ + 1);
  const int page = s_ >> 13;
  cost_ += pages_.cost8[page];
  return *cpu_detail::At(StackReadBase(page), s_);
}

inline uint16_t Cpu65816::Pull16() {
  s_ = uint16_t(s_ + 2);
  const int page = s_ >> 13;
  cost_ += pages_.cost16[page];
  const uintptr_t base = StackReadBase(page);
  return uint16_t(*cpu_detail::At(base, uint16_t(s_ - 1)) | *cpu_detail::At(base, s_) << 8);
}

// A word in stack memory at `address` (bank 0), charged as S's page.
inline uint16_t Cpu65816::StackRead16(uint16_t address) {
  const int page = s_ >> 13;
  cost_ += pages_.cost16[page];
  return cpu_detail::HostLoad16(StackReadBase(page), address);
}

}  // namespace console
