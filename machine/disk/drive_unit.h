// The mechanical floppy drive between the controller and the disk in memory:
// head position, sector search as the rotating disk presents the sectors,
// and every outcome as a uPD765 status word (ST0 bits 0-7, ST1 8-15, ST2
// 16-23).
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/disk/track_store.h"

namespace machine {

// Status register bits, placed in the 32-bit status word.
inline constexpr uint32_t kSt0AbnormalEnd = 0x40;
inline constexpr uint32_t kSt0SeekEnd = 0x20;
inline constexpr uint32_t kSt0EquipmentCheck = 0x10;
inline constexpr uint32_t kSt0NotReady = 0x08;
inline constexpr uint32_t kSt1EndOfCylinder = 0x80u << 8;
inline constexpr uint32_t kSt1DataError = 0x20u << 8;
inline constexpr uint32_t kSt1NoData = 0x04u << 8;
inline constexpr uint32_t kSt1NotWritable = 0x02u << 8;
inline constexpr uint32_t kSt1MissingAddressMark = 0x01u << 8;
inline constexpr uint32_t kSt2ControlMark = 0x40u << 16;
inline constexpr uint32_t kSt2DataErrorInData = 0x20u << 16;
inline constexpr uint32_t kSt2WrongCylinder = 0x10u << 16;
inline constexpr uint32_t kSt2ScanHit = 0x08u << 16;
inline constexpr uint32_t kSt2ScanNotSatisfied = 0x04u << 16;
inline constexpr uint32_t kSt2BadCylinder = 0x02u << 16;
inline constexpr uint32_t kSt2MissingDataMark = 0x01u << 16;

// The status words the drive and the controller hand each other.
inline constexpr uint32_t kStatusNotReady = kSt0AbnormalEnd | kSt0NotReady;                             // 0x48
inline constexpr uint32_t kStatusNoDisk = kSt0AbnormalEnd | kSt1MissingAddressMark;                     // 0x140
inline constexpr uint32_t kStatusNoData = kSt0AbnormalEnd | kSt1NoData;                                 // 0x440
inline constexpr uint32_t kStatusNotWritable = kSt0AbnormalEnd | kSt1NotWritable;                       // 0x240
inline constexpr uint32_t kStatusEndOfCylinder = kSt0AbnormalEnd | kSt1EndOfCylinder;                   // 0x8040
inline constexpr uint32_t kStatusBadCylinder = kStatusNoData | kSt2BadCylinder;                         // 0x20440
inline constexpr uint32_t kStatusWrongCylinder = kStatusNoData | kSt2WrongCylinder;                     // 0x100440
inline constexpr uint32_t kStatusDataError = kSt0AbnormalEnd | kSt1DataError | kSt2DataErrorInData;     // 0x202040
inline constexpr uint32_t kStatusMissingDataMark = kStatusNoDisk | kSt2MissingDataMark;                 // 0x10140
inline constexpr uint32_t kStatusEquipmentCheck = kSt0AbnormalEnd | kSt0EquipmentCheck;                 // 0x50
inline constexpr uint32_t kStatusScanNotSatisfied = kSt1EndOfCylinder | kSt2ScanNotSatisfied;           // 0x48000

// Recording argument: bit 0 head, bits 6-7 as the sector flags'.
inline constexpr uint8_t kRecordingHead = 0x01;

// The controller's data buffer, shared with READ DIAGNOSTIC's raw track.
inline constexpr uint32_t kFdcBufferSize = 16384;
inline constexpr uint32_t kRawImageLimit = 14336;      // the raw track stays below
inline constexpr uint32_t kRawTableEntry = 8;          // ID, data position (LE32)
inline constexpr uint32_t kRawTableEntries = (kFdcBufferSize - kRawImageLimit) / kRawTableEntry;
inline constexpr uint32_t kSectorCopyLimit = 8192;     // bytes a sector read copies

// Bytes of a sector of size code n. Codes above 7 would not fit the
// controller's buffer nor a stored sector's length byte, so they count as 7.
constexpr uint32_t SectorLength(uint8_t n) { return 128u << (n < 7 ? n : 7); }

struct FormatParams {
  const uint8_t* ids;  // C, H, R, N per sector
  uint8_t n;
  int count;           // lowered to the number of sectors formatted
  uint8_t gap;
  uint8_t filler;
};

// What a drive unit tells the bay that holds it: a track it wrote or
// formatted, which the bay writes back when the disk leaves the drive.
class TrackChanges {
 public:
  virtual void MarkTrackChanged(int drive, int slot) = 0;

 protected:
  ~TrackChanges() = default;
};

class FloppyDriveUnit {
 public:
  FloppyDriveUnit() = default;
  ~FloppyDriveUnit() { Unmount(); }
  FloppyDriveUnit(const FloppyDriveUnit&) = delete;
  FloppyDriveUnit& operator=(const FloppyDriveUnit&) = delete;

  bool Init(TrackChanges* bay, int drive);
  bool Mount(TrackStore* store);
  bool Unmount();
  // Read without the bay's lock, so kept where a reader sees it whole.
  bool HasDisk() const { return has_disk_.load(std::memory_order_acquire); }
  // The bay changed the mounted disk's protection (under its lock).
  void PublishWriteProtect();

  uint32_t Seek(int32_t cylinder);
  int32_t Cylinder() const { return cylinder_; }
  uint32_t Sense() const;

  uint32_t ReadID(uint8_t recording, SectorID* id);
  uint32_t ReadSector(uint8_t recording, const SectorID& id, uint8_t* buffer);
  uint32_t FindSector(uint8_t recording, const SectorID& id);
  uint32_t WriteSector(uint8_t recording, const SectorID& id, const uint8_t* buffer, bool deleted);
  uint32_t FormatTrack(uint8_t recording, FormatParams* params);
  // Builds the raw track into a buffer of kFdcBufferSize bytes.
  uint32_t ReadDiagnostic(uint8_t recording, uint8_t* buffer, uint32_t* size);
  static uint32_t FindRawSector(const uint8_t* buffer, int32_t* position, const SectorID& id);

 private:
  bool Select(uint8_t recording);

  TrackStore* store_ = nullptr;
  SectorNode* last_found_ = nullptr;
  TrackChanges* bay_ = nullptr;
  int32_t cylinder_ = 0;
  int head_ = 0;
  int drive_ = 0;
  int slot_ = -1;
  // What Sense reads, published for readers outside the bay's lock.
  std::atomic<bool> has_disk_{false};
  std::atomic<bool> write_protected_{false};
};

}  // namespace machine
