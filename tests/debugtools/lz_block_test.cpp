// The LZ block decoder against a small encoder written here from the format's
// description: round trips through every kind of token, the end marker, and
// damaged streams that must be refused without a read or write outside their
// buffers (the buffers are sized exactly, so the sanitizers see any overrun).
#include "debugtools/portable/lz_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace debugtools {
namespace {

class BlockWriter {
 public:
  BlockWriter() { StartWord(); }
  void Bit(int b) {
    if (b) out_[word_ + (31 - used_) / 8] |= uint8_t(1 << ((31 - used_) % 8));
    // Control words are little-endian with bit 31 first: bit n is byte n / 8.
    if (++used_ == 32) StartWord();
  }
  void Bits(int value, int n) {
    while (n--) Bit((value >> n) & 1);
  }
  void Byte(uint8_t b) { out_.push_back(b); }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  void StartWord() {
    word_ = out_.size();
    out_.insert(out_.end(), 4, 0);
    used_ = 0;
  }
  std::vector<uint8_t> out_;
  size_t word_ = 0;
  int used_ = 0;
};

struct Stats {
  int literals = 0, shorts = 0, high[3] = {}, lengths[7] = {};
};

// Greedy: the longest match within 4096 bytes (3-byte ones within 255 may use
// the short form), else a literal.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& data, Stats* stats = nullptr) {
  Stats local;
  Stats& s = stats ? *stats : local;
  BlockWriter w;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t best = 0, best_distance = 0;
    for (size_t d = 1; d <= std::min<size_t>(pos, 4096); ++d) {
      size_t n = 0;
      while (n < 272 && pos + n < data.size() && data[pos + n] == data[pos + n - d]) ++n;
      if (n > best) best = n, best_distance = d;
      if (best == 272) break;
    }
    if (best < 3) {
      w.Bit(1);
      w.Byte(data[pos++]);
      ++s.literals;
      continue;
    }
    w.Bit(0);
    if (best == 3 && best_distance <= 255) {
      w.Byte(uint8_t(256 - best_distance));
      w.Bit(0);
      ++s.shorts;
    } else {
      int high = -int((best_distance + 255) / 256);
      w.Byte(uint8_t(256 * -high - int(best_distance)));
      w.Bit(1);
      if (high >= -2) {
        w.Bit(high + 2), w.Bit(1), ++s.high[0];
      } else if (high >= -4) {
        w.Bit(high + 4), w.Bit(0), w.Bit(1), ++s.high[1];
      } else {
        int h = high >= -8 ? 1 : 0;
        w.Bit(h), w.Bit(0), w.Bit(0), w.Bits(high - (h - 2) * 8, 3), ++s.high[2];
      }
      size_t n = best;
      if (n <= 6) {
        w.Bits(1, int(n) - 2);  // 1, 01, 001, 0001
        ++s.lengths[n - 3];
      } else if (n <= 8) {
        w.Bits(1, 5), w.Bit(int(n - 7)), ++s.lengths[4];
      } else if (n <= 16) {
        w.Bits(0, 6), w.Bits(int(n - 9), 3), ++s.lengths[5];
      } else {
        w.Bits(1, 6), w.Byte(uint8_t(n - 17)), ++s.lengths[6];
      }
    }
    pos += best;
  }
  w.Bit(0);  // end marker
  w.Byte(0);
  w.Bit(0);
  return w.Take();
}

bool Decode(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out) {
  return DecodeLzBlock(out.data(), out.size(), stream.data(), stream.size());
}

std::vector<uint8_t> Mixed() {
  std::vector<uint8_t> v;
  uint32_t seed = 12345;
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, uint8_t(seed >> 16); };
  std::string text = "the quick brown fox jumps over the lazy dog; ";
  for (int i = 0; i < 6; ++i) v.insert(v.end(), text.begin(), text.end());
  v.insert(v.end(), 300, 0xAA);  // a run: overlapping copies
  for (int i = 0; i < 5000; ++i) v.push_back(rnd());
  for (int i = 0; i < 20; ++i) {  // three bytes seen again a few bytes later
    uint8_t a = rnd(), b = rnd(), c = rnd();
    v.insert(v.end(), {a, b, c, rnd(), rnd(), rnd(), a, b, c, uint8_t(c + 1)});
  }
  // Repeats from far back, of every length class.
  for (size_t len : {3, 4, 5, 6, 7, 8, 12, 16, 40, 272}) {
    for (size_t back : {300, 700, 1100, 2000, 3800}) {
      size_t from = v.size() - back;
      for (size_t k = 0; k < len; ++k) v.push_back(v[from + k]);
      v.push_back(rnd());
      v.push_back(rnd());
      v.push_back(rnd());
    }
  }
  return v;
}

TEST(LzBlock, RoundTripsThroughEveryKindOfToken) {
  std::vector<uint8_t> data = Mixed();
  Stats s;
  std::vector<uint8_t> stream = Encode(data, &s);
  EXPECT_GT(s.literals, 0);
  EXPECT_GT(s.shorts, 0);
  for (int k = 0; k < 3; ++k) EXPECT_GT(s.high[k], 0) << "offset form " << k;
  for (int k = 0; k < 7; ++k) EXPECT_GT(s.lengths[k], 0) << "length form " << k;

  std::vector<uint8_t> out(data.size());
  ASSERT_TRUE(Decode(stream, out));
  EXPECT_EQ(out, data);

  for (const std::vector<uint8_t>& small :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{7}, std::vector<uint8_t>(40, 1)}) {
    std::vector<uint8_t> o(small.size());
    EXPECT_TRUE(Decode(Encode(small), o));
    EXPECT_EQ(o, small);
  }
}

TEST(LzBlock, EmptyOutputNeedsOnlyTheEndMarker) {
  // Control word 0 (two 0 bits first), then byte 0.
  std::vector<uint8_t> stream = {0x00, 0x00, 0x00, 0x00, 0x00};
  std::vector<uint8_t> out;
  EXPECT_TRUE(Decode(stream, out));
  stream[4] = 1;  // not an end marker
  EXPECT_FALSE(Decode(stream, out));
}

TEST(LzBlock, OutputSizeMustMatchTheStreamExactly) {
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  std::vector<uint8_t> stream = Encode(data);
  std::vector<uint8_t> shorter(99), longer(101);
  EXPECT_FALSE(Decode(stream, shorter));  // no end marker where it is full
  EXPECT_FALSE(Decode(stream, longer));   // the marker comes too early
}

TEST(LzBlock, LongMatchPastTheOutputIsRefusedUnwritten) {
  std::vector<uint8_t> data(20, 0x11);  // a literal, then a long match of 19
  std::vector<uint8_t> stream = Encode(data);
  std::vector<uint8_t> out(10, 0xEE);
  EXPECT_FALSE(Decode(stream, out));
  EXPECT_EQ(out[0], 0x11);
  EXPECT_TRUE(std::all_of(out.begin() + 1, out.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST(LzBlock, MatchesFromBeforeTheStartAreRefused) {
  // A short match first (nothing written yet), and a long one that reaches
  // 256 bytes back after a single literal.
  BlockWriter shortw;
  shortw.Bit(0), shortw.Byte(0xFF), shortw.Bit(0);
  BlockWriter longw;
  longw.Bit(1), longw.Byte(0x42), longw.Bit(0), longw.Byte(0), longw.Bit(1);
  longw.Bit(1), longw.Bit(1), longw.Bit(1);  // H = -1, length 3
  for (BlockWriter* w : {&shortw, &longw}) {
    std::vector<uint8_t> stream = w->Take();
    std::vector<uint8_t> out(4);
    EXPECT_FALSE(Decode(stream, out));
  }
}

TEST(LzBlock, DamagedStreamsStayInsideTheirBuffers) {
  std::vector<uint8_t> data = Mixed();
  data.resize(3000);
  const std::vector<uint8_t> stream = Encode(data);
  // Every truncation is refused.
  for (size_t n = 0; n < stream.size(); n += (n < 64 ? 1 : 37)) {
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(n));
    std::vector<uint8_t> out(data.size());
    EXPECT_FALSE(Decode(cut, out)) << n;
  }
  // Flipped bits anywhere: whatever the result, nothing outside the buffers.
  uint32_t seed = 99;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<uint8_t> bad = stream;
    seed = seed * 1664525 + 1013904223;
    bad[(seed >> 8) % bad.size()] ^= uint8_t(1 << (seed >> 29));
    std::vector<uint8_t> out(data.size());
    Decode(bad, out);
  }
}

}  // namespace
}  // namespace debugtools
