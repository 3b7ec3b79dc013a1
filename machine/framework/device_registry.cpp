/*
 * Keeps registered devices in a reference-counted singly linked list keyed by ID, and packs their
 * states into one block. A block is a chain of records, each an 8-byte little-endian head (ID,
 * size) followed by the data padded to 4 bytes, ending with an all-zero head. LoadStatus first
 * validates the whole block with CheckStatus and saves a backup, then loads record by record, and
 * restores the backup if any device refuses its record.
 */
#include "machine/framework/device_registry.h"

#include <new>
#include <vector>

namespace machine {

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
uint64_t Padded(uint32_t size) { return (uint64_t(size) + 3) & ~uint64_t(3); }

}  // namespace

// A second device with an already registered ID only raises the count; Find keeps returning the
// first one.
bool DeviceRegistry::Add(ChipDevice* device) {
  if (!device || device->GetID() == 0) return false;
  for (Node* n = head_; n; n = n->next) {
    if (n->device->GetID() == device->GetID()) {
      ++n->refs;
      return true;
    }
  }
  // New nodes go in front, so the most recently added device is saved first.
  Node* node = new (std::nothrow) Node{device, head_, 1};
  if (!node) return false;
  head_ = node;
  return true;
}

bool DeviceRegistry::Remove(DeviceID id) {
  for (Node** link = &head_; *link; link = &(*link)->next) {
    Node* n = *link;
    if (n->device->GetID() != id) continue;
    // The node is unlinked only when its last reference goes; the device object itself is never
    // deleted here.
    if (--n->refs <= 0) {
      *link = n->next;
      delete n;
    }
    return true;
  }
  return false;
}

ChipDevice* DeviceRegistry::Find(DeviceID id) const {
  for (Node* n = head_; n; n = n->next)
    if (n->device->GetID() == id) return n->device;
  return nullptr;
}

void DeviceRegistry::Clear() {
  while (head_) {
    Node* next = head_->next;
    delete head_;
    head_ = next;
  }
}

// 8 bytes for the closing head, plus 8 + padded size for each device with a record; a device with
// a 16400-byte record alone gives 8 + 16408 = 16416.
uint32_t DeviceRegistry::GetStatusSize() const {
  uint64_t total = 8;
  for (Node* n = head_; n; n = n->next) {
    uint32_t size = n->device->GetStatusSize();
    if (size) total += 8 + Padded(size);
  }
  return uint32_t(total);
}

bool DeviceRegistry::SaveStatus(uint8_t* buffer, size_t size) const {
  size_t need = GetStatusSize();
  if (!buffer || size < need) return false;
  uint8_t* p = buffer;
  for (Node* n = head_; n; n = n->next) {
    uint32_t dsize = n->device->GetStatusSize();
    if (!dsize) continue;
    size_t padded = size_t(Padded(dsize));
    WriteLE32(p, n->device->GetID());
    WriteLE32(p + 4, dsize);
    // Padding bytes are zeroed before the device writes its record.
    for (size_t i = 0; i < padded; ++i) p[8 + i] = 0;
    n->device->SaveStatus(p + 8);
    p += 8 + padded;
  }
  WriteLE32(p, 0);
  WriteLE32(p + 4, 0);
  return true;
}

bool DeviceRegistry::CheckStatus(const uint8_t* block, size_t size) const {
  if (!block) return false;
  size_t pos = 0;
  for (;;) {
    if (size - pos < 8) return false;  // no room for a record head: cut short
    DeviceID id = ReadLE32(block + pos);
    uint32_t dsize = ReadLE32(block + pos + 4);
    if (id == 0) return true;
    uint64_t padded = Padded(dsize);
    if (padded > size - pos - 8) return false;  // record runs past the block
    // Records of unregistered IDs are skipped but must still be well-formed; a registered device's
    // size must match exactly.
    if (ChipDevice* d = Find(id); d && d->GetStatusSize() != dsize) return false;
    pos += 8 + size_t(padded);
  }
}

bool DeviceRegistry::LoadStatus(const uint8_t* block, size_t size) {
  if (!CheckStatus(block, size)) return false;
  std::vector<uint8_t> backup(GetStatusSize());
  SaveStatus(backup.data(), backup.size());

  size_t pos = 0;
  bool ok = true;
  for (;;) {
    DeviceID id = ReadLE32(block + pos);
    uint32_t dsize = ReadLE32(block + pos + 4);
    if (id == 0) break;
    // Records of unregistered IDs are skipped; the first refusal stops the loading.
    if (ChipDevice* d = Find(id); d && !d->LoadStatus(block + pos + 8)) {
      ok = false;
      break;
    }
    pos += 8 + size_t(Padded(dsize));
  }
  if (ok) return true;

  // Put back what the devices before the refused record already loaded.
  for (size_t p = 0;;) {
    DeviceID id = ReadLE32(backup.data() + p);
    uint32_t dsize = ReadLE32(backup.data() + p + 4);
    if (id == 0) break;
    if (ChipDevice* d = Find(id)) d->LoadStatus(backup.data() + p + 8);
    p += 8 + size_t(Padded(dsize));
  }
  return false;
}

}  // namespace machine
