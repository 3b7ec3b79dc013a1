// Converts the mixer's 55467 Hz to the output rate with a polyphase
// windowed-sinc filter (Kaiser window, 61 taps an output frame), and keeps
// the mixer's frames in a ring: the emulation thread fills it from one side,
// the sound feeder drains it from the other, under the resampler's lock.
// The ring keeps the mixer's 32-bit sums as they come, one plane a channel;
// the coefficients are floats, and only the filtered sum is clamped to 16 bits.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/framework/lock.h"
#include "machine/sound/sample_stream.h"

namespace machine {

class ResamplingStream : public SampleStream {
 public:
  static constexpr int kHalfTaps = 31;
  static constexpr int kWindow = 61;  // input frames behind one output frame
  static constexpr int kTaps = 64;    // the window, padded with zero taps

  ResamplingStream() = default;
  ~ResamplingStream() { Cleanup(); }
  ResamplingStream(const ResamplingStream&) = delete;
  ResamplingStream& operator=(const ResamplingStream&) = delete;

  // Without a source: disconnected, true. False when the ring cannot be had.
  bool Connect(MixSampleStream* source, int capacity, uint32_t output_rate);
  void Cleanup();
  // Frames taken from the source into the ring.
  int Fill(int frames);

  int Get(int16_t* buffer, int frames) override;
  uint32_t GetRate() override;
  int GetChannels() override;
  int GetAvail() override;  // input frames buffered

  // For inspection.
  int L() const { return l_; }
  int M() const { return m_; }
  float Coefficient(int row, int tap) const { return rows_[row * kHalfTaps + tap]; }
  int Capacity() const { return capacity_; }

 private:
  void MakeFilter(uint32_t output_rate);
  int Buffered() const;
  int FillRing(int frames);

  void Release();

  CritSection lock_;
  MixSampleStream* source_ = nullptr;
  // channels planes of capacity + kTaps samples: the first kTaps of a plane
  // are repeated after its end, so a window never wraps.
  std::unique_ptr<int32_t[]> ring_;
  std::unique_ptr<int32_t[]> scratch_;  // what the source mixes into
  int capacity_ = 0;
  int stride_ = 0;
  int channels_ = 0;
  int read_ = 0;
  int write_ = 0;
  uint32_t output_rate_ = 0;
  int l_ = 1;
  int m_ = 1;
  int phase_ = 0;
  std::unique_ptr<float[]> rows_;    // (L + 1) rows of 31 taps: tap j of row i is h(i + jL)
  std::unique_ptr<float[]> filter_;  // L phases of kTaps taps in window order
};

}  // namespace machine
