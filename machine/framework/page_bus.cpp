// The flat page table of the memory viewer.
#include "machine/framework/page_bus.h"

#include <new>

namespace machine {

bool PageBus::Init(uint32_t page_count, Page* pages) {
  // The old table is dropped first, so a failed allocation leaves an empty table with count_ 0
  // rather than stale pages.
  own_.reset();
  pages_ = nullptr;
  count_ = 0;
  if (!pages) {
    own_.reset(new (std::nothrow) Page[page_count ? page_count : 1]);
    if (!own_) return false;
    pages = own_.get();
  }
  pages_ = pages;
  count_ = page_count;
  for (uint32_t p = 0; p < count_; ++p)
    pages_[p] = {nullptr, nullptr, &DefaultRead, &DefaultWrite, nullptr};
  return true;
}

bool PageBus::Range(uint32_t start, uint32_t length, uint32_t* first, uint32_t* end) const {
  // Computed in 64 bits so start + length cannot wrap; start 0x1200 with length 0x100 gives first
  // 4 and e 5, one page.
  uint64_t e = (uint64_t(start) + length + kPageSize - 1) / kPageSize;
  *first = start / kPageSize;
  *end = e < count_ ? uint32_t(e) : count_;
  return *first < *end;
}

void PageBus::MapRead(uint32_t start, uint32_t length, const uint8_t* memory) {
  uint32_t first, end;
  if (!Range(start, length, &first, &end)) return;
  for (uint32_t p = first; p < end; ++p) {
    // Offsets count from the first page, not from start: with start 0x1200, memory[0] stands for
    // address 0x1000.
    pages_[p].read_memory = memory ? memory + size_t(p - first) * kPageSize : nullptr;
    pages_[p].read = &DefaultRead;
  }
}

void PageBus::MapWrite(uint32_t start, uint32_t length, uint8_t* memory) {
  uint32_t first, end;
  if (!Range(start, length, &first, &end)) return;
  for (uint32_t p = first; p < end; ++p) {
    pages_[p].write_memory = memory ? memory + size_t(p - first) * kPageSize : nullptr;
    pages_[p].write = &DefaultWrite;
  }
}

void PageBus::MapReadFunc(uint32_t start, uint32_t length, PageReadHandler handler,
                          void* argument) {
  uint32_t first, end;
  if (!Range(start, length, &first, &end)) return;
  for (uint32_t p = first; p < end; ++p) {
    pages_[p].read_memory = nullptr;
    pages_[p].read = handler ? handler : &DefaultRead;
    // The argument word is one per page for both directions, so this also changes what that page's
    // write handler receives.
    pages_[p].argument = argument;
  }
}

void PageBus::MapWriteFunc(uint32_t start, uint32_t length, PageWriteHandler handler,
                           void* argument) {
  uint32_t first, end;
  if (!Range(start, length, &first, &end)) return;
  for (uint32_t p = first; p < end; ++p) {
    pages_[p].write_memory = nullptr;
    pages_[p].write = handler ? handler : &DefaultWrite;
    pages_[p].argument = argument;
  }
}

uint32_t PageBus::Read8(uint32_t address) {
  uint32_t page = address / kPageSize;
  if (page >= count_) return 0xFF;
  const Page& e = pages_[page];
  if (e.read_memory) return e.read_memory[address % kPageSize];
  // The handler gets the unmasked address and its result is cut to 8 bits; memory pages use only
  // the offset within the page.
  return e.read(e.argument, address) & 0xFF;
}

void PageBus::Write8(uint32_t address, uint32_t data) {
  uint32_t page = address / kPageSize;
  if (page >= count_) return;
  const Page& e = pages_[page];
  // Memory pages store the low 8 bits of data; a handler gets data exactly as passed.
  if (e.write_memory)
    e.write_memory[address % kPageSize] = uint8_t(data);
  else
    e.write(e.argument, address, data);
}

}  // namespace machine
