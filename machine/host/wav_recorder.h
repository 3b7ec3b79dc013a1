// Sits between the resampled output and the sound driver and, while a
// recording runs, copies what passes into a RIFF WAVE file (16-bit PCM).
// The recording begins with the first frame that is not silent. The file is
// written under a temporary name and put in place when the recording stops,
// so a recording cut short never replaces an older file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/framework/lock.h"
#include "machine/sound/sample_stream.h"
#include "machine/stream/file_stream.h"

namespace machine {

class WavRecorder : public SampleStream {
 public:
  enum State : int { kIdle = 0, kWaiting = 1, kRecording = 2 };
  static constexpr int kHeaderSize = 46;  // RIFF, "fmt " with an 18-byte format, "data"
  static constexpr size_t kBlockSize = 1 << 16;  // samples gather this much before a write

  WavRecorder() = default;
  ~WavRecorder() { Stop(); }
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  void SetSource(SampleStream* source) { source_ = source; }

  // False when a recording runs, the source has no format, or the file
  // cannot be created.
  bool Start(const char* path);
  // Ends the recording and puts the file in place; false when the file
  // could not be completed (nothing replaces an older file then).
  bool Stop();
  int State() const { return state_.load(); }

  // SampleStream, called by the sound driver's feeder.
  int Get(int16_t* buffer, int frames) override;
  uint32_t GetRate() override { return source_ ? source_->GetRate() : 0; }
  int GetChannels() override { return source_ ? source_->GetChannels() : 0; }
  int GetAvail() override { return 0x7FFFFFFF; }

 private:
  void Write(const int16_t* samples, int frames);
  bool WriteBlock();

  SampleStream* source_ = nullptr;
  std::atomic<int> state_{kIdle};
  CritSection lock_;  // the file, against Stop during a write
  FileStream file_;
  std::unique_ptr<uint8_t[]> block_;  // data not yet written
  size_t block_used_ = 0;
  std::string path_;
  std::string temp_;
  int channels_ = 0;
  uint32_t data_bytes_ = 0;
  bool failed_ = false;
};

}  // namespace machine
