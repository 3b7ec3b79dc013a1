/*
 * Host file access of the Windows build through the narrow-character API. The free functions give
 * the path operations, and Win32FileStream wraps a handle. The sharing mode passed to CreateFileA
 * is enforced by the system: a read-only open shares reading, and every other open shares nothing.
 */
#include "machine/stream/platform/win32_file_stream.h"

#include <windows.h>

#include <new>
#include <string>

namespace machine {

ByteStream* CreateHostFileStream(const char* path, int flags) { return Win32FileStream::Create(path, flags); }

bool ReplaceHostFile(const char* from, const char* to) {
  return from && to && MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemoveHostFile(const char* path) { return path && DeleteFileA(path) != 0; }

// The narrow call, so the name stays in the code page the files open with.
std::string HostFullPath(const char* path) {
  if (!path || !*path) return path ? path : "";
  // The first call asks only for the size needed, terminator included. The second returns the
  // length written without the terminator. A length not below size means the answer changed
  // between the calls, so the path is returned as given.
  DWORD size = GetFullPathNameA(path, 0, nullptr, nullptr);
  if (!size) return path;
  std::string full(size, '\0');
  DWORD length = GetFullPathNameA(path, size, full.data(), nullptr);
  if (!length || length >= size) return path;
  full.resize(length);
  return full;
}

Win32FileStream* Win32FileStream::Create(const char* path, int flags) {
  auto* s = new (std::nothrow) Win32FileStream;
  if (s && !s->Open(path, flags)) {
    delete s;
    s = nullptr;
  }
  return s;
}

bool Win32FileStream::Open(const char* path, int flags) {
  Close();
  name_.assign(path ? path : "");
  if (name_.size() > 260) name_.resize(260);
  error_ = 0;
  if (!path) {
    error_ = kFileErrorOther;
    return false;
  }
  const bool read_only = flags & kOpenReadOnly;
  DWORD access = read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // A second open conflicting with this mode fails with ERROR_SHARING_VIOLATION, which is mapped
  // to kFileErrorSharing below.
  DWORD share = read_only && !(flags & kOpenCreateNew) ? FILE_SHARE_READ : 0;
  // Create-new fails on an existing file, create makes or empties it, and otherwise the file must
  // already exist.
  DWORD disposition = (flags & kOpenCreateNew) ? CREATE_NEW : (flags & kOpenCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE h = CreateFileA(path, access, share, nullptr, disposition, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    error_ = e == ERROR_FILE_NOT_FOUND ? kFileErrorNotFound : e == ERROR_SHARING_VIOLATION ? kFileErrorSharing : kFileErrorOther;
    // A failed open keeps the read-only bit but never kStreamOpen, so FileStream refuses reads and
    // writes on it.
    flags_ = read_only ? kStreamReadOnly : 0;
    return false;
  }
  handle_ = h;
  flags_ = kStreamOpen | (read_only ? kStreamReadOnly : 0);
  return true;
}

// INVALID_HANDLE_VALUE is never stored, so null alone marks a closed stream.
void Win32FileStream::Close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  flags_ = 0;
}

int Win32FileStream::Read(void* buffer, int count) {
  if (!handle_) return -1;
  if (count <= 0) return 0;
  DWORD done = 0;
  // A single ReadFile returns fewer bytes at end of file, and 0 once nothing is left.
  if (!ReadFile(static_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
  return static_cast<int>(done);
}

int Win32FileStream::Write(const void* buffer, int count) {
  if (!handle_) return -1;
  if (count <= 0) return 0;
  DWORD done = 0;
  if (!WriteFile(static_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
  return static_cast<int>(done);
}

bool Win32FileStream::Seek(int position, int origin) {
  if (!handle_) return false;
  DWORD method;
  switch (origin) {
    // Origins 0, 1 and 2 mean begin, current and end; anything else fails.
    case 0: method = FILE_BEGIN; break;
    case 1: method = FILE_CURRENT; break;
    case 2: method = FILE_END; break;
    default: return false;
  }
  LARGE_INTEGER move;
  move.QuadPart = position;
  return SetFilePointerEx(static_cast<HANDLE>(handle_), move, nullptr, method) != 0;
}

int Win32FileStream::Tell() {
  if (!handle_) return 0;
  LARGE_INTEGER zero{}, at{};
  // A zero move from the current position reports where the pointer is; failure reads as 0.
  if (!SetFilePointerEx(static_cast<HANDLE>(handle_), zero, &at, FILE_CURRENT)) return 0;
  return static_cast<int>(at.QuadPart);
}

bool Win32FileStream::SetEndOfFile() {
  return handle_ && ::SetEndOfFile(static_cast<HANDLE>(handle_));
}

}  // namespace machine
