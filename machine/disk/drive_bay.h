// The two floppy drives of the disk sub-system: loading a disk of a pds file
// into a drive, and on its way out writing the changes back, either as a
// difference disk into a separate pds file (the ".sav" of a title) or, for a
// writable image without one, as the whole disk. One lock guards what the
// user-interface thread and the emulation thread share here.
#pragma once

#include <cstdint>

#include "machine/disk/drive_unit.h"
#include "machine/disk/image_file.h"
#include "machine/disk/track_store.h"
#include "machine/framework/lock.h"

namespace machine {

// Results of DriveBay::AttachDifference.
enum AttachResult : int {
  kAttachOk = 0,
  kAttachCannotOpen = -1,
  kAttachAlreadyAttached = -2,
  kAttachNoDisk = -3,
  kAttachInvalid = -4,
  kAttachBadArgument = -5,
};

inline constexpr int kLoadedPds = 2;
inline constexpr uint32_t kBlankDifferenceSize = 89;

class DriveBay final : public TrackChanges {
 public:
  static constexpr int kDrives = 2;

  DriveBay();
  ~DriveBay();
  DriveBay(const DriveBay&) = delete;
  DriveBay& operator=(const DriveBay&) = delete;

  bool Reset();
  bool Mount(int drive, const char* name, bool read_only, int index, bool create);
  int AttachDifference(int drive, const char* name, int index, bool write_protect);
  bool Unmount(int drive);
  static bool CreateBlankDifferenceFile(const char* name, int count);
  static int GetDiskCount(const char* name);
  // Disks in a file, opened or not (ImageFileSet::CountDisksInFile).
  static int CountDisksInFile(const char* name);
  int GetMountedIndex(int drive);
  const DiskEntry* GetMountedDisk(int drive);
  bool WriteTrackWithHeaders(int drive, int slot);
  // The drive units report their writes and formats here.
  void MarkTrackChanged(int drive, int slot) override;

  // The floppy controller works through these, inside the lock.
  CritSection& GetLock() { return lock_; }
  FloppyDriveUnit* GetUnit(int drive) { return ValidDrive(drive) ? &drives_[drive].unit : nullptr; }
  // The disk in memory (tests look at it).
  TrackStore* GetStore(int drive) { return ValidDrive(drive) ? &drives_[drive].store : nullptr; }
  bool IsTrackChanged(int drive, int slot) const;

 private:
  struct Drive {
    TrackStore store;
    FloppyDriveUnit unit;
    DiskHandle* image = nullptr;
    DiskHandle* difference = nullptr;
    int format = 0;
    uint32_t loaded_size = 0;
    uint8_t changed[kTrackSlots] = {};
  };

  static bool ValidDrive(int drive) { return drive == 0 || drive == 1; }
  static void ReleaseHandles(Drive& d);
  bool LoadDisk(Drive& d);
  bool LoadImage(Drive& d);
  bool WriteDisk(Drive& d);
  bool ApplyDifference(Drive& d);
  bool CompareWithOriginal(Drive& d);
  bool WriteDifference(Drive& d);

  Drive drives_[kDrives];
  CritSection lock_;
};

}  // namespace machine
