// 16-bit stereo WAV files for the headless runners, written as the run goes
// so that a long run never holds its sound in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wavfile {

// Where sound goes as a run produces it.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void Write(const int16_t* interleaved, size_t frames) = 0;
};

// The samples go to a temporary file beside `path` ("<path>.part"), which
// replaces `path` only when Finish has set the sizes; a writer that never
// finishes leaves nothing behind.
class WavWriter : public SoundSink {
 public:
  WavWriter() = default;
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, int rate, std::string& error);
  void Write(const int16_t* interleaved, size_t frames) override;
  bool Finish(std::string& error);
  // The most sound a WAV file holds: its sizes are 32-bit.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

 private:
  void Abandon();
  std::string path_, temp_;
  std::FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;   // a write went wrong
  bool tooLong_ = false;  // more sound than a WAV file holds
};

// A whole sound at once, through WavWriter.
bool WriteWav(const std::string& path, const std::vector<int16_t>& interleaved, int rate, std::string& error);

}  // namespace wavfile
