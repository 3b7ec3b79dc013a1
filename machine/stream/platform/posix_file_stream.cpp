/*
 * Host file access of the native build through POSIX calls. The free functions give the path
 * operations, and PosixFileStream wraps a descriptor. Its open takes a non-blocking flock: shared
 * for a plain read-only open, exclusive for any other. A conflicting open therefore fails with a
 * sharing error instead of waiting. Read and Write loop over short transfers and interrupted
 * calls.
 */
#include "machine/stream/platform/posix_file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace machine {

ByteStream* CreateHostFileStream(const char* path, int flags) { return PosixFileStream::Create(path, flags); }

bool ReplaceHostFile(const char* from, const char* to) { return from && to && std::rename(from, to) == 0; }

bool RemoveHostFile(const char* path) { return path && ::unlink(path) == 0; }

std::string HostFullPath(const char* path) {
  // Absolute, empty or null paths come back unchanged, with null as an empty string. A relative
  // path is joined to the current folder.
  if (!path || !*path || path[0] == '/') return path ? path : "";
  std::vector<char> folder(4096);
  while (!::getcwd(folder.data(), folder.size())) {
    // The folder buffer doubles from 4096 bytes while getcwd reports it too small, up to 1 MiB.
    // Any other failure returns the path as given.
    if (errno != ERANGE || folder.size() >= (size_t(1) << 20)) return path;
    folder.resize(folder.size() * 2);
  }
  std::string full = folder.data();
  if (full.empty() || full.back() != '/') full.push_back('/');
  return full + path;
}

PosixFileStream* PosixFileStream::Create(const char* path, int flags) {
  auto* s = new (std::nothrow) PosixFileStream;
  if (s && !s->Open(path, flags)) {
    delete s;
    s = nullptr;
  }
  return s;
}

bool PosixFileStream::Open(const char* path, int flags) {
  Close();
  name_.assign(path ? path : "");
  if (name_.size() > 260) name_.resize(260);
  error_ = 0;
  if (!path) {
    error_ = kFileErrorOther;
    return false;
  }
  const bool read_only = flags & kOpenReadOnly;
  int oflags = (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  // kOpenCreateNew wins over kOpenCreate, and O_EXCL makes it fail if the file exists.
  if (flags & kOpenCreateNew)
    oflags |= O_CREAT | O_EXCL;
  else if (flags & kOpenCreate)
    oflags |= O_CREAT;  // truncated below, once the file is ours
  int fd = ::open(path, oflags, 0644);
  if (fd < 0) {
    error_ = errno == ENOENT ? kFileErrorNotFound : kFileErrorOther;
    return false;
  }
  // Reading shares with readers; anything else shares with nobody.
  const bool shared = read_only && !(flags & kOpenCreateNew);
  // The lock is taken before any truncation, so a file someone else holds is not emptied.
  // EWOULDBLOCK means another holder has a conflicting lock.
  if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    error_ = errno == EWOULDBLOCK ? kFileErrorSharing : kFileErrorOther;
    ::close(fd);
    return false;
  }
  // Only a plain create truncates; a create-new file is empty already.
  if ((flags & kOpenCreate) && !(flags & kOpenCreateNew) && ::ftruncate(fd, 0) != 0) {
    error_ = kFileErrorOther;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  flags_ = kStreamOpen | (read_only ? kStreamReadOnly : 0);
  return true;
}

void PosixFileStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  flags_ = 0;
}

int PosixFileStream::Read(void* buffer, int count) {
  if (fd_ < 0) return -1;
  if (count <= 0) return 0;
  size_t done = 0;
  // The loop stops early only at end of file, so a short count means the file ended. An error
  // after some bytes still returns -1.
  while (done < static_cast<size_t>(count)) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int PosixFileStream::Write(const void* buffer, int count) {
  if (fd_ < 0) return -1;
  if (count <= 0) return 0;
  size_t done = 0;
  while (done < static_cast<size_t>(count)) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count) - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, which keeps the loop from spinning.
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

bool PosixFileStream::Seek(int position, int origin) {
  if (fd_ < 0) return false;
  int whence;
  switch (origin) {
    case kSeekBegin: whence = SEEK_SET; break;
    case kSeekCurrent: whence = SEEK_CUR; break;
    case kSeekEnd: whence = SEEK_END; break;
    default: return false;
  }
  return ::lseek(fd_, position, whence) >= 0;
}

int PosixFileStream::Tell() {
  if (fd_ < 0) return 0;
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  // A failed query reads as position 0.
  return at < 0 ? 0 : static_cast<int>(at);
}

bool PosixFileStream::SetEndOfFile() {
  if (fd_ < 0) return false;
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  // ftruncate cuts or extends the file at the current position.
  return at >= 0 && ::ftruncate(fd_, at) == 0;
}

}  // namespace machine
