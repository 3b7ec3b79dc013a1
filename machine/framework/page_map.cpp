/*
 * Stacks up to eight owners' mappings on each 1 KB page of one direction and keeps pages_ showing
 * the mapping of the lowest-numbered slot that maps the page. Per page, order_ holds eight bytes,
 * entry j being the lowest slot from j to 7 with a mapping there, or 7 when none; entry 0 is the
 * visible slot, entry slot+1 the one beneath. MemoryManager pairs a read map with a write map and
 * serves byte accesses from their pages_ arrays.
 */
#include "machine/framework/page_map.h"

#include <new>

namespace machine {

void LayeredPageMap::Cleanup() {
  if (owns_pages_) delete[] pages_;
  pages_ = nullptr;
  owns_pages_ = false;
  count_ = 0;
  order_.reset();
  for (Slot& s : slots_) {
    s.owner = nullptr;
    s.targets.reset();
  }
}

PageEntry LayeredPageMap::DefaultEntry() const {
  return {nullptr, direction_ == kRead ? &DefaultRead : nullptr,
          direction_ == kWrite ? &DefaultWrite : nullptr, nullptr};
}

bool LayeredPageMap::Init(uint32_t size, PageEntry* pages) {
  Cleanup();
  // Pages round up: size 0x10001 gives 65 pages; size 0 gives none, though one spare entry is
  // still allocated.
  uint32_t count = uint32_t((uint64_t(size) + 1023) / 1024);
  if (!pages) {
    pages = new (std::nothrow) PageEntry[count ? count : 1];
    if (!pages) return false;
    owns_pages_ = true;
  }
  pages_ = pages;
  // Eight order bytes per page; the extra byte keeps the allocation at least one byte long when
  // count is 0.
  order_.reset(new (std::nothrow) uint8_t[size_t(count) * kSlots + 1]);
  if (!order_) {
    Cleanup();
    return false;
  }
  for (Slot& s : slots_) {
    s.targets.reset(new (std::nothrow) Target[count ? count : 1]());
    if (!s.targets) {
      Cleanup();
      return false;
    }
  }
  count_ = count;
  for (uint32_t i = 0; i < count * kSlots; ++i) order_[i] = kBottomSlot;
  for (uint32_t p = 0; p < count; ++p) pages_[p] = DefaultEntry();
  return true;
}

int LayeredPageMap::Attach(void* owner, bool high_priority) {
  if (!owner) return -1;
  int slot = -1;
  // Slot 0 is never given to a low-priority owner and slot 7 never to a high-priority one.
  if (high_priority) {
    for (int s = 0; s <= 6 && slot < 0; ++s)
      if (!slots_[s].owner) slot = s;
  } else {
    for (int s = 7; s >= 1 && slot < 0; --s)
      if (!slots_[s].owner) slot = s;
  }
  if (slot < 0) return -1;
  slots_[slot].owner = owner;
  if (slots_[slot].targets)
    for (uint32_t p = 0; p < count_; ++p) slots_[slot].targets[p] = {};
  return slot;
}

bool LayeredPageMap::Detach(int slot) {
  if (slot < 0 || slot >= kSlots) return false;
  if (slot < kBottomSlot)
    for (uint32_t p = 0; p < count_; ++p) ReleasePage(slot, p);
  // The bottom slot's mappings stay in force.
  slots_[slot].owner = nullptr;
  return true;
}

int LayeredPageMap::DetachOwner(void* owner) {
  // Only slots 0 to 6 are searched, so an owner in slot 7 gives -1 and stays attached.
  for (int s = 0; s <= 6; ++s) {
    if (owner && slots_[s].owner == owner) {
      Detach(s);
      return s;
    }
  }
  return -1;
}

bool LayeredPageMap::PageRange(int slot, uint32_t start, uint32_t length, uint32_t* first,
                               uint32_t* end) const {
  // Fails before Init, while order_ is still null.
  if (slot < 0 || slot >= kSlots || !order_) return false;
  // Example: start 0x401 with length 0 still covers page 1, while start 0x400 with length 0 covers
  // nothing.
  uint64_t e = (uint64_t(start) + length + 1023) / 1024;
  *first = start / 1024;
  *end = e < count_ ? uint32_t(e) : count_;
  return *first < *end;
}

void LayeredPageMap::Show(uint32_t page, int slot) {
  const Target& t = slots_[slot].targets[page];
  // A slot without an entry for the page (the bottom slot included) leaves
  // the defaults visible rather than an empty target.
  if (!t.Mapped()) {
    pages_[page] = DefaultEntry();
    return;
  }
  pages_[page] = {t.memory, t.read, t.write, slots_[slot].owner};
}

void LayeredPageMap::MapPage(int slot, uint32_t page, const Target& target) {
  uint8_t* order = &order_[page * kSlots];
  // Entries from slot down to 0 that name a lower-priority slot now name this one; the walk stops
  // at the first entry already at or above this priority, since all below it are too. Example:
  // order 2,2,2,5,5,5,7,7, mapping slot 4, becomes 2,2,2,4,4,5,7,7.
  for (int j = slot; j >= 0 && order[j] > slot; --j) order[j] = uint8_t(slot);
  slots_[slot].targets[page] = target;
  // pages_ changes only when this slot is now the visible one.
  if (order[0] == slot) Show(page, slot);
}

void LayeredPageMap::ReleasePage(int slot, uint32_t page) {
  uint8_t* order = &order_[page * kSlots];
  // A slot that does not map the page changes no order entry.
  if (order[slot] == slot) {
    // slot + 1 stays within the page's eight entries because Release and Detach never pass slot 7.
    // Example: 2,2,2,5,5,5,7,7, releasing 2, gives 5 wherever 2 stood, and slot 5's mapping is
    // shown.
    uint8_t below = order[slot + 1];
    for (int j = slot; j >= 1; --j)
      if (order[j] == slot) order[j] = below;
    if (order[0] == slot) {
      order[0] = below;
      Show(page, below);
    }
  }
  slots_[slot].targets[page] = {};
}

void LayeredPageMap::MapMemory(int slot, uint32_t start, uint32_t length, uint8_t* memory) {
  uint32_t first, end;
  // Memory mapping works in either direction's map, unlike MapRead and MapWrite; a null memory
  // pointer maps nothing.
  if (!memory || !PageRange(slot, start, length, &first, &end)) return;
  for (uint32_t p = first; p < end; ++p)
    MapPage(slot, p, {memory + size_t(p - first) * 1024, nullptr, nullptr});
}

void LayeredPageMap::MapRead(int slot, uint32_t start, uint32_t length, PageReadHandler handler) {
  uint32_t first, end;
  if (!handler || direction_ != kRead || !PageRange(slot, start, length, &first, &end)) return;
  for (uint32_t p = first; p < end; ++p) MapPage(slot, p, {nullptr, handler, nullptr});
}

void LayeredPageMap::MapWrite(int slot, uint32_t start, uint32_t length, PageWriteHandler handler) {
  uint32_t first, end;
  if (!handler || direction_ != kWrite || !PageRange(slot, start, length, &first, &end)) return;
  for (uint32_t p = first; p < end; ++p) MapPage(slot, p, {nullptr, nullptr, handler});
}

void LayeredPageMap::Release(int slot, uint32_t start, uint32_t length) {
  uint32_t first, end;
  if (slot >= kBottomSlot || !PageRange(slot, start, length, &first, &end)) return;
  for (uint32_t p = first; p < end; ++p) ReleasePage(slot, p);
}

uint32_t LayeredPageMap::ReadLower(int slot, uint32_t address) {
  uint32_t page = address / 1024;
  // Nothing lies beneath the bottom slot.
  if (slot < 0 || slot >= kBottomSlot || page >= count_) return 0xFF;
  // This is the lowest slot below `slot` mapping the page, or 7; an unmapped bottom target reads
  // 0xFF, and a handler gets the full address and that slot's owner.
  int below = order_[page * kSlots + slot + 1];
  const Target& t = slots_[below].targets[page];
  if (t.memory) return t.memory[address & 0x3FF];
  if (t.read) return t.read(slots_[below].owner, address);
  return 0xFF;
}

void LayeredPageMap::WriteLower(int slot, uint32_t address, uint32_t data) {
  uint32_t page = address / 1024;
  if (slot < 0 || slot >= kBottomSlot || page >= count_) return;
  int below = order_[page * kSlots + slot + 1];
  const Target& t = slots_[below].targets[page];
  if (t.memory)
    t.memory[address & 0x3FF] = uint8_t(data);
  else if (t.write)
    t.write(slots_[below].owner, address, data);
}

bool MemoryManager::Init(uint32_t size, PageEntry* read_pages, PageEntry* write_pages) {
  // The write map is left untouched when the read map fails.
  return read_.Init(size, read_pages) && write_.Init(size, write_pages);
}

int MemoryManager::Connect(void* owner, bool high_priority) {
  int r = read_.Attach(owner, high_priority);
  int w = write_.Attach(owner, high_priority);
  // Each map picks its own slot; the read map's slot is returned, and a write slot won without a
  // read slot is given back.
  if (r < 0 && w >= 0) write_.Detach(w);
  return r;
}

bool MemoryManager::Disconnect(int slot) {
  bool w = write_.Detach(slot);
  bool r = read_.Detach(slot);
  return w && r;
}

bool MemoryManager::AllocReadFunc(int slot, uint32_t start, uint32_t length,
                                  PageReadHandler handler) {
  // The Alloc and Release calls return true whatever the map did with the request.
  read_.MapRead(slot, start, length, handler);
  return true;
}

bool MemoryManager::AllocRead(int slot, uint32_t start, uint32_t length, uint8_t* memory) {
  read_.MapMemory(slot, start, length, memory);
  return true;
}

bool MemoryManager::ReleaseRead(int slot, uint32_t start, uint32_t length) {
  read_.Release(slot, start, length);
  return true;
}

uint32_t MemoryManager::ReadLower(int slot, uint32_t address) {
  return read_.ReadLower(slot, address);
}

bool MemoryManager::AllocWriteFunc(int slot, uint32_t start, uint32_t length,
                                   PageWriteHandler handler) {
  write_.MapWrite(slot, start, length, handler);
  return true;
}

bool MemoryManager::AllocWrite(int slot, uint32_t start, uint32_t length, uint8_t* memory) {
  write_.MapMemory(slot, start, length, memory);
  return true;
}

bool MemoryManager::ReleaseWrite(int slot, uint32_t start, uint32_t length) {
  write_.Release(slot, start, length);
  return true;
}

void MemoryManager::WriteLower(int slot, uint32_t address, uint32_t data) {
  write_.WriteLower(slot, address, data);
}

uint32_t MemoryManager::Read8(uint32_t address) {
  // Only the low 16 bits count: 0x12345 reads page 8 at offset 0x345, and a handler gets 0x2345.
  uint32_t page = (address & 0xFFFF) >> 10;
  if (page >= read_.PageCount()) return 0xFF;
  const PageEntry& e = read_.Pages()[page];
  if (e.memory) return e.memory[address & 0x3FF];
  return e.read(e.owner, address & 0xFFFF) & 0xFF;
}

void MemoryManager::Write8(uint32_t address, uint32_t data) {
  uint32_t page = (address & 0xFFFF) >> 10;
  if (page >= write_.PageCount()) return;
  const PageEntry& e = write_.Pages()[page];
  if (e.memory)
    e.memory[address & 0x3FF] = uint8_t(data);
  else
    e.write(e.owner, address & 0xFFFF, data & 0xFF);
}

}  // namespace machine
