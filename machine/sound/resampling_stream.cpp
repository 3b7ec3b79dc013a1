// Polyphase resampler: the filter table, the ring and the pull.
#include "machine/sound/resampling_stream.h"

#include <cmath>
#include <new>

#include "machine/sound/sound_math.h"

namespace machine {

namespace {

constexpr uint32_t kMixerRate = 55467;
constexpr int kMinCapacity = 2 * ResamplingStream::kWindow + 2;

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

}  // namespace

bool ResamplingStream::Connect(MixSampleStream* source, int capacity, uint32_t output_rate) {
  ScopedLock lock(&lock_);
  ring_.reset();
  filter_.reset();
  source_ = nullptr;
  capacity_ = channels_ = 0;
  read_ = write_ = 0;
  output_rate_ = 0;
  if (!source) return true;
  int channels = source->GetChannels();
  if (channels <= 0 || capacity <= 0) return true;
  if (!output_rate || !source->GetRate()) return false;
  // The filter window needs room behind the read point.
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  ring_.reset(new (std::nothrow) int32_t[size_t(capacity) * channels]());
  if (!ring_) return false;
  source_ = source;
  capacity_ = capacity;
  channels_ = channels;
  output_rate_ = output_rate;
  MakeFilter(output_rate);
  if (!filter_) {
    ring_.reset();
    source_ = nullptr;
    capacity_ = channels_ = 0;
    output_rate_ = 0;
    return false;
  }
  read_ = kWindow;  // the ring starts out holding capacity - 61 frames of silence
  return true;
}

void ResamplingStream::Cleanup() {
  ScopedLock lock(&lock_);
  ring_.reset();
  filter_.reset();
  source_ = nullptr;
  capacity_ = channels_ = 0;
  read_ = write_ = 0;
  output_rate_ = 0;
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

  filter_.reset(new (std::nothrow) int32_t[size_t(l + 1) * kHalfTaps]);
  if (!filter_) return;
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
      filter_[i * kHalfTaps + j] =
          int32_t(soundmath::Floor(h * (1 << kCoefficientShift) + 0.5));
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
  int first = capacity_ - write_;
  if (first > frames) first = frames;
  source_->Get(ring_.get() + size_t(write_) * channels_, first);
  if (frames > first) source_->Get(ring_.get(), frames - first);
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
  const int cap = capacity_;
  const int ch = channels_;
  bool first_refill = true;
  for (int n = 0; n < frames; ++n) {
    const int32_t* back = &filter_[(l_ - phase_) * kHalfTaps];  // taps 30 down to 0
    const int32_t* front = &filter_[phase_ * kHalfTaps];        // taps 0 to 29
    for (int c = 0; c < ch; ++c) {
      int64_t sum = 0;
      int at = read_;
      for (int k = 0; k < kHalfTaps; ++k) {
        sum += int64_t(ring_[size_t(at) * ch + c]) * back[kHalfTaps - 1 - k];
        if (++at == cap) at = 0;
      }
      for (int k = 0; k < kHalfTaps - 1; ++k) {
        sum += int64_t(ring_[size_t(at) * ch + c]) * front[k];
        if (++at == cap) at = 0;
      }
      // Truncate toward zero, then clamp.
      int64_t v = sum < 0 ? -((-sum) >> kCoefficientShift) : sum >> kCoefficientShift;
      buffer[n * ch + c] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
    phase_ -= m_;
    while (phase_ < 0) {
      if (++read_ == cap) read_ = 0;
      if (Buffered() <= kWindow - 1) {
        FillRing(first_refill ? frames : frames - n);
        first_refill = false;
      }
      phase_ += l_;
    }
  }
  return frames;
}

uint32_t ResamplingStream::GetRate() { return output_rate_; }

int ResamplingStream::GetChannels() { return channels_; }

int ResamplingStream::GetAvail() {
  ScopedLock lock(&lock_);
  return ring_ ? Buffered() : 0;
}

}  // namespace machine
