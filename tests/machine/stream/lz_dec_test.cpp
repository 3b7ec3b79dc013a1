// LZDec against streams made by an independent encoder (committed jlha
// fixtures), hand-made streams for the edge cases and errors, and damaged
// streams for bounds (run under the sanitizers).
#include "machine/stream/lz_dec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "stream_test_util.h"
#include "tools/rcpack/lh_encoder.h"

namespace {

using machine::LZDec;
using streamtest::BitWriter;
using streamtest::Fixture;

std::vector<uint8_t> DecodeInPieces(const std::vector<uint8_t>& stream, int mode, size_t size, size_t piece,
                                    int* error = nullptr) {
  LZDec lz;
  EXPECT_EQ(lz.Init(stream.data(), {mode, static_cast<int32_t>(size), static_cast<int32_t>(stream.size())}), 0);
  std::vector<uint8_t> out(size);
  for (size_t done = 0; done < size;) {
    int n = static_cast<int>(std::min(piece, size - done));
    int rc = lz.Decode(out.data() + done, n);
    if (rc != n) {
      if (error) *error = rc;
      out.resize(done);
      return out;
    }
    done += static_cast<size_t>(n);
  }
  if (error) *error = 0;
  return out;
}

struct FixtureCase {
  const char* stream;
  const char* original;
  int mode;
};

class LZDecFixture : public ::testing::TestWithParam<FixtureCase> {};

// Each independent stream decodes to its original whole and in pieces of
// 1 byte, 7 bytes and 64 KB, and ends exactly at the end of its input.
TEST_P(LZDecFixture, DecodesLikeTheIndependentEncoder) {
  const FixtureCase& c = GetParam();
  std::vector<uint8_t> stream = Fixture(c.stream);
  std::vector<uint8_t> original = Fixture(c.original);
  ASSERT_FALSE(stream.empty());
  ASSERT_FALSE(original.empty());

  for (size_t piece : {size_t{1}, size_t{7}, size_t{65536}}) {
    SCOPED_TRACE(piece);
    int error = 1;
    EXPECT_TRUE(DecodeInPieces(stream, c.mode, original.size(), piece, &error) == original);
    EXPECT_EQ(error, 0);
  }

  std::vector<uint8_t> whole(original.size());
  EXPECT_EQ(LZDec().DecodeAll(whole.data(), static_cast<int>(whole.size()), stream.data(),
                              static_cast<int>(stream.size()), c.mode),
            0);
  EXPECT_TRUE(whole == original);
}

INSTANTIATE_TEST_SUITE_P(Jlha, LZDecFixture,
                         ::testing::Values(FixtureCase{"mixed.lh5", "mixed.bin.gz", 5},
                                           FixtureCase{"mixed.lh6", "mixed.bin.gz", 6},
                                           FixtureCase{"text.lh5", "text.bin.gz", 5},
                                           FixtureCase{"text.lh6", "text.bin.gz", 6}),
                         [](const auto& info) {
                           std::string n = info.param.stream;
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

// Slices stay valid while later pieces are decoded, and each holds the piece.
TEST(LZDec, SlicesKeepTheirBytes) {
  std::vector<uint8_t> stream = Fixture("mixed.lh5");
  std::vector<uint8_t> original = Fixture("mixed.bin.gz");
  LZDec lz;
  ASSERT_EQ(lz.Init(stream.data(), {5, static_cast<int32_t>(original.size()), static_cast<int32_t>(stream.size())}),
            0);
  std::vector<LZDec::Slice*> slices;
  for (size_t done = 0; done < original.size();) {
    int n = static_cast<int>(std::min<size_t>(5000, original.size() - done));
    LZDec::Slice* s = nullptr;
    ASSERT_EQ(lz.DecodeSlice(n, &s), n);
    slices.push_back(s);
    done += static_cast<size_t>(n);
  }
  std::vector<uint8_t> joined;
  for (LZDec::Slice* s : slices) {
    joined.insert(joined.end(), s->data(), s->data() + s->size());
    EXPECT_EQ(s->Release(), 0);
  }
  EXPECT_TRUE(joined == original);

  // A request beyond the declared size is cut to it.
  LZDec again;
  ASSERT_EQ(again.Init(stream.data(), {5, 100, static_cast<int32_t>(stream.size())}), 0);
  LZDec::Slice* s = nullptr;
  EXPECT_EQ(again.DecodeSlice(1000, &s), 100);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(std::equal(s->data(), s->data() + 100, original.begin()));
  EXPECT_EQ(s->AddRef(), 2);
  EXPECT_EQ(s->Release(), 1);
  EXPECT_EQ(s->Release(), 0);
}

// One block whose literal-and-length code and position code are single
// symbols (the count-0 forms): every code is that symbol, read from 0 bits.
std::vector<uint8_t> SingleSymbolBlock(uint32_t codes, uint32_t c_symbol, uint32_t p_symbol = 0,
                                       int extra_bits = 0, uint32_t extra = 0) {
  BitWriter w;
  w.Put(16, codes).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, c_symbol).Put(4, 0).Put(4, p_symbol);
  for (uint32_t i = 0; i < codes; ++i)
    if (extra_bits) w.Put(extra_bits, extra);
  return w.Bytes();
}

TEST(LZDec, SingleSymbolBlockRepeatsIt) {
  std::vector<uint8_t> stream = SingleSymbolBlock(1000, 'A');
  std::vector<uint8_t> out(1000);
  ASSERT_EQ(LZDec().DecodeAll(out.data(), 1000, stream.data(), static_cast<int>(stream.size()), 5), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'A'), 1000);
}

// Before the first output byte lie 256 spaces: a copy from 256 back reads
// them; one from 257 back has no history and is refused.
TEST(LZDec, HistoryStartsWithSpaces) {
  // c = 256: copy 3 bytes; p = 8 and 7 extra bits: distance value 128 + 127 = 255.
  std::vector<uint8_t> stream = SingleSymbolBlock(1, 256, 8, 7, 127);
  std::vector<uint8_t> out(3, 0);
  LZDec lz;
  ASSERT_EQ(lz.Init(stream.data(), {5, 3, static_cast<int32_t>(stream.size())}), 0);
  ASSERT_EQ(lz.Decode(out.data(), 3), 3);
  EXPECT_EQ(std::string(out.begin(), out.end()), "   ");

  // p = 9, 8 extra bits 0: distance value 256, 257 bytes back.
  std::vector<uint8_t> too_far = SingleSymbolBlock(1, 256, 9, 8, 0);
  ASSERT_EQ(lz.Init(too_far.data(), {5, 3, static_cast<int32_t>(too_far.size())}), 0);
  EXPECT_EQ(lz.Decode(out.data(), 3), LZDec::kBadStream);
}

TEST(LZDec, Errors) {
  std::vector<uint8_t> out(4096);

  // Mode 7 fails before any input is read.
  LZDec bad_mode;
  EXPECT_EQ(bad_mode.Init(nullptr, {7, 10, 10}), LZDec::kBadMode);
  EXPECT_EQ(bad_mode.Decode(out.data(), 10), LZDec::kBadMode);

  // Code-length code of lengths 1 and 2 only: the Kraft sum is 3/4.
  std::vector<uint8_t> kraft = BitWriter().Put(16, 1).Put(5, 2).Put(3, 1).Put(3, 2).Put(16, 0).Bytes();
  LZDec lz;
  ASSERT_EQ(lz.Init(kraft.data(), {5, 10, static_cast<int32_t>(kraft.size())}), 0);
  EXPECT_EQ(lz.Decode(out.data(), 10), LZDec::kBadTable);

  // Input cut in the middle of the codes; an empty input.
  std::vector<uint8_t> text = Fixture("text.lh5");
  std::vector<uint8_t> cut(text.begin(), text.begin() + static_cast<long>(text.size() / 2));
  int error = 0;
  DecodeInPieces(cut, 5, 2000, 64, &error);
  EXPECT_EQ(error, LZDec::kInputExhausted);
  std::vector<uint8_t> empty;
  ASSERT_EQ(lz.Init(empty.data(), {5, 10, 0}), 0);
  EXPECT_EQ(lz.Decode(out.data(), 10), LZDec::kInputExhausted);

  // The whole-stream call wants the stream to end at the input's end.
  std::vector<uint8_t> longer = text;
  longer.push_back(0);
  EXPECT_EQ(LZDec().DecodeAll(out.data(), 2000, longer.data(), static_cast<int>(longer.size()), 5),
            LZDec::kTrailingInput);
  EXPECT_EQ(LZDec().DecodeAll(out.data(), 1000, text.data(), static_cast<int>(text.size()), 5),
            LZDec::kTrailingInput);

  // A block of 0 codes cannot be written by an encoder.
  std::vector<uint8_t> zero_block = BitWriter().Put(16, 0).Put(16, 0).Bytes();
  ASSERT_EQ(lz.Init(zero_block.data(), {5, 10, static_cast<int32_t>(zero_block.size())}), 0);
  EXPECT_EQ(lz.Decode(out.data(), 10), LZDec::kBadStream);

  // Nothing asked, nothing done.
  ASSERT_EQ(lz.Init(text.data(), {5, 2000, static_cast<int32_t>(text.size())}), 0);
  EXPECT_EQ(lz.Decode(out.data(), 0), 0);
  EXPECT_EQ(lz.Decode(out.data(), -5), 0);
}

// Damaged streams end in an error code or in bytes, never outside a buffer
// (the input is copied to a block of its exact size for the sanitizers).
TEST(LZDec, DamagedStreamsStayInBounds) {
  std::vector<uint8_t> good = Fixture("text.lh5");
  ASSERT_FALSE(good.empty());
  std::mt19937 rng(77);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bad = good;
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    if (round % 3 == 0) bad.resize(rng() % bad.size());
    auto exact = std::make_unique<uint8_t[]>(bad.size() ? bad.size() : 1);
    std::copy(bad.begin(), bad.end(), exact.get());

    std::vector<uint8_t> out(2000);
    int rc = LZDec().DecodeAll(out.data(), 2000, exact.get(), static_cast<int>(bad.size()), 5);
    EXPECT_TRUE(rc == 0 || (rc <= -2 && rc >= -5)) << rc;

    LZDec lz;
    ASSERT_EQ(lz.Init(exact.get(), {5, 2000, static_cast<int32_t>(bad.size())}), 0);
    for (int done = 0; done < 2000; done += 7) {
      int n = std::min(7, 2000 - done);
      int got = lz.Decode(out.data() + done, n);
      if (got != n) {
        EXPECT_LT(got, 0);
        break;
      }
    }
  }
}

// -lh4- has no independent encoder here; the project's encoder (checked by
// an independent decoder in its own test) makes the stream.
TEST(LZDec, Lh4RoundTrip) {
  std::vector<uint8_t> original = Fixture("mixed.bin.gz");
  std::vector<uint8_t> stream = rcpack::EncodeLh(original, 4);
  for (size_t piece : {size_t{7}, size_t{65536}}) {
    int error = 1;
    EXPECT_TRUE(DecodeInPieces(stream, 4, original.size(), piece, &error) == original);
    EXPECT_EQ(error, 0);
  }
}

}  // namespace
