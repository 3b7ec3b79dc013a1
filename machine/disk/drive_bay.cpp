// The drive bay: mounting, loading a pds disk into memory, difference disks
// (apply, compare with the stored disk, write) and whole-disk write-back.
// Every write-back is built in memory first and reaches the host file whole.
#include "machine/disk/drive_bay.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "machine/framework/chip_device.h"

namespace machine {

namespace {

// Every disk record opens with these four bytes and a type byte, five bytes in all, which is why
// the readers seek to offset 5 before the first track record.
constexpr uint8_t kMagic[4] = {'p', 'd', 's', '\n'};
// Set in a track record's count byte, the record's sectors overwrite the existing sectors of the
// same ID in place; clear, they replace the whole track.
constexpr uint8_t kPatchTrack = 0x80;   // count byte: patch, not replace
constexpr uint8_t kCountMask = 0x7F;
// A sector's stored length is one byte of 128-byte units, so the largest stored sector is 255 *
// 128 = 32640 bytes, which kScratchSize covers.
constexpr uint32_t kLengthUnit = 128;
constexpr uint32_t kMaxLengthUnits = 255;
constexpr uint32_t kScratchSize = 32768;  // any stored sector fits

// The bytes of a disk record as they are built for writing.
class RecordWriter {
 public:
  // Starts the buffer over with the magic and the type byte; false only when memory runs out.
  bool Begin(int type) {
    try {
      bytes_.assign(kMagic, kMagic + 4);
      bytes_.push_back(uint8_t(type));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  bool Count(int count, bool patch) {
    // The count byte holds 127 sectors; more would be misread.
    if (count > kCountMask) return false;
    return Put(uint8_t(count | (patch ? kPatchTrack : 0)));
  }
  // Rounds the size up to whole units and pads with zeros: a 300-byte sector gives (300 + 127) /
  // 128 = 3 units, 384 bytes of data, 84 of them padding. The changed bit is left out of the
  // stored flags, so a reloaded disk starts with no sector marked changed.
  bool Sector(const SectorNode& s) {
    const uint32_t units = (s.size + kLengthUnit - 1) / kLengthUnit;
    if (units > kMaxLengthUnits) return false;  // would wrap the length byte
    const uint8_t header[6] = {s.id.c, s.id.h, s.id.r, s.id.n, uint8_t(s.flags & ~kSectorChanged),
                               uint8_t(units)};
    try {
      bytes_.insert(bytes_.end(), header, header + 6);
      if (s.size) bytes_.insert(bytes_.end(), s.data, s.data + s.size);
      bytes_.resize(bytes_.size() + (units * kLengthUnit - s.size), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  bool Put(uint8_t b) {
    try {
      bytes_.push_back(b);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  std::vector<uint8_t> bytes_;
};

// Replaces a disk's bytes through its handle.
bool StoreDisk(DiskHandle* h, const std::vector<uint8_t>& bytes) {
  // Resizing first keeps a shorter new disk from leaving the old file's tail behind it; success
  // needs every byte written.
  if (!h->Resize(uint32_t(bytes.size()))) return false;
  h->Seek(0, kSeekBegin);
  return h->Write(bytes.data(), int(bytes.size())) == int(bytes.size());
}

int CountSectors(const SectorNode* s) {
  int n = 0;
  for (; s; s = s->next) ++n;
  return n;
}

}  // namespace

// Each unit learns its bay and its index so it can report writes back through MarkTrackChanged.
DriveBay::DriveBay() {
  for (int d = 0; d < kDrives; ++d) drives_[d].unit.Init(this, d);
}

// Unmount writes pending changes back, so destroying the bay saves what a mounted disk changed.
DriveBay::~DriveBay() {
  for (int d = 0; d < kDrives; ++d) Unmount(d);
}

// The unit lets go of the store before the store is cleared, and the changed marks are wiped so
// the next disk starts clean.
void DriveBay::ReleaseHandles(Drive& d) {
  d.unit.Unmount();
  if (d.difference) d.difference->Release();
  if (d.image) d.image->Release();
  d.difference = nullptr;
  d.image = nullptr;
  d.store.ClearAll();
  d.format = 0;
  d.loaded_size = 0;
  std::memset(d.changed, 0, sizeof d.changed);
}

// Unlike Unmount, drops every disk without writing anything back, then binds each unit to this bay
// again.
bool DriveBay::Reset() {
  ScopedLock lock(&lock_);
  for (int i = 0; i < kDrives; ++i) {
    ReleaseHandles(drives_[i]);
    drives_[i].unit.Init(this, i);
  }
  return true;
}

// The earlier disk is unmounted, and so written back, before the new one opens. A negative index
// or a file that does not open leaves the drive empty and still returns true; only a disk that
// fails to load returns false.
bool DriveBay::Mount(int drive, const char* name, bool read_only, int index, bool create) {
  if (!ValidDrive(drive)) return false;
  Unmount(drive);
  ScopedLock lock(&lock_);
  Drive& d = drives_[drive];
  if (index < 0) return true;
  DiskHandle* h =
      ImageFileSet::OpenDisk(name, index, (read_only ? kDiskReadOnly : 0) | (create ? kDiskCreate : 0));
  if (!h) return true;
  d.image = h;
  return LoadImage(d);
}

// The disk as stored in its image, into the drive; an image that does not
// load leaves the drive empty.
bool DriveBay::LoadImage(Drive& d) {
  // LoadDisk reads the header from wherever the handle stands, so it is rewound first.
  d.image->Seek(0, kSeekBegin);
  if (!LoadDisk(d)) {
    ReleaseHandles(d);
    return false;
  }
  // Loading counts as no change; the unit's mount also publishes the disk's write protection for
  // Sense.
  std::memset(d.changed, 0, sizeof d.changed);
  d.unit.Mount(&d.store);
  return true;
}

bool DriveBay::LoadDisk(Drive& d) {
  DiskHandle* h = d.image;
  uint8_t head[16];
  // Up to 16 bytes are read, but only the five header bytes must be there; an unknown type has no
  // track records and is refused.
  if (h->Read(head, 16) < 5 || std::memcmp(head, kMagic, 4) != 0) return false;
  const int type = head[4];
  const int records = TrackRecordsOf(type);
  if (records == 0) return false;
  d.store.SetType(type, h->IsReadOnly());
  d.store.ClearAll();
  // Back to just past the header, since the read above may have gone up to 11 bytes further.
  h->Seek(5, kSeekBegin);
  uint32_t size = 5;
  for (int t = 0; t < records; ++t) {
    d.store.Seek(SlotOfRecord(type, t));
    uint8_t count;
    // A file that ends before this record's count byte leaves the track empty, and the loop goes
    // on.
    if (h->Read(&count, 1) != 1) continue;
    for (int i = 0; i < (count & kCountMask); ++i) {
      uint8_t hdr[6];
      // A file cut off inside a record keeps the sectors added so far and moves on to the next
      // record.
      if (h->Read(hdr, 6) != 6) break;
      // Loaded sectors take their padded size: a record of 3 units gives a 384-byte sector.
      const uint32_t length = hdr[5] * kLengthUnit;
      SectorNode* s = d.store.AddSector(length);
      // A disk loaded in part would be written back in part: refuse it.
      if (!s) return false;
      s->id = {hdr[0], hdr[1], hdr[2], hdr[3]};
      s->flags = hdr[4] & ~kSectorChanged;
      if (h->Read(s->data, int(length)) != int(length)) break;
    }
  }
  // The disk's size as it would be stored: each empty record adds just its count byte, and a
  // record with two 256-byte sectors adds 1 + 2 * (6 + 256) = 525 to the 5 header bytes.
  for (int t = 0; t < records; ++t) {
    size += 1;
    for (SectorNode* s = d.store.GetTrack(SlotOfRecord(type, t)); s; s = s->next) size += 6 + s->size;
  }
  d.store.Seek(-1);
  d.format = kLoadedPds;
  d.loaded_size = size;
  return true;
}

// With a difference disk attached, the changes go only to it and the image is never written.
// Without one, a writable image is rewritten whole when any track is marked changed. The handles
// are released whatever the write's result, which only the return value reports.
bool DriveBay::Unmount(int drive) {
  if (!ValidDrive(drive)) return false;
  ScopedLock lock(&lock_);
  Drive& d = drives_[drive];
  d.unit.Unmount();
  bool ok = true;
  if (d.difference) {
    ok = WriteDifference(d) && d.difference->Flush();
  } else if (d.image && !d.image->IsReadOnly() &&
             std::any_of(std::begin(d.changed), std::end(d.changed), [](uint8_t c) { return c != 0; })) {
    ok = WriteDisk(d) && d.image->Flush();
  }
  ReleaseHandles(d);
  return ok;
}

// Only a disk this bay loaded from a pds file is written back, and every record is written as a
// full replacement. Any failure comes before StoreDisk, so the file stays as it was.
bool DriveBay::WriteDisk(Drive& d) {
  if (d.format != kLoadedPds) return false;
  const int type = d.store.Type();
  RecordWriter w;
  if (!w.Begin(type)) return false;
  for (int t = 0; t < TrackRecordsOf(type); ++t) {
    const SectorNode* first = d.store.GetTrack(SlotOfRecord(type, t));
    if (!w.Count(CountSectors(first), false)) return false;
    for (const SectorNode* s = first; s; s = s->next)
      if (!w.Sector(*s)) return false;
  }
  return StoreDisk(d.image, w.Bytes());
}

// Needs a mounted disk and no difference already attached; the difference file is opened neither
// read-only nor created.
int DriveBay::AttachDifference(int drive, const char* name, int index, bool write_protect) {
  if (!ValidDrive(drive) || index < 0) return kAttachBadArgument;
  ScopedLock lock(&lock_);
  Drive& d = drives_[drive];
  if (!d.image) return kAttachNoDisk;
  if (d.difference) return kAttachAlreadyAttached;
  d.difference = ImageFileSet::OpenDisk(name, index, 0);
  if (!d.difference) return kAttachCannotOpen;
  if (!ApplyDifference(d)) {
    // Written back from a disk patched only up to the failing record, the
    // file would lose every save after it: it is let go untouched, and the
    // drive runs the disk as stored rather than half patched.
    d.difference->Release();
    d.difference = nullptr;
    LoadImage(d);
    return kAttachInvalid;
  }
  // Set only after patching, then copied to the unit so Sense reports it.
  d.store.SetWriteProtect(write_protect);
  d.unit.PublishWriteProtect();
  return kAttachOk;
}

// The record count comes from the difference file's own type byte, while each record's slot is
// worked out with the mounted disk's type.
bool DriveBay::ApplyDifference(Drive& d) {
  DiskHandle* h = d.difference;
  h->Seek(0, kSeekBegin);
  uint8_t head[5];
  if (h->Read(head, 5) != 5 || std::memcmp(head, kMagic, 4) != 0) return false;
  const int records = TrackRecordsOf(head[4]);
  if (records == 0) return false;
  const int type = d.store.Type();
  bool ok = true;
  for (int t = 0; t < records && ok; ++t) {
    d.store.Seek(SlotOfRecord(type, t));
    uint8_t count;
    if (h->Read(&count, 1) != 1) {
      ok = false;
      break;
    }
    const bool patch = (count & kPatchTrack) != 0;
    // A replacing record empties the track first; its sectors are then appended in file order.
    if (!patch) d.store.FormatTrack(0, 0);
    for (int i = 0; i < (count & kCountMask); ++i) {
      uint8_t hdr[6];
      if (h->Read(hdr, 6) != 6) {
        ok = false;
        break;
      }
      const SectorID id{hdr[0], hdr[1], hdr[2], hdr[3]};
      const uint32_t length = hdr[5] * kLengthUnit;
      SectorNode* s;
      if (patch) {
        if (!d.store.FindID(id, hdr[4])) {
          ok = false;
          break;
        }
        // Taking the sector moves the cursor past it, so a second sector
        // with the same ID is patched by the next record.
        s = d.store.NextSector();
        // Only as much as the sector holds is taken and the rest of the record is skipped: a
        // 256-byte sector patched by a 3-unit record reads 256 bytes and skips 128.
        const uint32_t n = std::min(s->size, length);
        if (h->Read(s->data, int(n)) != int(n)) {
          ok = false;
          break;
        }
        h->Seek(int(length - n), kSeekCurrent);
      } else {
        s = d.store.AddSector(length);
        if (!s) {
          ok = false;
          break;
        }
        s->id = id;
        s->flags = hdr[4] | kSectorChanged;
        if (h->Read(s->data, int(length)) != int(length)) {
          ok = false;
          break;
        }
      }
      // Every sector the difference touches is marked changed; WriteDifference recomputes the
      // marks against the stored disk before writing.
      s->flags = hdr[4] | kSectorChanged;
    }
  }
  d.store.Seek(-1);
  return ok;
}

// Reads the stored disk record by record beside the disk in memory. A sector keeps its changed
// mark only when its size or bytes differ from the stored one. A track counts as changed when its
// IDs or recording modes stop matching, or when memory holds more sectors than the file.
// Overwriting d.changed also clears the mark of a track written back to its stored contents.
bool DriveBay::CompareWithOriginal(Drive& d) {
  DiskHandle* h = d.image;
  const int type = d.store.Type();
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kScratchSize]);
  if (!scratch) return false;
  h->Seek(5, kSeekBegin);
  for (int t = 0; t < TrackRecordsOf(type); ++t) {
    const int slot = SlotOfRecord(type, t);
    uint8_t count;
    if (h->Read(&count, 1) != 1) return false;
    SectorNode* mem = d.store.GetTrack(slot);
    bool layout_differs = false;
    for (int i = 0; i < (count & kCountMask); ++i) {
      uint8_t hdr[6];
      if (h->Read(hdr, 6) != 6) return false;
      const uint32_t length = hdr[5] * kLengthUnit;
      // Every stored sector's data is read even after the layout differs, so the file position
      // reaches the next count byte.
      if (h->Read(scratch.get(), int(length)) != int(length)) return false;
      if (layout_differs || !mem) {
        layout_differs = true;
        continue;
      }
      if (!(mem->id == SectorID{hdr[0], hdr[1], hdr[2], hdr[3]}) ||
          mem->Recording() != (hdr[4] & kSectorRecording)) {
        layout_differs = true;
        continue;
      }
      mem->flags &= ~kSectorChanged;
      if (mem->size != length || (length && std::memcmp(mem->data, scratch.get(), length) != 0))
        mem->flags |= kSectorChanged;
      mem = mem->next;
    }
    // Memory holding 10 sectors where the file has 9 leaves mem on the tenth, so the track counts
    // as changed.
    d.changed[slot] = (mem != nullptr || layout_differs) ? 1 : 0;
  }
  return true;
}

// A changed track is written as a replacing record holding all its sectors. Any other track
// becomes a patching record with only its changed sectors, and a count of 0 when there are none.
// The whole difference file is rebuilt from memory each time.
bool DriveBay::WriteDifference(Drive& d) {
  if (!CompareWithOriginal(d)) return false;
  const int type = d.store.Type();
  RecordWriter w;
  if (!w.Begin(type)) return false;
  for (int t = 0; t < TrackRecordsOf(type); ++t) {
    const int slot = SlotOfRecord(type, t);
    SectorNode* first = d.store.GetTrack(slot);
    if (d.changed[slot]) {
      // Marking them all lets the shared loop below write every sector of the track.
      for (SectorNode* s = first; s; s = s->next) s->flags |= kSectorChanged;
      if (!w.Count(CountSectors(first), false)) return false;
    } else {
      int n = 0;
      for (SectorNode* s = first; s; s = s->next) n += (s->flags & kSectorChanged) ? 1 : 0;
      if (!w.Count(n, true)) return false;
    }
    for (SectorNode* s = first; s; s = s->next)
      if ((s->flags & kSectorChanged) && !w.Sector(*s)) return false;
  }
  return StoreDisk(d.difference, w.Bytes());
}

// Each blank disk is a header plus one patching record of zero sectors per track, so applying it
// alters nothing; a count of 0 writes an empty file.
bool DriveBay::CreateBlankDifferenceFile(const char* name, int count) {
  if (!name || count < 0 || count > kMaxDisks) return false;
  // A file a drive holds open is not truncated under it.
  if (ImageFileSet::IsOpen(name)) return false;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    bytes.insert(bytes.end(), kMagic, kMagic + 4);
    bytes.push_back(uint8_t(kDisk2D));
    // kTracks2D copies of the byte 0x80, each the count byte of an empty patching record.
    bytes.insert(bytes.end(), kTracks2D, kPatchTrack);
  }
  return ReplaceFileWhole(name, bytes.data(), bytes.size());
}

int DriveBay::GetDiskCount(const char* name) { return ImageFileSet::GetDiskCount(name); }

int DriveBay::CountDisksInFile(const char* name) { return ImageFileSet::CountDisksInFile(name); }

// Returns -1 for a bad drive number or an empty drive.
int DriveBay::GetMountedIndex(int drive) {
  if (!ValidDrive(drive)) return -1;
  ScopedLock lock(&lock_);
  return drives_[drive].image ? drives_[drive].image->Index() : -1;
}

const DiskEntry* DriveBay::GetMountedDisk(int drive) {
  if (!ValidDrive(drive)) return nullptr;
  ScopedLock lock(&lock_);
  return drives_[drive].image ? &drives_[drive].image->Entry() : nullptr;
}

// Writes at the image's current position with no seek: for each sector a 16-byte header, then its
// data. The header holds the ID, the track's sector count, the recording and deleted bytes and the
// size; both 16-bit fields are little-endian and bytes 9 to 13 stay zero. Written sectors lose
// their changed mark, but the track's own mark is left as it is.
bool DriveBay::WriteTrackWithHeaders(int drive, int slot) {
  if (!ValidDrive(drive) || slot < 0 || slot >= kTrackSlots) return false;
  ScopedLock lock(&lock_);
  Drive& d = drives_[drive];
  if (!d.image) return false;
  SectorNode* first = d.store.GetTrack(slot);
  const uint16_t count = uint16_t(CountSectors(first));
  for (SectorNode* s = first; s; s = s->next) {
    uint8_t hdr[16] = {s->id.c, s->id.h, s->id.r, s->id.n};
    WriteLE16(hdr + 4, count);
    hdr[6] = (s->flags & kSectorMfm) ? 0 : 0x40;
    hdr[7] = (s->flags & kSectorDeleted) ? 0x10 : 0;
    // Only the single flag values 2, 4 and 8 of these three bits give a byte here; any other
    // combination gives 0.
    switch (s->flags & 0x0E) {
      case 2: hdr[8] = 0xB0; break;
      case 4: hdr[8] = 0xA0; break;
      case 8: hdr[8] = 0xF0; break;
      default: hdr[8] = 0; break;
    }
    WriteLE16(hdr + 14, uint16_t(s->size));
    s->flags &= ~kSectorChanged;
    if (d.image->Write(hdr, 16) != 16) return false;
    if (s->size && d.image->Write(s->data, int(s->size)) != int(s->size)) return false;
  }
  return d.image->Flush();
}

// Takes no lock of its own, since the units report from inside their operations. A write-protected
// disk never gets a track marked.
void DriveBay::MarkTrackChanged(int drive, int slot) {
  if (!ValidDrive(drive) || slot < 0 || slot >= kTrackSlots) return;
  Drive& d = drives_[drive];
  if (!d.store.IsWriteProtected()) d.changed[slot] = 1;
}

bool DriveBay::IsTrackChanged(int drive, int slot) const {
  return ValidDrive(drive) && slot >= 0 && slot < kTrackSlots && drives_[drive].changed[slot];
}

}  // namespace machine
