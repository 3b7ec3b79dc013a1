// The console core's only way out: the shell implements Host.
#pragma once

#include <cstdint>

namespace console {

struct VideoRequest {
  void* pixels = nullptr;  // filled by the host; null: this frame is not drawn
  int pitch = 0;           // bytes per row, filled by the host
  int width = 0;           // asked 520, then the picture's real width (256 or 512)
  int height = 0;          // asked 488, then the picture's real height (224 or 240)
  int bitsPerPixel = 16;
};

struct AudioRequest {
  int16_t* samples = nullptr;  // interleaved stereo frames; null: no sound block this frame
  int rate = 0;                // Hz
  int bitsPerSample = 0;
  int frames = 0;
};

struct PadRequest {
  uint32_t query = 0;           // pad mask << 16 | buttons per pad << 2 | 1 for directions
  const int* values = nullptr;  // per pad: RIGHT LEFT DOWN UP A B X Y L R START SELECT
};

// The eight operations in their fixed order. The core calls only LockVideo,
// LockAudio, ReadPads, UnlockVideo and UnlockAudio.
class Host {
 public:
  virtual ~Host() = default;
  virtual void LockVideo(VideoRequest& request) = 0;
  virtual void LockAudio(AudioRequest& request) = 0;
  virtual void ReadPads(PadRequest& request) = 0;
  virtual void LockSpare() {}
  virtual void UnlockVideo(VideoRequest& request) = 0;
  virtual void UnlockAudio(AudioRequest& request) = 0;
  virtual void UnlockSpare() {}
  virtual void Log(const char* text) {}
};

}  // namespace console
