// Host file stream of the native build, with the Windows share rules the
// programs rely on: a read-only open shares reading, any other open is
// exclusive (advisory locks between streams).
#pragma once

#include <string>

#include "machine/stream/byte_stream.h"

namespace machine {

class PosixFileStream : public ByteStream {
 public:
  static PosixFileStream* Create(const char* path, int flags);

  PosixFileStream() = default;
  ~PosixFileStream() override { Close(); }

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
  int fd_ = -1;
  int flags_ = 0;
  int error_ = 0;
  std::string name_;  // at most 260 characters
};

}  // namespace machine
