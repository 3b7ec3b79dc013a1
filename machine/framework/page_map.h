// A processor's 64 KB seen as 1 KB pages, one array for reads and one for
// writes, and the owners that map them with priorities by slot number
// (slot 0 highest, slot 7 the bottom).
#pragma once

#include <cstdint>
#include <memory>

namespace machine {

using PageReadHandler = uint32_t (*)(void* owner, uint32_t address);
using PageWriteHandler = void (*)(void* owner, uint32_t address, uint32_t data);

// One page of a processor's page array. A memory page is indexed with the low
// 10 bits of the address; a handler page gets the full address and its owner.
struct PageEntry {
  uint8_t* memory;         // 1 KB of host memory, or null for a handler page
  PageReadHandler read;    // read arrays
  PageWriteHandler write;  // write arrays
  void* owner;
};

class LayeredPageMap {
 public:
  static constexpr int kSlots = 8;
  static constexpr int kBottomSlot = 7;

  enum Direction { kRead, kWrite };

  explicit LayeredPageMap(Direction direction) : direction_(direction) {}
  ~LayeredPageMap() { Cleanup(); }
  LayeredPageMap(const LayeredPageMap&) = delete;
  LayeredPageMap& operator=(const LayeredPageMap&) = delete;

  // Takes `pages` (or allocates its own array when null) and shows the
  // defaults on every page: reads give 0xFF, writes are ignored.
  bool Init(uint32_t size, PageEntry* pages);
  void Cleanup();

  // Lowest free slot of 0-6 with high priority, else highest free of 7-1;
  // -1 when none is free.
  int Attach(void* owner, bool high_priority);
  bool Detach(int slot);
  int DetachOwner(void* owner);

  // Per page from start / 1024 up to (start + length + 1023) / 1024.
  void MapMemory(int slot, uint32_t start, uint32_t length, uint8_t* memory);
  void MapRead(int slot, uint32_t start, uint32_t length, PageReadHandler handler);
  void MapWrite(int slot, uint32_t start, uint32_t length, PageWriteHandler handler);
  void Release(int slot, uint32_t start, uint32_t length);

  // An access through the next owner below `slot` at the address's page.
  uint32_t ReadLower(int slot, uint32_t address);
  void WriteLower(int slot, uint32_t address, uint32_t data);

  PageEntry* Pages() { return pages_; }
  uint32_t PageCount() const { return count_; }
  void* Owner(int slot) const { return slot >= 0 && slot < kSlots ? slots_[slot].owner : nullptr; }
  // The slot whose mapping the processor sees at a page (7 also when none).
  int TopSlot(uint32_t page) const { return page < count_ ? order_[page * kSlots] : kBottomSlot; }

  static uint32_t DefaultRead(void*, uint32_t) { return 0xFF; }
  static void DefaultWrite(void*, uint32_t, uint32_t) {}

 private:
  struct Target {
    uint8_t* memory;
    PageReadHandler read;
    PageWriteHandler write;
    bool Mapped() const { return memory || read || write; }
  };
  struct Slot {
    void* owner;
    std::unique_ptr<Target[]> targets;
  };

  bool PageRange(int slot, uint32_t start, uint32_t length, uint32_t* first, uint32_t* end) const;
  void MapPage(int slot, uint32_t page, const Target& target);
  void ReleasePage(int slot, uint32_t page);
  void Show(uint32_t page, int slot);
  PageEntry DefaultEntry() const;

  Direction direction_;
  PageEntry* pages_ = nullptr;
  uint32_t count_ = 0;
  bool owns_pages_ = false;
  std::unique_ptr<uint8_t[]> order_;
  Slot slots_[kSlots] = {};
};

// What devices use to reach a processor's memory as the processor would.
class MemoryAccess {
 public:
  virtual uint32_t Read8(uint32_t address) = 0;
  virtual void Write8(uint32_t address, uint32_t data) = 0;

 protected:
  ~MemoryAccess() = default;
};

// A processor's read and write maps: the interface devices map memory with.
class MemoryManager : public MemoryAccess {
 public:
  MemoryManager() = default;
  MemoryManager(const MemoryManager&) = delete;
  MemoryManager& operator=(const MemoryManager&) = delete;

  bool Init(uint32_t size, PageEntry* read_pages, PageEntry* write_pages);

  virtual int Connect(void* owner, bool high_priority);
  virtual bool Disconnect(int slot);
  virtual bool AllocReadFunc(int slot, uint32_t start, uint32_t length, PageReadHandler handler);
  virtual bool AllocRead(int slot, uint32_t start, uint32_t length, uint8_t* memory);
  virtual bool ReleaseRead(int slot, uint32_t start, uint32_t length);
  virtual uint32_t ReadLower(int slot, uint32_t address);
  virtual bool AllocWriteFunc(int slot, uint32_t start, uint32_t length, PageWriteHandler handler);
  virtual bool AllocWrite(int slot, uint32_t start, uint32_t length, uint8_t* memory);
  virtual bool ReleaseWrite(int slot, uint32_t start, uint32_t length);
  virtual void WriteLower(int slot, uint32_t address, uint32_t data);
  virtual ~MemoryManager() = default;

  uint32_t Read8(uint32_t address) override;
  void Write8(uint32_t address, uint32_t data) override;

  LayeredPageMap& ReadMap() { return read_; }
  LayeredPageMap& WriteMap() { return write_; }

 private:
  LayeredPageMap read_{LayeredPageMap::kRead};
  LayeredPageMap write_{LayeredPageMap::kWrite};
};

}  // namespace machine
