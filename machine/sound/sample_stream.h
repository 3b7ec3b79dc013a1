// The pull interface of sampled sound: whoever needs frames asks the stream
// in front of it. The mixer delivers 32-bit sums per sample; the resampler
// and everything after it deliver 16-bit samples. Frames interleave the
// channels (left, right).
#pragma once

#include <cstdint>

namespace machine {

template <typename Sample>
class BasicSampleStream {
 public:
  // Frames delivered into `buffer`.
  virtual int Get(Sample* buffer, int frames) = 0;
  virtual uint32_t GetRate() = 0;      // frames a second
  virtual int GetChannels() = 0;       // 2 in this program
  virtual int GetAvail() = 0;          // frames buffered and ready

 protected:
  ~BasicSampleStream() = default;
};

using SampleStream = BasicSampleStream<int16_t>;
using MixSampleStream = BasicSampleStream<int32_t>;

}  // namespace machine
