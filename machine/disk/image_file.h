// Open pds image files and the disks inside them. One file object per file
// name is shared by every handle on its disks; a handle reads, writes and
// resizes its disk as if the disk were a file of its own.
//
// The file's bytes are held in memory while it is open, and a change reaches
// the host only through Flush, which writes the whole file under a temporary
// name and then puts it in place: a failed or interrupted write leaves the
// old file as it was, and the disks after a resized one never move on the
// host until all of them are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/stream/file_stream.h"

namespace machine {

class DiskHandle;

// Flags of ImageFileSet::OpenDisk.
enum : int {
  kDiskReadOnly = 1,
  kDiskCreate = 2,  // create the file when it cannot be opened
};

inline constexpr int kMaxDisks = 64;
inline constexpr int kDiskKindPds = 2;
inline constexpr size_t kMaxImageName = 259;
// A file far larger than 64 full disks is not a disk image.
inline constexpr uint32_t kMaxImageBytes = 256u << 20;

struct DiskEntry {
  char name[17];    // up to 16 characters
  uint32_t offset;  // of the disk in the file
  uint32_t size;    // in bytes
  int kind;         // 2 = pds
};

// Files the programs write are made whole under a temporary name beside
// their place, which then replaces the old copy. Creating, moving and
// removing all take the host's narrow names, so all three agree on what a
// name means (on Windows: the ANSI code page).
//
// Puts a finished temporary file in place of `name` when `whole`; removes
// it otherwise, or when it cannot be moved. True when it is in place.
bool PutTempFileInPlace(const std::string& temp, const std::string& name, bool whole);
// Writes a file whole under "<name>.tmp", then puts it in place of the old
// one; on failure the old file stays as it was.
bool ReplaceFileWhole(const std::string& name, const uint8_t* data, size_t size);

class ImageFileSet {
 public:
  static DiskHandle* OpenDisk(const char* name, int index, int flags);
  static int GetDiskCount(const char* name);
  // The disks a file holds, whether it is open here or not: a closed file is
  // read and scanned read-only, and nothing is created or kept open.
  static int CountDisksInFile(const char* name);
  static const DiskEntry* GetDisk(const char* name, int index);
  // True while a file of this name is open in this program.
  static bool IsOpen(const char* name);
  static int OpenFileCount();

  bool ResizeDisk(int index, uint32_t size);
  bool Flush();
  bool IsReadOnly() const { return read_only_; }

 private:
  friend class DiskHandle;

  ImageFileSet() = default;
  ~ImageFileSet() = default;

  static ImageFileSet* Find(const char* name);
  static ImageFileSet* Create(const char* name, int flags);
  bool Open(const char* name, int flags);
  void Scan();
  bool ScanDisk(uint32_t offset, uint32_t* size) const;
  DiskHandle* TakeHandle(int index, int flags);
  void AddRef() { ++refs_; }
  void Release();
  void Unlink(DiskHandle* handle);

  FileStream stream_;
  std::string name_;
  int count_ = 0;
  DiskEntry disks_[kMaxDisks] = {};
  uint32_t end_offset_ = 0;  // where a disk appended next begins
  ImageFileSet* next_ = nullptr;
  DiskHandle* handles_ = nullptr;
  int refs_ = 0;
  std::vector<uint8_t> content_;  // the whole file
  bool read_only_ = false;
  bool dirty_ = false;
  int open_flags_ = 0;  // how the stream was opened, to open it again

  static ImageFileSet* open_files_;
};

class DiskHandle {
 public:
  int Read(void* buffer, int count);
  int Write(const void* buffer, int count);
  bool Seek(int position, int origin);
  int Tell() const { return int(position_); }
  bool Resize(uint32_t size);
  // Writes the whole file to the host when anything changed.
  bool Flush();
  void Release();

  bool IsReadOnly() const { return read_only_; }
  int Index() const { return index_; }
  uint32_t Size() const;
  const DiskEntry& Entry() const;
  ImageFileSet* File() const { return file_; }

 private:
  friend class ImageFileSet;
  DiskHandle() = default;

  DiskHandle* next_ = nullptr;
  ImageFileSet* file_ = nullptr;
  int index_ = 0;
  bool read_only_ = false;
  uint32_t position_ = 0;
  int refs_ = 1;
};

}  // namespace machine
