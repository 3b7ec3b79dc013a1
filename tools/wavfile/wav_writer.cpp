/*
 * Streams 16-bit stereo PCM into a WAV file through a temporary file. Open writes a 44-byte header
 * with zero sizes to <path>.part, and each Write appends samples as little-endian bytes. Finish
 * patches both size fields, closes the file and renames it over the path, so calls go Open, any
 * number of Writes, then Finish. Abandon, also run by the destructor, closes and deletes an
 * unfinished temporary file.
 */
#include "tools/wavfile/wav_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace wavfile {
namespace {

constexpr size_t kHeaderSize = 44;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

void PutHeader(uint8_t* h, int rate, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts what follows its own field: the 36 remaining header bytes plus the
  // samples.
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 2);  // stereo
  Put32(h + 24, uint32_t(rate));
  // Byte rate and block align come from two channels of two bytes each.
  Put32(h + 28, uint32_t(rate) * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

}  // namespace

WavWriter::~WavWriter() { Abandon(); }

void WavWriter::Abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temp_.c_str());
}

bool WavWriter::Open(const std::string& path, int rate, std::string& error) {
  // Reopening first drops any unfinished file.
  Abandon();
  path_ = path;
  temp_ = path + ".part";
  dataBytes_ = 0;
  failed_ = tooLong_ = false;
  file_ = std::fopen(temp_.c_str(), "wb");
  uint8_t header[kHeaderSize];
  PutHeader(header, rate, 0);  // the sizes are set by Finish
  // A failed fopen and a short header write both end here; Abandon does nothing on a null file.
  if (!file_ || std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
    Abandon();
    error = "cannot write " + path;
    return false;
  }
  return true;
}

void WavWriter::Write(const int16_t* interleaved, size_t frames) {
  if (!file_ || failed_ || tooLong_) return;
  const size_t bytes = frames * 4;
  // Checked before writing, so a batch that would overflow the size fields writes nothing, and
  // every later Write is ignored.
  if (dataBytes_ + bytes > kMaxDataBytes) {
    tooLong_ = true;
    return;
  }
  uint8_t buffer[4096];
  // Each fwrite takes up to 2048 samples (1024 frames); byte-wise conversion keeps the output
  // little-endian on any host.
  for (size_t done = 0; done < frames * 2;) {
    const size_t n = std::min(frames * 2 - done, sizeof buffer / 2);
    for (size_t i = 0; i < n; ++i) Put16(buffer + 2 * i, uint16_t(interleaved[done + i]));
    if (std::fwrite(buffer, 1, 2 * n, file_) != 2 * n) {
      failed_ = true;
      return;
    }
    done += n;
  }
  dataBytes_ += bytes;
}

bool WavWriter::Finish(std::string& error) {
  if (!file_) {
    error = "cannot write " + path_;
    return false;
  }
  uint8_t header[kHeaderSize];
  PutHeader(header, 0, uint32_t(dataBytes_));
  bool ok = !failed_ && !tooLong_;
  // Only the two sizes change: the rate fields stay as Open wrote them.
  ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(header + 4, 1, 4, file_) == 4;
  ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(header + 40, 1, 4, file_) == 4;
  // fclose comes first in the expression so the file is closed even when an earlier step failed.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) {
    std::remove(temp_.c_str());
    // Too much sound wins over a write failure in the message.
    error = tooLong_ ? "the sound does not fit a WAV file: " + path_ : "cannot write " + path_;
    return false;
  }
  std::error_code moved;
  std::filesystem::rename(temp_, path_, moved);
  if (moved) {
    std::remove(temp_.c_str());
    error = "cannot write " + path_;
    return false;
  }
  return true;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& interleaved, int rate, std::string& error) {
  WavWriter wav;
  if (!wav.Open(path, rate, error)) return false;
  // An odd trailing sample makes no whole frame and is dropped.
  wav.Write(interleaved.data(), interleaved.size() / 2);
  return wav.Finish(error);
}

}  // namespace wavfile
