// Host file stream of the Windows build.
#pragma once

#include <string>

#include "machine/stream/byte_stream.h"

namespace machine {

class Win32FileStream : public ByteStream {
 public:
  static Win32FileStream* Create(const char* path, int flags);

  Win32FileStream() = default;
  ~Win32FileStream() override { Close(); }

  bool Open(const char* path, int flags);

  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  bool Seek(int position, int origin) override;
  int Tell() override;
  bool SetEndOfFile() override;
  int GetFlags() override { return flags_; }
  int GetError() override { return error_; }
  void Close() override;

 private:
  void* handle_ = nullptr;  // HANDLE; null when closed
  int flags_ = 0;
  int error_ = 0;
  std::string name_;  // at most 260 characters
};

}  // namespace machine
