// A floppy disk in memory: 168 track slots (cylinder x 2 + head) of sector
// lists, with a cursor that stands for the rotating disk under the head.
#pragma once

#include <cstdint>

namespace machine {

// Sector flags; the low byte is the flag byte of the pds container.
inline constexpr uint32_t kSectorDeleted = 1u << 0;      // deleted data mark
inline constexpr uint32_t kSectorDataError = 1u << 1;    // CRC error in the data field
inline constexpr uint32_t kSectorNoDataMark = 1u << 3;   // first sector: no data mark on the track
inline constexpr uint32_t kSectorChanged = 1u << 4;      // written since loaded; never stored
inline constexpr uint32_t kSectorMfm = 1u << 6;          // clear: FM
inline constexpr uint32_t kSectorHighDensity = 1u << 7;
inline constexpr uint32_t kSectorRecording = kSectorMfm | kSectorHighDensity;  // compared as a pair

// Disk types of the pds container.
enum DiskType : int {
  kDisk2D = 0,
  kDisk2DD = 1,
  kDisk2HD = 2,
};

inline constexpr int kTrackSlots = 168;
inline constexpr int kTracks2D = 84;        // track records of a 2D disk
inline constexpr int kTracks2DD2HD = 164;   // of 2DD and 2HD disks

// Track records of a disk type, 0 for a type the container does not know.
constexpr int TrackRecordsOf(int type) {
  return type == kDisk2D ? kTracks2D : (type == kDisk2DD || type == kDisk2HD) ? kTracks2DD2HD : 0;
}

// Slot of track record t: a 2D disk keeps cylinder c at cylinder 2c, where a
// drive that steps twice per cylinder finds it.
constexpr int SlotOfRecord(int type, int t) { return type == kDisk2D ? (t & ~1) * 2 + (t & 1) : t; }

struct SectorID {
  uint8_t c, h, r, n;
  bool operator==(const SectorID&) const = default;
};

struct SectorNode {
  SectorID id{};
  uint32_t flags = 0;
  uint8_t* data = nullptr;  // owned; null when size is 0
  uint32_t size = 0;
  SectorNode* next = nullptr;

  uint32_t Recording() const { return flags & kSectorRecording; }
};

// One track's singly linked sector list; destroying it frees every sector.
class TrackList {
 public:
  TrackList() = default;
  ~TrackList() { Clear(); }
  TrackList(const TrackList&) = delete;
  TrackList& operator=(const TrackList&) = delete;

  void Clear();
  SectorNode* head = nullptr;
};

class TrackStore {
 public:
  TrackStore() = default;
  TrackStore(const TrackStore&) = delete;
  TrackStore& operator=(const TrackStore&) = delete;

  void SetType(int type, bool write_protect);
  int Type() const { return type_; }
  int TrackCount() const { return track_count_; }
  bool IsWriteProtected() const { return write_protect_ != 0; }
  void SetWriteProtect(bool on) { write_protect_ = on ? 1 : 0; }

  // Frees every sector of every slot; no current track.
  void ClearAll();

  // Slots 0-167 select a track and clear the cursor (selecting the current
  // slot again keeps it); anything else selects none (false).
  bool Seek(int slot);
  int CurrentSlot() const { return current_; }
  SectorNode* GetTrack(int slot) const;

  // On the current track.
  SectorNode* NextSector();
  bool FindID(const SectorID& id, uint32_t recording);
  SectorNode* Cursor() const { return cursor_; }
  void ClearCursor() { cursor_ = nullptr; }
  int SectorCount() const;
  uint32_t TrackDataSize() const;
  bool FormatTrack(int count, uint32_t size);
  SectorNode* AddSector(uint32_t size);
  bool ResizeSector(SectorNode* sector, uint32_t size);
  uint32_t GetCapacity() const;

 private:
  TrackList tracks_[kTrackSlots];
  int track_count_ = 0;
  int type_ = -1;  // none until a disk is loaded
  uint8_t write_protect_ = 0;
  int current_ = -1;
  SectorNode* cursor_ = nullptr;
};

// Track capacity in bytes of a disk type.
uint32_t TrackCapacityOf(int type);

}  // namespace machine
