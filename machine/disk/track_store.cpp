// The sector lists of a disk in memory and the cursor that stands for the
// rotating disk.
#include "machine/disk/track_store.h"

#include <new>

namespace machine {

namespace {

// Per-sector overheads of the capacity sums, in bytes.
constexpr int32_t kGrowthAllowance = 64;
// When ResizeSector drops a following sector, the room it counts as regained is that sector's
// bytes plus this amount.
constexpr int32_t kFreedPerSector = 192;
constexpr int32_t kGapPerSector = 96;

// The data buffer may be null for a sector of size 0; delete[] on null does nothing.
void FreeSector(SectorNode* s) {
  delete[] s->data;
  delete s;
}

}  // namespace

// Only 2HD gets 10416 bytes; every other type, unknown ones included, gets 6250.
uint32_t TrackCapacityOf(int type) { return type == kDisk2HD ? 10416 : 6250; }

// Leaves head null, so the list is empty and reusable afterwards.
void TrackList::Clear() {
  while (head) {
    SectorNode* next = head->next;
    FreeSector(head);
    head = next;
  }
}

// Keeps every slot's sectors; only the type, the write protection and the head position change. An
// unknown type gives a track count of 0.
void TrackStore::SetType(int type, bool write_protect) {
  type_ = type;
  track_count_ = TrackRecordsOf(type);
  write_protect_ = write_protect ? 1 : 0;
  current_ = -1;
  cursor_ = nullptr;
}

void TrackStore::ClearAll() {
  for (TrackList& t : tracks_) t.Clear();
  current_ = -1;
  cursor_ = nullptr;
}

bool TrackStore::Seek(int slot) {
  if (slot < 0 || slot >= kTrackSlots) {
    current_ = -1;
    cursor_ = nullptr;
    return false;
  }
  // Seeking the slot already under the head keeps the cursor, so a repeated seek does not rewind
  // the disk.
  if (slot != current_) {
    current_ = slot;
    cursor_ = nullptr;
  }
  return true;
}

SectorNode* TrackStore::GetTrack(int slot) const {
  return slot >= 0 && slot < kTrackSlots ? tracks_[slot].head : nullptr;
}

// Wraps like a rotating disk: with sectors A, B, calls return A, B, A, B, because a null cursor
// after the last sector restarts at the head. An empty track always gives null.
SectorNode* TrackStore::NextSector() {
  if (current_ < 0) return nullptr;
  SectorNode* s = cursor_ ? cursor_ : tracks_[current_].head;
  cursor_ = s ? s->next : nullptr;
  return s;
}

// The cursor is left on the match, so the next NextSector returns the found sector itself. A miss
// leaves the cursor unchanged.
bool TrackStore::FindID(const SectorID& id, uint32_t recording) {
  if (current_ < 0) return false;
  SectorNode* head = tracks_[current_].head;
  SectorNode* start = cursor_ ? cursor_ : head;
  // From the cursor to the end, then from the first sector up to the cursor.
  for (int pass = 0; pass < 2; ++pass) {
    SectorNode* end = pass == 0 ? nullptr : start;
    for (SectorNode* s = pass == 0 ? start : head; s != end; s = s->next) {
      if (s->id == id && s->Recording() == (recording & kSectorRecording)) {
        cursor_ = s;
        return true;
      }
    }
    // A search that starts at the head has already covered the whole list in the first pass.
    if (start == head) break;
  }
  return false;
}

int TrackStore::SectorCount() const {
  if (current_ < 0) return 0;
  int n = 0;
  for (SectorNode* s = tracks_[current_].head; s; s = s->next) ++n;
  return n;
}

uint32_t TrackStore::TrackDataSize() const {
  if (current_ < 0) return 0;
  uint32_t total = 0;
  for (SectorNode* s = tracks_[current_].head; s; s = s->next) total += s->size;
  return total;
}

// The new sectors have zero IDs, zero flags and zero-filled data. Allocation stops at the first
// failure, keeping the sectors made so far, and the result is then false. A count of 0 leaves an
// empty track and returns true.
bool TrackStore::FormatTrack(int count, uint32_t size) {
  if (current_ < 0) return false;
  TrackList& track = tracks_[current_];
  track.Clear();
  cursor_ = nullptr;
  SectorNode** tail = &track.head;
  for (int i = 0; i < count; ++i) {
    auto* s = new (std::nothrow) SectorNode;
    if (!s) break;
    if (size) {
      s->data = new (std::nothrow) uint8_t[size]();
      if (!s->data) {
        delete s;
        break;
      }
      s->size = size;
    }
    *tail = s;
    tail = &s->next;
  }
  cursor_ = track.head;
  int made = 0;
  for (SectorNode* s = track.head; s; s = s->next) ++made;
  return made == count;
}

// The new sector goes after the cursor; with no cursor it goes after the first sector, not before
// it, and it becomes the head only on an empty track.
SectorNode* TrackStore::AddSector(uint32_t size) {
  if (current_ < 0) return nullptr;
  auto* s = new (std::nothrow) SectorNode;
  if (!s) return nullptr;
  if (size) {
    s->data = new (std::nothrow) uint8_t[size]();
    if (!s->data) {
      delete s;
      return nullptr;
    }
    s->size = size;
  }
  TrackList& track = tracks_[current_];
  SectorNode* after = cursor_ ? cursor_ : track.head;
  if (after) {
    s->next = after->next;
    after->next = s;
  } else {
    track.head = s;
  }
  cursor_ = s;
  return s;
}

bool TrackStore::ResizeSector(SectorNode* sector, uint32_t size) {
  if (current_ < 0 || !sector) return false;
  // The new buffer is made before the old one goes, so a failed allocation
  // loses nothing; its bytes start as zero.
  uint8_t* data = nullptr;
  if (size) {
    data = new (std::nothrow) uint8_t[size]();
    if (!data) return false;
  }
  // Growth beyond the allowance. Example: 256 to 512 bytes gives 192; dropping a following
  // 256-byte sector gives 192 - (256 + 192) = -256, so it fits.
  const int32_t g0 = int32_t(size) - int32_t(sector->size) - kGrowthAllowance;
  delete[] sector->data;
  sector->data = data;
  sector->size = size;

  int32_t g = g0;
  bool fits = true;
  if (g > 0) {
    // Room comes from the sectors that follow, dropped one at a time.
    while (g > 0 && sector->next) {
      SectorNode* victim = sector->next;
      sector->next = victim->next;
      g -= int32_t(victim->size) + kFreedPerSector;
      FreeSector(victim);
    }
    if (g > 0) {
      // With nothing left to drop, the whole track (new size included) plus 96 per sector must
      // stay within the capacity, for example 6250 on a 2D disk.
      g += int32_t(TrackDataSize()) + kGapPerSector * SectorCount() - int32_t(GetCapacity());
      fits = g <= 0;
    }
  }
  // Null at the end of the track, which NextSector reads as its first sector.
  cursor_ = sector->next;
  return fits;
}

uint32_t TrackStore::GetCapacity() const { return TrackCapacityOf(type_); }

}  // namespace machine
