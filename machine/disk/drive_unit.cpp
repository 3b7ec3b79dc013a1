// Floppy drive: sector search, read, write, format and the raw track of a
// mounted disk, with the outcomes as status words.
#include "machine/disk/drive_unit.h"

#include <algorithm>
#include <cstring>

#include "machine/framework/chip_device.h"

namespace machine {

namespace {

// Drive status (ST3) bits.
constexpr uint32_t kSt3WriteProtected = 0x40;
// Sense sets ready whether or not a disk is in the drive.
constexpr uint32_t kSt3Ready = 0x20;
constexpr uint32_t kSt3Track0 = 0x10;
constexpr uint32_t kSt3TwoSided = 0x08;
constexpr uint32_t kSt3Head = 0x04;

constexpr uint8_t kDataMark = 0xFB;
constexpr uint8_t kDeletedDataMark = 0xF8;

// Writes into the raw track, never at or past the limit.
class RawWriter {
 public:
  // Clips every write at kRawImageLimit but counts the full length, so At() falls behind Length()
  // once anything was cut: with 2 bytes of room, Fill(x, 5) stores 2 bytes and adds 5 to the
  // length.
  explicit RawWriter(uint8_t* buffer) : buffer_(buffer) {}
  void Fill(uint8_t value, uint32_t count) {
    const uint32_t n = std::min(count, Room());
    std::memset(buffer_ + at_, value, n);
    at_ += n;
    length_ += count;
  }
  void Byte(uint8_t value) { Fill(value, 1); }
  void Bytes(const uint8_t* data, uint32_t count) {
    const uint32_t n = std::min(count, Room());
    if (n) std::memcpy(buffer_ + at_, data, n);
    at_ += n;
    length_ += count;
  }
  uint32_t At() const { return at_; }
  // The length the track would have without the limit.
  uint32_t Length() const { return length_; }

 private:
  // at_ never passes the limit, since every write advances it by at most Room().
  uint32_t Room() const { return kRawImageLimit - at_; }
  uint8_t* buffer_;
  uint32_t at_ = 0;
  uint32_t length_ = 0;
};

}  // namespace

// The bay and the drive index are handed back with each change report.
bool FloppyDriveUnit::Init(TrackChanges* bay, int drive) {
  bay_ = bay;
  drive_ = drive;
  return true;
}

// Forgets the last sector found and the selected slot, and publishes write protection before
// marking the disk present.
bool FloppyDriveUnit::Mount(TrackStore* store) {
  store_ = store;
  last_found_ = nullptr;
  slot_ = -1;
  PublishWriteProtect();
  has_disk_.store(store != nullptr, std::memory_order_release);
  return true;
}

// The disk is marked absent first, so Sense stops reporting it before the store is dropped.
bool FloppyDriveUnit::Unmount() {
  has_disk_.store(false, std::memory_order_release);
  write_protected_.store(false, std::memory_order_release);
  store_ = nullptr;
  last_found_ = nullptr;
  slot_ = -1;
  return true;
}

// Sense reads this copy instead of the store, so it must be published again whenever the store's
// protection changes, as AttachDifference does.
void FloppyDriveUnit::PublishWriteProtect() {
  write_protected_.store(store_ && store_->IsWriteProtected(), std::memory_order_release);
}

// Only records the cylinder; any value is taken, and Select turns an out-of-range one into no
// track.
uint32_t FloppyDriveUnit::Seek(int32_t cylinder) {
  cylinder_ = cylinder;
  return 0;
}

uint32_t FloppyDriveUnit::Sense() const {
  uint32_t st3 = kSt3Ready;
  if (cylinder_ == 0) st3 |= kSt3Track0;
  if (head_ == 1) st3 |= kSt3Head;
  // Called outside the bay's lock: only the published copies are read.
  if (HasDisk()) {
    st3 |= kSt3TwoSided;
    if (write_protected_.load(std::memory_order_acquire)) st3 |= kSt3WriteProtected;
  }
  return st3;
}

// The head is taken from the recording byte even without a disk, so Sense reports it.
bool FloppyDriveUnit::Select(uint8_t recording) {
  head_ = recording & kRecordingHead;
  // A wild cylinder selects no track: the head finds nothing there.
  const int64_t slot = int64_t(cylinder_) * 2 + head_;
  // Slot is cylinder * 2 + head, worked out in 64 bits so a huge cylinder cannot overflow:
  // cylinder 40 on head 1 is slot 81, and cylinder -1 gives -1.
  slot_ = slot >= 0 && slot < kTrackSlots ? int(slot) : -1;
  if (!store_) return false;
  store_->Seek(slot_);
  return true;
}

// Takes sectors from the store's cursor onward, at most one track's count, and skips those of the
// other recording mode. Consecutive calls therefore return successive sectors as the disk turns.
// The sector found is kept for ReadSector and WriteSector.
uint32_t FloppyDriveUnit::ReadID(uint8_t recording, SectorID* id) {
  if (!Select(recording)) return kStatusNoDisk;
  const int count = store_->SectorCount();
  for (int i = 0; i < count; ++i) {
    SectorNode* s = store_->NextSector();
    if (!s || s->Recording() != (recording & kSectorRecording)) continue;
    *id = s->id;
    last_found_ = s;
    return 0;
  }
  store_->ClearCursor();
  return kStatusNoDisk;
}

// Passes each sector of the track at most once. Data is copied, up to kSectorCopyLimit bytes, even
// when the status then reports a data error or a deleted sector.
uint32_t FloppyDriveUnit::ReadSector(uint8_t recording, const SectorID& id, uint8_t* buffer) {
  if (!Select(recording) || store_->SectorCount() == 0) return kStatusNoDisk;
  const int count = store_->SectorCount();
  int last_c = -1;
  for (int i = 0; i < count; ++i) {
    SectorID found;
    if (ReadID(recording, &found) != 0) return kStatusNoData;
    if (found == id) {
      SectorNode* s = last_found_;
      const uint32_t n = std::min(s->size, kSectorCopyLimit);
      if (n) std::memcpy(buffer, s->data, n);
      if (s->flags & kSectorDataError) return kStatusDataError;
      if (s->flags & kSectorDeleted) return kSt2ControlMark;
      return 0;
    }
    last_c = found.c;
  }
  store_->ClearCursor();
  // The miss reported depends on the last ID passed: the wanted cylinder means no data, 0xFF a bad
  // cylinder, anything else a wrong one. Seeking cylinder 6 on a track of cylinder 5 gives a wrong
  // cylinder.
  if (last_c == id.c) return kStatusNoData;
  return last_c == 0xFF ? kStatusBadCylinder : kStatusWrongCylinder;
}

uint32_t FloppyDriveUnit::FindSector(uint8_t recording, const SectorID& id) {
  if (!Select(recording)) return kStatusNoDisk;
  if (store_->FindID(id, recording)) return 0;
  // The cursor's sector tells what the head passed over; the disk goes on
  // turning from there.
  const SectorNode* at = store_->Cursor();
  // Only the no-data miss resets the cursor; a cylinder mismatch leaves it where the search
  // stopped.
  if (at && at->id.c != id.c) return at->id.c == 0xFF ? kStatusBadCylinder : kStatusWrongCylinder;
  store_->ClearCursor();
  return kStatusNoData;
}

uint32_t FloppyDriveUnit::WriteSector(uint8_t recording, const SectorID& id, const uint8_t* buffer,
                                      bool deleted) {
  if (!Select(recording)) return kStatusNoDisk;
  // Write protection is checked before the track's emptiness, so a protected disk reports not
  // writable even on an empty track.
  if (store_->IsWriteProtected()) return kStatusNotWritable;
  if (store_->SectorCount() == 0) return kStatusNoDisk;
  const int count = store_->SectorCount();
  int last_c = -1;
  for (int i = 0; i < count; ++i) {
    SectorID found;
    if (ReadID(recording, &found) != 0) return kStatusNoData;
    if (!(found == id)) {
      last_c = found.c;
      continue;
    }
    SectorNode* s = last_found_;
    const uint32_t length = SectorLength(id.n);
    if (s->size < length) {
      // A sector that grows past the track's room still takes the data:
      // dropping them would lose the write. Only memory running out fails.
      store_->ResizeSector(s, length);
      if (s->size != length) return kStatusEquipmentCheck;
    }
    std::memcpy(s->data, buffer, length);
    // The write replaces all flags: a data error or other mark on the old sector is gone, and the
    // changed bit is set.
    s->size = length;
    s->flags = (recording & kSectorRecording) | kSectorChanged | (deleted ? kSectorDeleted : 0);
    if (bay_) bay_->MarkTrackChanged(drive_, slot_);
    return 0;
  }
  store_->ClearCursor();
  if (last_c == id.c) return kStatusNoData;
  return last_c == 0xFF ? kStatusBadCylinder : kStatusWrongCylinder;
}

uint32_t FloppyDriveUnit::FormatTrack(uint8_t recording, FormatParams* params) {
  if (!Select(recording)) return kStatusNoDisk;
  if (store_->IsWriteProtected()) return kStatusNotWritable;
  const uint32_t size = SectorLength(params->n);
  const uint32_t capacity = store_->GetCapacity();
  // Each sector is budgeted its size plus 64 bytes, and the count drops until the track holds
  // them: with a capacity of 5000 and 9 sectors of 512, 9 * 576 = 5184 is too much and 8 * 576 =
  // 4608 fits.
  int k = std::max(params->count, 0);
  while (k > 0 && uint64_t(k) * (size + 64) > capacity) --k;
  // When not all fit, the last IDs of the list are the ones that stay.
  const uint8_t* ids = params->ids + 4 * (params->count - k);
  // The caller learns how many sectors were formatted.
  params->count = k;
  // No track out there to hold the format.
  if (slot_ < 0) return kStatusNotWritable;
  if (k > 0) {
    if (!store_->FormatTrack(k, size)) {
      // A failed format still marks the track, so whatever it now holds is written back.
      if (bay_) bay_->MarkTrackChanged(drive_, slot_);
      return kStatusEquipmentCheck;
    }
    int i = 0;
    for (SectorNode* s = store_->GetTrack(slot_); s; s = s->next, ++i) {
      s->id = {ids[4 * i], ids[4 * i + 1], ids[4 * i + 2], ids[4 * i + 3]};
      s->flags = recording & kSectorRecording;
      std::memset(s->data, params->filler, s->size);
    }
  } else {
    // Zero sectors leave the track empty.
    store_->FormatTrack(0, 0);
  }
  store_->ClearCursor();
  if (bay_) bay_->MarkTrackChanged(drive_, slot_);
  return 0;
}

// Builds the raw track of the selected slot into buffer: a lead-in, the index mark, then an ID
// field and a data field with their gaps for each sector of the command's recording mode. Sectors
// of the other mode become zeros of about their raw length. After kRawImageLimit comes a table of
// ID and data offset for each sector, ended by an all-zero entry, which FindRawSector searches.
uint32_t FloppyDriveUnit::ReadDiagnostic(uint8_t recording, uint8_t* buffer, uint32_t* size) {
  if (!Select(recording)) return kStatusNoDisk;
  SectorNode* first = store_->GetTrack(slot_);
  if (slot_ < 0 || !first) return kStatusNoData;
  if (first->flags & kSectorNoDataMark) return kStatusMissingDataMark;

  const bool mfm = (recording & kSectorMfm) != 0;
  // The nominal track length is the store's full capacity in MFM and half of it in FM. Sectors
  // that start after it are left out, and the gap fills whatever room is left.
  const uint32_t length = mfm ? store_->GetCapacity() : store_->GetCapacity() / 2;
  const uint8_t gap = mfm ? 0x4E : 0xFF;
  RawWriter w(buffer);
  if (mfm) {
    w.Fill(0x4E, 80);
    w.Fill(0x00, 12);
    w.Fill(0xC2, 3);
  } else {
    w.Fill(0xFF, 40);
    w.Fill(0x00, 6);
  }
  w.Byte(0xFC);
  w.Fill(gap, 50);

  uint8_t* table = buffer + kRawImageLimit;
  uint32_t entries = 0;
  for (SectorNode* s = first; s && w.Length() < length; s = s->next) {
    if (s->Recording() != (recording & kSectorRecording)) {
      w.Fill(0x00, mfm ? 2 * s->size + 98 : (s->size + 49) / 2);
      continue;
    }
    const uint8_t id[4] = {s->id.c, s->id.h, s->id.r, s->id.n};
    if (mfm) {
      w.Fill(0x00, 12);
      w.Fill(0xA1, 3);
    } else {
      w.Fill(0x00, 6);
    }
    w.Byte(0xFE);
    w.Bytes(id, 4);
    w.Fill(gap, mfm ? 24 : 13);
    w.Fill(0x00, mfm ? 12 : 6);
    if (mfm) w.Fill(0xA1, 3);
    w.Byte(s->flags & kSectorDeleted ? kDeletedDataMark : kDataMark);
    // A sector whose data start past the limit is cut off with the track.
    if (w.At() == w.Length() && w.At() < kRawImageLimit && entries + 1 < kRawTableEntries) {
      std::memcpy(table + entries * kRawTableEntry, id, 4);
      WriteLE32(table + entries * kRawTableEntry + 4, w.At());
      ++entries;
    }
    w.Bytes(s->data, s->size);
    w.Fill(gap, mfm ? 34 : 18);
  }
  if (w.Length() < length) w.Fill(gap, length - w.Length());
  std::memset(table + entries * kRawTableEntry, 0, kRawTableEntry);
  *size = w.At();
  return 0;
}

// Picks the first table entry at or after *position and moves *position to it. Past the last
// entry, or with a negative position, it wraps to the first: entries at 150, 800 and 1450 turn
// position 900 into 1450 and 1500 into 150. It succeeds only when that entry's ID is the one asked
// for.
uint32_t FloppyDriveUnit::FindRawSector(const uint8_t* buffer, int32_t* position, const SectorID& id) {
  const uint8_t* table = buffer + kRawImageLimit;
  int found = -1;
  int first = -1;
  for (uint32_t i = 0; i < kRawTableEntries; ++i) {
    const uint32_t at = ReadLE32(table + i * kRawTableEntry + 4);
    // Position 0 ends the table; one past the image (from a damaged state
    // record) ends it too.
    if (at == 0 || at >= kRawImageLimit) break;
    if (first < 0) first = int(i);
    if (*position >= 0 && at >= uint32_t(*position)) {
      found = int(i);
      break;
    }
  }
  if (found < 0) found = first;
  // No sector of the command's recording mode on the track.
  if (found < 0) return kStatusNoDisk;
  const uint8_t* e = table + found * kRawTableEntry;
  *position = int32_t(ReadLE32(e + 4));
  return SectorID{e[0], e[1], e[2], e[3]} == id ? 0 : kSt1NoData;
}

}  // namespace machine
