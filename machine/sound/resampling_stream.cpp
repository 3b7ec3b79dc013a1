// Polyphase resampler: the filter table, the ring and the pull.
#include "machine/sound/resampling_stream.h"

#include <cmath>
#include <new>

#include "machine/sound/sound_math.h"

namespace machine {

namespace {

constexpr uint32_t kMixerRate = 55467;
constexpr int kMinCapacity = 2 * ResamplingStream::kTaps;

uint32_t Gcd(uint32_t a, uint32_t b) {
  while (b) {
    uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Modified Bessel function of the first kind, order 0.
double I0(double x) {
  double sum = 1.0, term = 1.0, half = x / 2;
  for (int k = 1; k < 200; ++k) {
    term *= half / k;
    double t2 = term * term;
    if (t2 <= 1e-10) break;
    sum += t2;
  }
  return sum;
}

// A filtered sum back to a sample: truncated toward zero, then clamped. The
// sum of 32-bit samples never leaves the 64-bit range, and the integer clamp
// has no branch to mispredict when the mix is loud.
inline int16_t ToSample(float sum) {
  int64_t v = int64_t(sum);
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// One channel's window: eight partial sums keep the products independent.
inline float Dot(const int32_t* x, const float* taps) {
  float part[8] = {};
  for (int k = 0; k < ResamplingStream::kTaps; k += 8)
    for (int j = 0; j < 8; ++j) part[j] += float(x[k + j]) * taps[k + j];
  for (int j = 0; j < 4; ++j) part[j] += part[j + 4];
  return (part[0] + part[2]) + (part[1] + part[3]);
}

}  // namespace

void ResamplingStream::Release() {
  ring_.reset();
  scratch_.reset();
  rows_.reset();
  filter_.reset();
  source_ = nullptr;
  capacity_ = channels_ = stride_ = 0;
  read_ = write_ = 0;
  output_rate_ = 0;
}

bool ResamplingStream::Connect(MixSampleStream* source, int capacity, uint32_t output_rate) {
  ScopedLock lock(&lock_);
  Release();
  if (!source) return true;
  int channels = source->GetChannels();
  if (channels <= 0 || capacity <= 0) return true;
  if (!output_rate || !source->GetRate()) return false;
  // The filter window needs room behind the read point.
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  int stride = capacity + kTaps;
  ring_.reset(new (std::nothrow) int32_t[size_t(stride) * channels]());
  scratch_.reset(new (std::nothrow) int32_t[size_t(capacity) * channels]);
  if (!ring_ || !scratch_) {
    Release();
    return false;
  }
  source_ = source;
  capacity_ = capacity;
  stride_ = stride;
  channels_ = channels;
  output_rate_ = output_rate;
  MakeFilter(output_rate);
  if (!filter_) {
    Release();
    return false;
  }
  read_ = kWindow;  // the ring starts out holding capacity - 61 frames of silence
  return true;
}

void ResamplingStream::Cleanup() {
  ScopedLock lock(&lock_);
  Release();
}

void ResamplingStream::MakeFilter(uint32_t out) {
  uint32_t in = source_->GetRate();
  if (in == kMixerRate) {  // the chip's exact rate, 166400 / 3
    in = 166400;
    out *= 3;
  }
  uint32_t g = Gcd(in, out);
  uint32_t l = out / g, m = in / g;
  if (l > 500)
    while (m >= 100) {
      l = (l + 1) / 2;
      m = (m + 1) / 2;
      if (l <= 500) break;
    }
  l_ = int(l);
  m_ = int(m);
  phase_ = 0;

  rows_.reset(new (std::nothrow) float[size_t(l + 1) * kHalfTaps]);
  filter_.reset(new (std::nothrow) float[size_t(l) * kTaps]());
  if (!rows_ || !filter_) {
    filter_.reset();
    return;
  }
  double a = 0.95 * soundmath::kPi / double(l > m ? l : m);
  double gain = l * a / soundmath::kPi;
  double i0_beta = I0(10.0);
  double span = double(kHalfTaps) * l;
  for (uint32_t i = 0; i <= l; ++i)
    for (int j = 0; j < kHalfTaps; ++j) {
      double u = double(i + uint32_t(j) * l);
      double h = gain;
      if (u != 0) {
        double r = u / span;
        double w = I0(10.0 * std::sqrt(1.0 - r * r)) / i0_beta;
        h = gain * soundmath::Sin(u * a) / (u * a) * w;
      }
      rows_[i * kHalfTaps + j] = float(h);
    }
  // Phase b weighs frames c to c + 30 by row L - b, taps 30 down to 0, and
  // frames c + 31 to c + 60 by row b, taps 0 to 29.
  for (uint32_t b = 0; b < l; ++b) {
    float* t = &filter_[b * kTaps];
    for (int k = 0; k < kHalfTaps; ++k) t[k] = rows_[(l - b) * kHalfTaps + (kHalfTaps - 1 - k)];
    for (int k = 0; k < kHalfTaps - 1; ++k) t[kHalfTaps + k] = rows_[b * kHalfTaps + k];
  }
}

int ResamplingStream::Buffered() const {
  int n = write_ - read_;
  return n < 0 ? n + capacity_ : n;
}

int ResamplingStream::FillRing(int frames) {
  int free = capacity_ - Buffered();
  if (frames > free - 1) frames = free - 1;
  if (frames <= 0) return 0;
  source_->Get(scratch_.get(), frames);
  const int32_t* s = scratch_.get();
  for (int c = 0; c < channels_; ++c) {
    int32_t* plane = &ring_[size_t(c) * stride_];
    int at = write_;
    for (int n = 0; n < frames; ++n) {
      int32_t v = s[n * channels_ + c];
      plane[at] = v;
      if (at < kTaps) plane[capacity_ + at] = v;
      if (++at == capacity_) at = 0;
    }
  }
  write_ = (write_ + frames) % capacity_;
  return frames;
}

int ResamplingStream::Fill(int frames) {
  ScopedLock lock(&lock_);
  return ring_ ? FillRing(frames) : 0;
}

int ResamplingStream::Get(int16_t* buffer, int frames) {
  ScopedLock lock(&lock_);
  if (!ring_ || frames <= 0) return 0;
  bool first_refill = true;
  for (int n = 0; n < frames; ++n) {
    const float* taps = &filter_[size_t(phase_) * kTaps];
    if (channels_ == 2) {  // the two windows side by side
      buffer[2 * n] = ToSample(Dot(&ring_[size_t(read_)], taps));
      buffer[2 * n + 1] = ToSample(Dot(&ring_[size_t(stride_) + read_], taps));
    } else {
      for (int c = 0; c < channels_; ++c)
        buffer[n * channels_ + c] = ToSample(Dot(&ring_[size_t(c) * stride_ + read_], taps));
    }
    phase_ -= m_;
    while (phase_ < 0) {
      if (++read_ == capacity_) read_ = 0;
      if (Buffered() <= kWindow - 1) {
        FillRing(first_refill ? frames : frames - n);
        first_refill = false;
      }
      phase_ += l_;
    }
  }
  return frames;
}

// The output side asks from its own thread; a rate change rewrites both.
uint32_t ResamplingStream::GetRate() {
  ScopedLock lock(&lock_);
  return output_rate_;
}

int ResamplingStream::GetChannels() {
  ScopedLock lock(&lock_);
  return channels_;
}

int ResamplingStream::GetAvail() {
  ScopedLock lock(&lock_);
  return ring_ ? Buffered() : 0;
}

}  // namespace machine
