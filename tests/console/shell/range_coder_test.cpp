// The range coder against hand-checked streams, hostile streams and round trips
// of both titles' constants.
#include "console/shell/portable/range_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace shell {
namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The 256 table entries as the decoder reads them, plus the end symbol.
uint32_t TableTotal(const std::vector<uint8_t>& stream) {
  size_t pos = 0;
  uint32_t total = 1;
  for (int b = 0; b < 256; ++b) {
    uint32_t f = stream.at(pos++);
    if (f & 0x80) f = uint32_t(stream.at(pos++)) << 7 | (f & 0x7F);
    total += f;
  }
  return total;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, uint32_t bot, bool* ok = nullptr) {
  std::vector<uint8_t> out;
  bool good = RangeDecode(stream, bot, 1u << 24, out);
  if (ok) *ok = good;
  return out;
}

const uint32_t kBots[] = {kBotKestrel, kBotMerlin};

TEST(RangeCoder, EmptyInputIs260ZeroBytesBothWays) {
  for (uint32_t bot : kBots) {
    std::vector<uint8_t> stream = RangeEncode({}, bot);
    EXPECT_EQ(stream, std::vector<uint8_t>(260, 0));
    bool ok = false;
    EXPECT_TRUE(Decode(stream, bot, &ok).empty());
    EXPECT_TRUE(ok);
  }
}

// Streams worked out by an independent model of the coder; the only title
// difference is the normalisation below BOT.
TEST(RangeCoder, MatchesReferenceStreams) {
  const std::string table =
      "00000000000000000000000000000000000000000000000000000000000000009933993300000000000000000000"
      "cc190000000000000000000000000000000000000000000000000000009933000000000000000000000000000000"
      "000000000000000000000000cc199933000000000000ff7f0000e64c0000cc1900000000cc190000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000";
  const std::string text = "Hello, world! Hello!";
  std::span<const uint8_t> input(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(RangeEncode(input, kBotKestrel), FromHex(table + "4bf585797066c00743a01b0000"));
  EXPECT_EQ(RangeEncode(input, kBotMerlin), FromHex(table + "4bda43b7954aa1f8d1d44aec0000"));
}

TEST(RangeCoder, FrequencyTableEntries) {
  // 'a' fills two thirds: the second rule gives it 0x7FFF (FF FF) and 'b' 0x3FFF.
  const uint8_t aab[] = {'a', 'a', 'b'};
  std::vector<uint8_t> stream = RangeEncode(aab, kBotMerlin);
  EXPECT_EQ(stream[0x61], 0xFF);
  EXPECT_EQ(stream[0x62], 0xFF);
  EXPECT_EQ(stream[0x63], 0xFF);
  EXPECT_EQ(stream[0x64], 0x7F);

  // One repeated value takes 0x7FFF; a value seen once among many still gets 1.
  std::vector<uint8_t> skewed(100000, 7);
  skewed[500] = 200;
  stream = RangeEncode(skewed, kBotKestrel);
  EXPECT_EQ(stream[7], 0xFF);
  EXPECT_EQ(stream[8], 0xFF);
  EXPECT_EQ(stream[200 + 1], 1);
}

// Many values seen once beside two common ones: scaled as written, the total
// would pass 2^16 and the kestrel range could reach 0.
TEST(RangeCoder, KeepsTheTotalWithinTheRange) {
  std::vector<uint8_t> input;
  input.insert(input.end(), 40000, 0);
  input.insert(input.end(), 40000, 1);
  for (int b = 2; b < 256; ++b) input.push_back(uint8_t(b));
  std::mt19937 rng(1);
  std::shuffle(input.begin(), input.end(), rng);
  for (uint32_t bot : kBots) {
    std::vector<uint8_t> stream = RangeEncode(input, bot);
    EXPECT_LE(TableTotal(stream), bot);
    EXPECT_EQ(Decode(stream, bot), input);
  }
}

TEST(RangeCoder, RoundTripsUpTo512KB) {
  std::mt19937 rng(7);
  auto make = [&](size_t n, int kind) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
      switch (kind) {
        case 0: v[i] = uint8_t(rng()); break;                                  // noise
        case 1: v[i] = rng() % 16 ? 0xFF : uint8_t(rng() % 8); break;  // mostly one value
        case 2: v[i] = uint8_t(std::min<uint32_t>(rng() % 64, rng() % 64)); break;  // skewed
        default: v[i] = uint8_t(i * 7 ^ i >> 9); break;                       // patterned
      }
    }
    return v;
  };
  const size_t sizes[] = {1, 2, 255, 4096, 65536 + 17, 131072, 524288};
  for (uint32_t bot : kBots) {
    for (size_t n : sizes) {
      for (int kind = 0; kind < 4; ++kind) {
        if (n == 524288 && kind != 0 && kind != 2) continue;
        std::vector<uint8_t> input = make(n, kind);
        bool ok = false;
        EXPECT_EQ(Decode(RangeEncode(input, bot), bot, &ok), input) << "bot " << bot << " n " << n << " kind " << kind;
        EXPECT_TRUE(ok);
      }
    }
  }
}

TEST(RangeCoder, TruncatedStreamsAreRefused) {
  std::mt19937 rng(3);
  std::vector<uint8_t> input(3000);
  for (auto& b : input) b = uint8_t(rng() % 40);
  for (uint32_t bot : kBots) {
    std::vector<uint8_t> stream = RangeEncode(input, bot);
    for (size_t cut = 1; cut <= stream.size(); ++cut) {
      std::vector<uint8_t> shorter(stream.begin(), stream.end() - cut);
      bool ok = true;
      std::vector<uint8_t> out = Decode(shorter, bot, &ok);
      // Only the last few bytes may go unread; then the data is whole.
      if (ok) {
        EXPECT_LE(cut, 4u);
        EXPECT_EQ(out, input);
      }
    }
  }
}

TEST(RangeCoder, StreamsAreTitleSpecific) {
  std::mt19937 rng(5);
  std::vector<uint8_t> input(1024);
  for (auto& b : input) b = uint8_t(rng() % 12);
  bool ok = false;
  EXPECT_NE(Decode(RangeEncode(input, kBotKestrel), kBotMerlin, &ok), input);
  EXPECT_NE(Decode(RangeEncode(input, kBotMerlin), kBotKestrel, &ok), input);
}

TEST(RangeCoder, LimitAndHostileStreamsEndCleanly) {
  std::vector<uint8_t> input(1000, 3);
  std::vector<uint8_t> out;
  EXPECT_FALSE(RangeDecode(RangeEncode(input, kBotMerlin), kBotMerlin, 999, out));
  EXPECT_TRUE(RangeDecode(RangeEncode(input, kBotMerlin), kBotMerlin, 1000, out));

  // Every frequency 0x7FFF: the total exceeds a kestrel range, r reaches 0.
  std::vector<uint8_t> wide;
  for (int b = 0; b < 256; ++b) wide.insert(wide.end(), {0xFF, 0xFF});
  wide.insert(wide.end(), 64, 0x5A);
  EXPECT_FALSE(RangeDecode(wide, kBotKestrel, 1u << 20, out));

  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> noise(rng() % 2000);
    for (auto& b : noise) b = uint8_t(rng());
    for (uint32_t bot : kBots) {
      RangeDecode(noise, bot, 4096, out);
      EXPECT_LE(out.size(), 4096u);
    }
  }
}

}  // namespace
}  // namespace shell
