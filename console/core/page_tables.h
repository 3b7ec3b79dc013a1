// The main processor's view of the 24-bit address space: 2048 pages of 8 KB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

enum PageKind : uint8_t {
  PageMemory = 0,      // a host block
  PageIo = 1,          // the I/O registers
  PageSramWindow32K = 2,
  PageSramWindow8K = 3,
  PageUnmapped = 4,
};

// One word per entry keeps the hot path to a single load: a memory page stores
// the host position of its bank's offset 0 (always far above the kind numbers),
// any other page stores its kind.
struct PageTables {
  static constexpr int kPages = 2048;
  static constexpr uintptr_t kLastSpecialKind = PageUnmapped;

  std::array<uintptr_t, kPages> read{};
  std::array<uintptr_t, kPages> write{};
  std::array<uint8_t, kPages> cost8{};
  std::array<uint8_t, kPages> cost16{};
  std::array<uint8_t, kPages> cost24{};

  static constexpr int PageOf(uint32_t address) { return int((address >> 13) & 0x7FF); }
  static bool IsMemory(uintptr_t entry) { return entry > kLastSpecialKind; }
  static PageKind KindOf(uintptr_t entry) {
    return IsMemory(entry) ? PageMemory : PageKind(entry);
  }
  // Host byte of `address` through a memory entry.
  static uint8_t* HostByte(uintptr_t entry, uint32_t address) {
    return reinterpret_cast<uint8_t*>(entry + (address & 0xFFFF));
  }

  // Maps page `page` onto `block`, where block[0] is the byte the page's
  // first address shows.
  void MapMemory(int page, const uint8_t* block, bool writable, int c8) {
    uintptr_t base = reinterpret_cast<uintptr_t>(block) - uintptr_t((page & 7) << 13);
    read[page] = base;
    write[page] = writable ? base : uintptr_t(PageUnmapped);
    cost8[page] = uint8_t(c8);
  }
  void MapKind(int page, PageKind readKind, PageKind writeKind, int c8) {
    read[page] = readKind;
    write[page] = writeKind;
    cost8[page] = uint8_t(c8);
  }
};

// Storage for a mapped host block with slack on both sides: multi-byte
// accesses, the 32-bit code fetch and straight-line execution may run up to a
// bank's length past a page's bytes, so every block is padded by 64 KB + 16
// bytes before and after. The padding belongs to the block, never to anyone else.
class GuardedBlock {
 public:
  static constexpr size_t kGuard = 0x10010;

  GuardedBlock() = default;
  explicit GuardedBlock(size_t size, uint8_t fill = 0) { Allocate(size, fill); }
  ~GuardedBlock() { delete[] raw_; }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  void Allocate(size_t size, uint8_t fill = 0) {
    delete[] raw_;
    raw_ = new uint8_t[size + 2 * kGuard];
    size_ = size;
    for (size_t i = 0; i < size + 2 * kGuard; ++i) raw_[i] = fill;
  }
  void Free() {
    delete[] raw_;
    raw_ = nullptr;
    size_ = 0;
  }
  uint8_t* data() { return raw_ ? raw_ + kGuard : nullptr; }
  const uint8_t* data() const { return raw_ ? raw_ + kGuard : nullptr; }
  size_t size() const { return size_; }
  bool empty() const { return raw_ == nullptr; }
  uint8_t& operator[](size_t i) { return raw_[kGuard + i]; }
  const uint8_t& operator[](size_t i) const { return raw_[kGuard + i]; }

 private:
  uint8_t* raw_ = nullptr;
  size_t size_ = 0;
};

}  // namespace console
