// The operations behind every FileStream: a host file or a resource of the
// program, read through one interface.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

// Stream flags (ByteStream::GetFlags, FileStream::GetFlags).
inline constexpr int kStreamOpen = 1;
inline constexpr int kStreamReadOnly = 2;

// Open flags (the second argument of FileStream::Open); other bits are
// ignored, 0 opens an existing file for reading and writing.
inline constexpr int kOpenReadOnly = 2;
inline constexpr int kOpenCreate = 4;     // create, truncating an existing file
inline constexpr int kOpenCreateNew = 8;  // create, failing when the file exists

// Seek origins.
inline constexpr int kSeekBegin = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

// Error codes of a host file stream (ByteStream::GetError).
inline constexpr int kFileErrorNone = 0;
inline constexpr int kFileErrorNotFound = 1;
inline constexpr int kFileErrorSharing = 2;
inline constexpr int kFileErrorOther = -1;

class ByteStream {
 public:
  // The owner calls Close and then destroys the stream; destruction through
  // this interface releases what the implementation holds.
  virtual ~ByteStream() = default;

  virtual int Read(void* buffer, int count) = 0;
  virtual int Write(const void* buffer, int count) = 0;
  virtual bool Seek(int position, int origin) = 0;
  virtual int Tell() = 0;
  virtual bool SetEndOfFile() = 0;
  virtual int GetFlags() = 0;
  virtual int GetError() = 0;
  virtual void Close() = 0;
};

// A stream on a host file: POSIX natively, Win32 in the Windows build (the
// platform library supplies it). Null when the file cannot be opened.
ByteStream* CreateHostFileStream(const char* path, int flags);

// Host files by the same narrow names the streams open (on Windows, in the
// ANSI code page): a finished file put in place of another, replacing it;
// a file removed.
bool ReplaceHostFile(const char* from, const char* to);
bool RemoveHostFile(const char* path);
// The full path of a host file name, against the current folder of now; the
// name as given when that cannot be had.
std::string HostFullPath(const char* path);

}  // namespace machine
