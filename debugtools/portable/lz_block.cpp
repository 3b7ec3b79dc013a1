// Decoder of the LZ block format. Every read is checked against the input's
// length and every copy against the bytes written and the room left.
#include "debugtools/portable/lz_block.h"

namespace debugtools {
namespace {

class BlockReader {
 public:
  BlockReader(const uint8_t* input, size_t length) : in_(input), length_(length) { Reload(); }

  bool Failed() const { return failed_; }

  int Bit() {
    if (bits_ == 0) {
      // The next control word was due but the input had ended.
      failed_ = true;
      return 0;
    }
    int bit = int(control_ >> 31);
    control_ <<= 1;
    // Once bit 0 is used the next four bytes are the next control word.
    if (--bits_ == 0) Reload();
    return bit;
  }

  int Bits(int n) {
    int v = 0;
    while (n--) v = v << 1 | Bit();
    return v;
  }

  uint8_t Byte() {
    if (pos_ >= length_) {
      failed_ = true;
      return 0;
    }
    return in_[pos_++];
  }

 private:
  void Reload() {
    if (length_ - pos_ < 4) return;  // bits_ stays 0: a further bit fails
    control_ = uint32_t(in_[pos_]) | uint32_t(in_[pos_ + 1]) << 8 |
               uint32_t(in_[pos_ + 2]) << 16 | uint32_t(in_[pos_ + 3]) << 24;
    pos_ += 4;
    bits_ = 32;
  }

  const uint8_t* in_;
  size_t length_;
  size_t pos_ = 0;
  uint32_t control_ = 0;
  int bits_ = 0;
  bool failed_ = false;
};

// The high part of a long match's offset, -16..-1.
int LongHigh(BlockReader& in) {
  int h = in.Bit();
  if (in.Bit()) return h - 2;
  if (in.Bit()) return h - 4;
  return (h - 2) * 8 + in.Bits(3);
}

int LongLength(BlockReader& in) {
  for (int length = 3; length <= 6; ++length)
    if (in.Bit()) return length;
  if (in.Bit()) return 7 + in.Bit();
  if (!in.Bit()) return 9 + in.Bits(3);
  return 17 + in.Byte();
}

}  // namespace

bool DecodeLzBlock(uint8_t* output, size_t output_length, const uint8_t* input,
                   size_t input_length) {
  if (!input || (!output && output_length)) return false;
  BlockReader in(input, input_length);
  size_t out = 0;
  while (out < output_length) {
    if (in.Bit()) {
      uint8_t literal = in.Byte();
      if (in.Failed()) return false;
      output[out++] = literal;
      continue;
    }
    int o = in.Byte();
    size_t distance, length;
    if (!in.Bit()) {
      if (o == 0) return false;  // ended short of the output length
      distance = size_t(256 - o);
      length = 3;
    } else {
      int high = LongHigh(in);
      length = size_t(LongLength(in));
      distance = size_t(256 * -high - o);
    }
    if (in.Failed() || distance == 0 || distance > out || length > output_length - out)
      return false;
    // One byte at a time: an overlapping copy repeats bytes.
    for (size_t k = 0; k < length; ++k, ++out) output[out] = output[out - distance];
  }
  // Exactly an end marker must follow.
  bool marker = in.Bit() == 0;
  marker = in.Byte() == 0 && marker;
  marker = in.Bit() == 0 && marker;
  return marker && !in.Failed();
}

}  // namespace debugtools
