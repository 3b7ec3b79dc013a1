#include "machine/stream/file_stream.h"

#include "machine/stream/resource_stream.h"

namespace machine {

bool FileStream::Open(const char* path, int flags) {
  Close();
  if (!path) return false;
  // The name travels in the path itself: no address is ever read from one.
  if (path[0] == '*') return OpenResource(path + 1);
  stream_.reset(CreateHostFileStream(path, flags));
  base_ = 0;
  return stream_ != nullptr;
}

bool FileStream::OpenResource(const char* name) {
  Close();
  base_ = 0;
  ResourceLoad result = ResourceLoad::kMissing;
  stream_.reset(CipherResourceStream::Create(name, &result));
  // Only a resource that cannot hold enciphered blocks is read as stored; a
  // damaged one fails rather than pass its still-enciphered bytes on.
  if (!stream_ && result == ResourceLoad::kNotEnciphered) stream_.reset(ResourceStream::Create(name));
  return stream_ != nullptr;
}

void FileStream::Close() {
  if (stream_) stream_->Close();
  stream_.reset();
}

int FileStream::Read(void* buffer, int count) {
  if (!stream_ || !(stream_->GetFlags() & kStreamOpen)) return -1;
  return stream_->Read(buffer, count);
}

int FileStream::Write(const void* buffer, int count) {
  if (!stream_) return -1;
  int flags = stream_->GetFlags();
  if (!(flags & kStreamOpen) || (flags & kStreamReadOnly)) return -1;
  return stream_->Write(buffer, count);
}

bool FileStream::Seek(int position, int origin) {
  if (!stream_) return false;
  if (origin == kSeekBegin) position += base_;
  return stream_->Seek(position, origin);
}

int FileStream::Tell() { return stream_ ? stream_->Tell() - base_ : 0; }

bool FileStream::SetEndOfFile() { return stream_ ? stream_->SetEndOfFile() : false; }

int FileStream::GetFlags() { return stream_ ? stream_->GetFlags() : 0; }

int FileStream::GetError() { return stream_ ? stream_->GetError() : 0; }

}  // namespace machine
