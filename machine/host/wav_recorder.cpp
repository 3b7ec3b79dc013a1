// WAV recording of the sound output.
#include "machine/host/wav_recorder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "machine/disk/image_file.h"
#include "machine/framework/chip_device.h"

namespace machine {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr int kFmtSize = 18;  // WAVEFORMATEX with its extra-size word
// The header runs "RIFF" at 0, its size at 4, "WAVE" at 8, "fmt " at 12, that chunk's size at 16
// and 18 format bytes at 20. Then "data" sits at 38 and the data size at 42, 46 bytes in all.
constexpr int kRiffSizeAt = 4;
constexpr int kDataSizeAt = 42;
// A file stream counts in 31 bits; the data stops short of that.
constexpr uint32_t kMaxDataBytes = 0x7FFFFFFFu - WavRecorder::kHeaderSize;

// Exactly four characters are copied, without the string's terminator.
void Tag(uint8_t* p, const char* tag) { std::memcpy(p, tag, 4); }

}  // namespace

bool WavRecorder::Start(const char* path) {
  ScopedLock lock(&lock_);
  // The lock keeps Stop and the feeder's Write from running alongside.
  if (state_ != kIdle || !path || !*path || !source_) return false;
  const uint32_t rate = source_->GetRate();
  const int channels = source_->GetChannels();
  if (!rate || channels <= 0 || channels > 8) return false;

  // The shell may change the current folder before the recording stops.
  path_ = HostFullPath(path);
  temp_ = path_ + ".tmp";
  // The block buffer is made once and kept for later recordings.
  if (!block_) block_.reset(new (std::nothrow) uint8_t[kBlockSize]);
  if (!block_ || !file_.Open(temp_.c_str(), kOpenCreate)) return false;
  uint8_t h[kHeaderSize] = {};
  const uint16_t block = uint16_t(channels * 2);
  Tag(h, "RIFF");
  Tag(h + 8, "WAVE");
  Tag(h + 12, "fmt ");
  WriteLE32(h + 16, kFmtSize);
  WriteLE16(h + 20, kFormatPcm);
  WriteLE16(h + 22, uint16_t(channels));
  WriteLE32(h + 24, rate);
  // Bytes per second: for 44100 Hz stereo, the block is 4 bytes and this is 176400.
  WriteLE32(h + 28, rate * block);
  WriteLE16(h + 32, block);
  WriteLE16(h + 34, 16);
  WriteLE16(h + 36, 0);
  Tag(h + 38, "data");
  // Both sizes are filled in when the recording stops.
  if (file_.Write(h, kHeaderSize) != kHeaderSize) {
    file_.Close();
    // The partly written temporary file is removed so nothing is left behind.
    RemoveHostFile(temp_.c_str());
    return false;
  }
  channels_ = channels;
  data_bytes_ = 0;
  block_used_ = 0;
  failed_ = false;
  // While waiting, nothing is written until Write sees a frame that is not silent.
  state_ = kWaiting;
  return true;
}

bool WavRecorder::Stop() {
  ScopedLock lock(&lock_);
  if (state_ == kIdle) return true;
  // Idle is set first, under the lock, so the feeder's Get stops passing frames to Write.
  state_ = kIdle;
  bool ok = !failed_ && WriteBlock();
  uint8_t size[4];
  // The RIFF size counts everything after its own 8 bytes: 38 header bytes plus the data.
  WriteLE32(size, uint32_t(kHeaderSize - 8) + data_bytes_);
  ok = ok && file_.Seek(kRiffSizeAt, kSeekBegin) && file_.Write(size, 4) == 4;
  WriteLE32(size, data_bytes_);
  ok = ok && file_.Seek(kDataSizeAt, kSeekBegin) && file_.Write(size, 4) == 4;
  file_.Close();
  // Any failed flush, seek or size write clears ok, which is what PutTempFileInPlace receives.
  return PutTempFileInPlace(temp_, path_, ok);
}

int WavRecorder::Get(int16_t* buffer, int frames) {
  if (!source_) return 0;
  // When idle, frames pass straight through without taking the lock.
  if (state_ == kIdle) return source_->Get(buffer, frames);
  if (frames <= 0) return 0;
  // Only what the source holds is asked for. The rest of the buffer is padded with silence that is
  // not recorded, and the return value counts only the source's frames.
  int want = std::min(frames, source_->GetAvail());
  int delivered = want > 0 ? source_->Get(buffer, want) : 0;
  if (delivered < 0) delivered = 0;
  const int channels = source_->GetChannels();
  std::fill(buffer + size_t(delivered) * channels, buffer + size_t(frames) * channels, int16_t(0));
  if (delivered > 0) {
    ScopedLock lock(&lock_);
    // The state is checked again under the lock, since Stop may have run after the check above.
    if (state_ != kIdle) Write(buffer, delivered);
  }
  return delivered;
}

void WavRecorder::Write(const int16_t* samples, int frames) {
  if (failed_) return;
  if (state_ == kWaiting) {
    // Leading silence is not recorded.
    int first = 0;
    // Frames whose channels are all zero are skipped. For example, with stereo and three frames
    // where the first two are silent, the recording begins at the third. An all-silent call stays
    // waiting.
    while (first < frames &&
           std::all_of(samples + size_t(first) * channels_, samples + size_t(first + 1) * channels_,
                       [](int16_t s) { return s == 0; }))
      ++first;
    if (first == frames) return;
    samples += size_t(first) * channels_;
    frames -= first;
    state_ = kRecording;
  }
  const uint32_t frame_bytes = uint32_t(channels_) * 2;
  // room is how many whole frames still fit below the limit. Frames past it are dropped, so the
  // file stops growing.
  uint32_t room = (kMaxDataBytes - data_bytes_) / frame_bytes;
  uint32_t n = std::min(uint32_t(frames), room);
  if (!n) return;
  // Samples go to the file little-endian whatever the host.
  const size_t total = size_t(n) * channels_;
  for (size_t at = 0; at < total;) {
    // A full block is flushed before more is gathered. A failed flush ends the call without
    // counting these frames.
    if (block_used_ == kBlockSize && !WriteBlock()) return;
    size_t count = std::min(total - at, (kBlockSize - block_used_) / 2);
    uint8_t* out = block_.get() + block_used_;
    for (size_t i = 0; i < count; ++i) WriteLE16(out + 2 * i, uint16_t(samples[at + i]));
    block_used_ += count * 2;
    at += count;
  }
  data_bytes_ += n * frame_bytes;
}

// The gathered samples to the file, after what is there.
bool WavRecorder::WriteBlock() {
  if (!block_used_) return true;
  const int bytes = int(block_used_);
  // The block is emptied before the write, so a failed write is not retried. failed_ then stops
  // later writes and makes Stop pass false on.
  block_used_ = 0;
  if (file_.Write(block_.get(), bytes) == bytes) return true;
  failed_ = true;
  return false;
}

}  // namespace machine
