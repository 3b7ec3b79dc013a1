// The one file object of the home computer: a host file, or (for a path of
// "*" followed by a resource name, such as "*BOOT") a BINARY resource of the
// program, deciphered and decoded whole when it opens.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/stream/byte_stream.h"

namespace machine {

class FileStream {
 public:
  FileStream() = default;
  FileStream(const char* path, int flags) { Open(path, flags); }
  ~FileStream() { Close(); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  bool Open(const char* path, int flags);
  bool OpenResource(const char* name);
  void Close();

  int Read(void* buffer, int count);
  int Write(const void* buffer, int count);
  bool Seek(int position, int origin);
  int Tell();
  bool SetEndOfFile();
  int GetFlags();
  int GetError();

 private:
  int32_t base_ = 0;
  std::unique_ptr<ByteStream> stream_;
};

}  // namespace machine
