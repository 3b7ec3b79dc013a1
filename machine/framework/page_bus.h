// A flat page table over a processor's address space, one entry a page for
// reads and writes, for tools that look at memory as a CPU would see it in a
// chosen bank set-up without touching the CPU's own layered maps.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/framework/page_map.h"

namespace machine {

class PageBus : public MemoryAccess {
 public:
  static constexpr uint32_t kPageSize = 1024;

  // Handlers get the entry's argument word, not an owner slot.
  struct Page {
    const uint8_t* read_memory;  // null: `read` is called
    uint8_t* write_memory;       // null: `write` is called
    PageReadHandler read;
    PageWriteHandler write;
    void* argument;
  };

  PageBus() = default;
  PageBus(const PageBus&) = delete;
  PageBus& operator=(const PageBus&) = delete;
  virtual ~PageBus() = default;

  // Takes `pages` (or allocates its own array when null); every page reads
  // 0xFF and ignores writes until it is mapped.
  bool Init(uint32_t page_count, Page* pages);

  // Pages from start / 1024 up to (start + length + 1023) / 1024; pages
  // beyond the table are left alone. Memory pages take consecutive 1 KB
  // pieces of `memory`; a null memory pointer unmaps that direction.
  void MapRead(uint32_t start, uint32_t length, const uint8_t* memory);
  void MapWrite(uint32_t start, uint32_t length, uint8_t* memory);
  void MapReadFunc(uint32_t start, uint32_t length, PageReadHandler handler, void* argument);
  void MapWriteFunc(uint32_t start, uint32_t length, PageWriteHandler handler, void* argument);

  // Addresses beyond the table read 0xFF and drop writes.
  uint32_t Read8(uint32_t address) override;
  void Write8(uint32_t address, uint32_t data) override;

  uint32_t PageCount() const { return count_; }
  const Page& Entry(uint32_t page) const { return pages_[page]; }

  static uint32_t DefaultRead(void*, uint32_t) { return 0xFF; }
  static void DefaultWrite(void*, uint32_t, uint32_t) {}

 private:
  bool Range(uint32_t start, uint32_t length, uint32_t* first, uint32_t* end) const;

  Page* pages_ = nullptr;
  std::unique_ptr<Page[]> own_;
  uint32_t count_ = 0;
};

}  // namespace machine
