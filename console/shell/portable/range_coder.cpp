#include "console/shell/portable/range_coder.h"

#include <algorithm>
#include <array>

namespace shell {
namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr int kSymbols = 257;  // the byte values and the end symbol
constexpr int kEnd = 256;
constexpr uint32_t kMaxFreq = 0x7FFF;

struct Model {
  std::array<uint32_t, kSymbols> freq{};
  std::array<uint32_t, kSymbols + 1> cum{};
  uint32_t total = 0;

  void Build() {
    freq[kEnd] = 1;
    cum[0] = 0;
    for (int s = 0; s < kSymbols; ++s) cum[s + 1] = cum[s] + freq[s];
    total = cum[kSymbols];
  }
};

// Scales the counts to frequencies by the two rules, in 64 bits so that large
// inputs keep their proportions. `wide` and `narrow` are the targets of the two
// rules (0xFFFF and 0x7FFF unless the total must shrink to fit the range).
void Scale(const std::array<uint64_t, 256>& count, uint64_t total, uint64_t max,
           uint64_t wide, uint64_t narrow, Model& model) {
  for (int b = 0; b < 256; ++b) {
    uint64_t f = 0;
    if (count[b]) {
      if (max * 0xFFFF < total * 0x7FFF)
        f = count[b] * wide / total;
      else
        f = count[b] * narrow / max;
      f = std::clamp<uint64_t>(f, 1, kMaxFreq);
    }
    model.freq[b] = uint32_t(f);
  }
  model.Build();
}

class Encoder {
 public:
  Encoder(std::vector<uint8_t>& out, uint32_t bot) : out_(out), bot_(bot) {}

  void Encode(uint32_t cum, uint32_t freq, uint32_t total) {
    uint32_t r = range_ / total;
    low_ += r * cum;
    range_ = r * freq;
    while ((low_ ^ (low_ + range_)) < kTop) Shift();
    while (range_ < bot_) {
      out_.push_back(uint8_t(low_ >> 24));
      range_ = ((0u - low_) & (bot_ - 1)) << 8;
      low_ <<= 8;
    }
  }

  void Flush() {
    for (int i = 0; i < 4; ++i) {
      out_.push_back(uint8_t(low_ >> 24));
      low_ <<= 8;
    }
  }

 private:
  void Shift() {
    out_.push_back(uint8_t(low_ >> 24));
    low_ <<= 8;
    range_ <<= 8;
  }

  std::vector<uint8_t>& out_;
  uint32_t bot_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
};

}  // namespace

std::vector<uint8_t> RangeEncode(std::span<const uint8_t> input, uint32_t bot) {
  std::array<uint64_t, 256> count{};
  for (uint8_t b : input) ++count[b];
  uint64_t total = input.size();
  uint64_t max = *std::max_element(count.begin(), count.end());

  // The decoder divides the range (at least `bot` after normalising) by the
  // total, so the total must not exceed `bot`: shrink the targets until it fits.
  Model model;
  uint64_t wide = 0xFFFF, narrow = 0x7FFF;
  if (total) {
    for (;;) {
      Scale(count, total, max, wide, narrow, model);
      if (model.total <= bot) break;
      uint64_t over = model.total - bot;
      wide = wide > over ? wide - over : 1;
      narrow = narrow > over ? narrow - over : 1;
    }
  } else {
    model.Build();
  }

  std::vector<uint8_t> out;
  out.reserve(300 + input.size());
  for (int b = 0; b < 256; ++b) {
    uint32_t f = model.freq[b];
    if (f < 0x80) {
      out.push_back(uint8_t(f));
    } else {
      out.push_back(uint8_t(f | 0x80));
      out.push_back(uint8_t(f >> 7));
    }
  }

  Encoder encoder(out, bot);
  for (uint8_t b : input) encoder.Encode(model.cum[b], model.freq[b], model.total);
  encoder.Encode(model.cum[kEnd], model.freq[kEnd], model.total);
  encoder.Flush();
  return out;
}

bool RangeDecode(std::span<const uint8_t> stream, uint32_t bot, size_t limit,
                 std::vector<uint8_t>& output) {
  output.clear();
  size_t pos = 0;
  const size_t size = stream.size();

  Model model;
  for (int b = 0; b < 256; ++b) {
    if (pos >= size) return false;
    uint32_t f = stream[pos++];
    if (f & 0x80) {
      if (pos >= size) return false;
      f = uint32_t(stream[pos++]) << 7 | (f & 0x7F);
    }
    model.freq[b] = f;
  }
  model.Build();

  if (size - pos < 4) return false;
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = code << 8 | stream[pos++];
  uint32_t low = 0, range = 0xFFFFFFFF;

  auto next = [&](uint8_t& byte) {
    if (pos >= size) return false;
    byte = stream[pos++];
    return true;
  };

  for (;;) {
    uint32_t r = range / model.total;
    if (r == 0) return false;  // a table whose total exceeds the range: not a stream of ours
    uint32_t v = (code - low) / r;
    int s;
    if (v >= model.cum[kEnd]) {
      s = kEnd;
    } else {
      int lo = 0, hi = kEnd;  // cum[lo] <= v < cum[hi]
      while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (v < model.cum[mid]) hi = mid; else lo = mid;
      }
      s = lo;
    }
    if (s == kEnd) return true;
    if (output.size() >= limit) return false;
    output.push_back(uint8_t(s));
    low += r * model.cum[s];
    range = r * model.freq[s];
    uint8_t byte;
    while ((low ^ (low + range)) < kTop) {
      if (!next(byte)) return false;
      code = code << 8 | byte;
      low <<= 8;
      range <<= 8;
    }
    while (range < bot) {
      if (!next(byte)) return false;
      code = code << 8 | byte;
      range = ((0u - low) & (bot - 1)) << 8;
      low <<= 8;
    }
  }
}

}  // namespace shell
