// Open pds image files: the process-wide list of open files, the scan that
// finds the disks in a file, handles on single disks, resizing a disk in the
// middle of a file and writing the whole file back.
#include "machine/disk/image_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "machine/disk/track_store.h"
#include "machine/stream/byte_stream.h"

namespace machine {

namespace {

// Every disk starts with these four bytes. The scan stops at the first offset where they are not
// found.
constexpr char kMagic[4] = {'p', 'd', 's', '\n'};
// Disks found by the scan get kFoundName; disks appended through TakeHandle get kNewName.
constexpr char kFoundName[] = "(no name[pds])";
constexpr char kNewName[] = "new disk";
// Each sector has a 6-byte header. Header byte 5 gives the data length in 128-byte units.
constexpr uint32_t kSectorHeader = 6;
constexpr uint32_t kLengthUnit = 128;

// Truncates to 16 characters and zero-fills the rest, so the name is always terminated.
void SetName(DiskEntry& e, const char* name) {
  std::memset(e.name, 0, sizeof e.name);
  std::strncpy(e.name, name, sizeof e.name - 1);
}

}  // namespace

// Head of a singly linked list of open files, newest first. Create pushes onto it and Release
// unlinks from it.
ImageFileSet* ImageFileSet::open_files_ = nullptr;

// ---- The list of open files -------------------------------------------------

ImageFileSet* ImageFileSet::Find(const char* name) {
  // name_ is a std::string, so the match compares contents, not pointers.
  for (ImageFileSet* f = open_files_; f; f = f->next_)
    if (f->name_ == name) return f;
  return nullptr;
}

bool ImageFileSet::IsOpen(const char* name) { return name && Find(name) != nullptr; }

int ImageFileSet::OpenFileCount() {
  int n = 0;
  for (ImageFileSet* f = open_files_; f; f = f->next_) ++n;
  return n;
}

int ImageFileSet::GetDiskCount(const char* name) {
  ImageFileSet* f = name ? Find(name) : nullptr;
  return f ? f->count_ : 0;
}

int ImageFileSet::CountDisksInFile(const char* name) {
  if (!name || std::strlen(name) > kMaxImageName) return 0;
  if (ImageFileSet* f = Find(name)) return f->count_;
  // A stack object that is never put on the open-files list, so nothing stays open after the
  // count.
  ImageFileSet probe;
  const int count = probe.Open(name, kDiskReadOnly) ? probe.count_ : 0;
  probe.stream_.Close();
  return count;
}

const DiskEntry* ImageFileSet::GetDisk(const char* name, int index) {
  ImageFileSet* f = name ? Find(name) : nullptr;
  if (!f || index < 0 || index >= f->count_) return nullptr;
  return &f->disks_[index];
}

DiskHandle* ImageFileSet::OpenDisk(const char* name, int index, int flags) {
  // A longer name would open some other file.
  if (!name || std::strlen(name) > kMaxImageName) return nullptr;
  ImageFileSet* f = Find(name);
  if (f) {
    // The file is referenced during TakeHandle. If TakeHandle fails on a file created just now,
    // Release drops the count to zero and closes the file; on success the handle holds its own
    // reference.
    f->AddRef();
  } else {
    f = Create(name, flags);
    if (!f) return nullptr;
  }
  DiskHandle* h = f->TakeHandle(index, flags);
  f->Release();
  return h;
}

ImageFileSet* ImageFileSet::Create(const char* name, int flags) {
  auto* f = new (std::nothrow) ImageFileSet;
  if (!f) return nullptr;
  // One reference for the caller. The file joins the list only after Open succeeds.
  f->refs_ = 1;
  f->name_ = name;
  if (!f->Open(name, flags)) {
    f->stream_.Close();
    delete f;
    return nullptr;
  }
  f->next_ = open_files_;
  open_files_ = f;
  return f;
}

void ImageFileSet::Release() {
  if (--refs_ > 0) return;
  // On the last reference, the file leaves the list before it is closed and deleted.
  for (ImageFileSet** p = &open_files_; *p; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      break;
    }
  }
  stream_.Close();
  delete this;
}

// ---- Opening and scanning ---------------------------------------------------

bool ImageFileSet::Open(const char* name, int flags) {
  bool ok = false;
  // Tries read-write unless kDiskReadOnly is given, then read-only, then creating the file when
  // kDiskCreate is given. open_flags_ records the mode that worked, so Flush can reopen the file
  // the same way.
  if (!(flags & kDiskReadOnly)) {
    ok = stream_.Open(name, 0);
    open_flags_ = 0;
  }
  if (!ok) {
    ok = stream_.Open(name, kOpenReadOnly);
    open_flags_ = kOpenReadOnly;
  }
  if (!ok && (flags & kDiskCreate)) {
    ok = stream_.Open(name, kOpenCreate);
    open_flags_ = 0;
  }
  if (!ok) return false;
  read_only_ = (stream_.GetFlags() & kStreamReadOnly) != 0;

  if (!stream_.Seek(0, kSeekEnd)) return false;
  const int size = stream_.Tell();
  // Files over kMaxImageBytes, or files whose size cannot be read, are refused before any memory
  // is allocated.
  if (size < 0 || uint32_t(size) > kMaxImageBytes || !stream_.Seek(0, kSeekBegin)) return false;
  try {
    content_.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The whole file is held in content_; handles read and write only this copy.
  if (size > 0 && stream_.Read(content_.data(), size) != size) return false;
  Scan();
  return true;
}

void ImageFileSet::Scan() {
  const uint32_t file_size = uint32_t(content_.size());
  uint32_t offset = 0;
  count_ = 0;
  while (count_ < kMaxDisks) {
    // Disks are taken back to back. The scan stops at the file's end, at fewer than 4 bytes left,
    // at missing magic or at a malformed disk. The bytes after the last good disk stay in
    // content_.
    if (offset >= file_size || file_size - offset < 4) break;
    if (std::memcmp(content_.data() + offset, kMagic, 4) != 0) break;
    uint32_t size = 0;
    if (!ScanDisk(offset, &size)) break;
    DiskEntry& e = disks_[count_++];
    SetName(e, kFoundName);
    e.offset = offset;
    e.size = size;
    e.kind = kDiskKindPds;
    offset += size;
  }
  end_offset_ = offset;
}

bool ImageFileSet::ScanDisk(uint32_t offset, uint32_t* size) const {
  const uint32_t end = uint32_t(content_.size());
  const uint8_t* p = content_.data();
  uint32_t at = offset + 4;
  if (at >= end) return false;
  // Layout after the magic: one byte that TrackRecordsOf turns into a track count. Each track then
  // has a byte whose low 7 bits count its sectors, and each sector a header and data.
  const int records = TrackRecordsOf(p[at++]);
  if (records == 0) return false;
  for (int t = 0; t < records; ++t) {
    if (at >= end) return false;
    const int sectors = p[at++] & 0x7F;
    for (int s = 0; s < sectors; ++s) {
      // Each remaining length is compared as end - at, so an offset near the limit cannot wrap
      // past end.
      if (end - at < kSectorHeader) return false;
      // For example, header byte 5 = 2 gives 256 data bytes.
      const uint32_t length = p[at + 5] * kLengthUnit;
      at += kSectorHeader;
      // Data that run past the end of the file belong to no disk.
      if (end - at < length) return false;
      at += length;
    }
  }
  *size = at - offset;
  return true;
}

// ---- Handles ----------------------------------------------------------------

DiskHandle* ImageFileSet::TakeHandle(int index, int flags) {
  bool read_only = (flags & kDiskReadOnly) != 0;
  // An index equal to count_ appends a new empty disk at end_offset_, as long as the file has room
  // for one more.
  const bool append = index == count_ && count_ < kMaxDisks;
  if (index >= 0 && index < count_) {
    for (DiskHandle* h = handles_; h; h = h->next_) {
      if (h->index_ != index) continue;
      // Only readers share a disk.
      if (!h->read_only_ || !read_only) return nullptr;
      ++h->refs_;
      return h;
    }
  } else if (!append) {
    return nullptr;
  }
  auto* h = new (std::nothrow) DiskHandle;
  if (!h) return nullptr;
  // The appended disk starts empty; Resize gives it bytes, and end_offset_ moves with it.
  if (append) {
    DiskEntry& e = disks_[count_++];
    SetName(e, kNewName);
    e.offset = end_offset_;
    e.size = 0;
    e.kind = kDiskKindPds;
    read_only = false;  // a disk is appended to be written
  }
  h->file_ = this;
  h->index_ = index;
  h->read_only_ = read_only;
  h->next_ = handles_;
  handles_ = h;
  // Each handle holds one reference on its file until DiskHandle::Release.
  AddRef();
  return h;
}

void ImageFileSet::Unlink(DiskHandle* handle) {
  for (DiskHandle** p = &handles_; *p; p = &(*p)->next_) {
    if (*p == handle) {
      *p = handle->next_;
      break;
    }
  }
}

// ---- Resizing and writing back -----------------------------------------------

bool ImageFileSet::ResizeDisk(int index, uint32_t size) {
  if (index < 0 || index >= count_) return false;
  DiskEntry& disk = disks_[index];
  if (disk.size == size) return true;
  // A file that cannot be written keeps its layout: nothing would store it.
  if (read_only_) return false;
  const uint32_t old_end = disk.offset + disk.size;
  // Example: growing from 1000 to 1256 bytes gives a delta of 256. That many zero bytes are
  // inserted at the disk's old end, and every later offset moves up by 256. Shrinking erases the
  // disk's tail instead.
  const int64_t delta = int64_t(size) - int64_t(disk.size);
  if (int64_t(content_.size()) + delta > int64_t(kMaxImageBytes)) return false;
  // Everything after the disk moves with it: the disks that follow and, in
  // a file whose scan stopped at a damaged record, the bytes after them.
  try {
    if (delta > 0)
      content_.insert(content_.begin() + old_end, size_t(delta), uint8_t(0));
    else
      content_.erase(content_.begin() + (disk.offset + size), content_.begin() + old_end);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = index + 1; i < count_; ++i) disks_[i].offset = uint32_t(int64_t(disks_[i].offset) + delta);
  end_offset_ = uint32_t(int64_t(end_offset_) + delta);
  disk.size = size;
  dirty_ = true;
  return true;
}

bool PutTempFileInPlace(const std::string& temp, const std::string& name, bool whole) {
  // If the move fails, the temporary file is removed and the old file stays as it is.
  if (whole && ReplaceHostFile(temp.c_str(), name.c_str())) return true;
  RemoveHostFile(temp.c_str());
  return false;
}

bool ReplaceFileWhole(const std::string& name, const uint8_t* data, size_t size) {
  // FileStream::Write takes an int count, so larger data is refused.
  if (size > size_t(INT32_MAX)) return false;
  const std::string temp = name + ".tmp";
  bool ok = false;
  {
    FileStream out;
    if (out.Open(temp.c_str(), kOpenCreate)) ok = size == 0 || out.Write(data, int(size)) == int(size);
  }
  return PutTempFileInPlace(temp, name, ok);
}

bool ImageFileSet::Flush() {
  if (!dirty_) return true;
  if (read_only_) return false;
  // The open file keeps others out; it is let go only for the replacement.
  stream_.Close();
  if (ReplaceFileWhole(name_, content_.data(), content_.size())) dirty_ = false;
  // Reopens in the mode that first succeeded, whether or not the write went through.
  stream_.Open(name_.c_str(), open_flags_);
  return !dirty_;
}

// ---- DiskHandle -------------------------------------------------------------

uint32_t DiskHandle::Size() const { return file_->disks_[index_].size; }

const DiskEntry& DiskHandle::Entry() const { return file_->disks_[index_]; }

int DiskHandle::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  const DiskEntry& d = file_->disks_[index_];
  // Reads come from the in-memory copy and stop at the disk's end, so a read never reaches the
  // next disk.
  if (position_ >= d.size) return 0;
  const uint32_t n = std::min(uint32_t(count), d.size - position_);
  std::memcpy(buffer, file_->content_.data() + d.offset + position_, n);
  position_ += n;
  return int(n);
}

int DiskHandle::Write(const void* buffer, int count) {
  if (read_only_ || file_->read_only_ || count <= 0) return 0;
  const DiskEntry& d = file_->disks_[index_];
  // Writes never grow a disk: a write at or past its end returns 0. Resize must make room first.
  if (position_ >= d.size) return 0;
  const uint32_t n = std::min(uint32_t(count), d.size - position_);
  std::memcpy(file_->content_.data() + d.offset + position_, buffer, n);
  position_ += n;
  file_->dirty_ = true;
  return int(n);
}

bool DiskHandle::Seek(int position, int origin) {
  const int64_t size = Size();
  int64_t target;
  switch (origin) {
    case kSeekBegin: target = position; break;
    case kSeekCurrent: target = int64_t(position_) + position; break;
    case kSeekEnd: target = size + position; break;
    // An unknown origin leaves the position unchanged and still reports success.
    default: return true;
  }
  // The position is clamped to 0..size, so Seek cannot move outside the disk.
  position_ = uint32_t(std::clamp<int64_t>(target, 0, size));
  return true;
}

bool DiskHandle::Resize(uint32_t size) {
  if (read_only_) return false;
  return file_->ResizeDisk(index_, size);
}

bool DiskHandle::Flush() { return file_->Flush(); }

void DiskHandle::Release() {
  if (--refs_ > 0) return;
  ImageFileSet* f = file_;
  // The handle leaves its file's list and is deleted before the file is released. The file is kept
  // in a local because the handle's members are gone after delete.
  f->Unlink(this);
  delete this;
  f->Release();
}

}  // namespace machine
