// The looping sound buffer's quarters: which one the core may fill next.
#pragma once

#include <cstdint>

namespace shell {

inline constexpr uint32_t kSoundBufferBytes = 28224;  // 160 ms of 44100 Hz 16-bit stereo
inline constexpr uint32_t kSoundQuarterBytes = kSoundBufferBytes / 4;
inline constexpr int kSoundRate = 44100;
inline constexpr int kSoundQuarterFrames = int(kSoundQuarterBytes / 4);  // 1764

class SoundQuarters {
 public:
  // For the play cursor `cursor` (bytes into the buffer): when the cursor has
  // moved into another quarter, the offset of the quarter it has just left.
  bool Next(uint32_t cursor, uint32_t& offset) {
    int q = int(uint64_t(cursor % kSoundBufferBytes) * 4 / kSoundBufferBytes);
    if (q == last_) return false;
    last_ = q;
    offset = kSoundQuarterBytes * uint32_t(q == 0 ? 3 : q - 1);
    return true;
  }
  int last() const { return last_; }

 private:
  int last_ = 3;
};

}  // namespace shell
