// The packer's -lh4-/-lh5-/-lh6- encoder: an independent decoder (liblhasa)
// and LZDec both give back every input, from empty to large.
#include "tools/rcpack/lh_encoder.h"

#include <gtest/gtest.h>
#include <lha_decoder.h>

#include <algorithm>
#include <cstring>

#include "machine/stream/lz_dec.h"
#include "machine/stream/stream_test_util.h"

namespace {

// Read position in a byte vector fed to liblhasa; at never passes the vector's size.
struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

// liblhasa's read callback: it copies up to len bytes and returns how many, or 0 once the stream
// is used up.
size_t ReadSource(void* buf, size_t len, void* user) {
  auto* s = static_cast<Source*>(user);
  size_t n = std::min(len, s->bytes->size() - s->at);
  std::memcpy(buf, s->bytes->data() + s->at, n);
  s->at += n;
  return n;
}

std::vector<uint8_t> LhasaDecode(const std::vector<uint8_t>& stream, int mode, size_t size) {
  char name[] = "-lh5-";
  // The digit at index 3 is replaced by the mode, so 4 gives "-lh4-" and 6 gives "-lh6-".
  name[3] = static_cast<char>('0' + mode);
  LHADecoderType* type = lha_decoder_for_name(name);
  if (!type) return {};
  Source src{&stream};
  // The decoder is told the output size up front; the loop reads until that many bytes arrive or a
  // read yields none, and the result is cut to what came out, so a short decode compares unequal.
  LHADecoder* d = lha_decoder_new(type, ReadSource, &src, size);
  std::vector<uint8_t> out(size);
  size_t done = 0;
  while (done < size) {
    size_t n = lha_decoder_read(d, out.data() + done, size - done);
    if (n == 0) break;
    done += n;
  }
  lha_decoder_free(d);
  out.resize(done);
  return out;
}

// compressible marks the inputs that must shrink below three quarters of their size.
struct Input {
  const char* name;
  std::vector<uint8_t> bytes;
  bool compressible;
};

std::vector<Input> Inputs() {
  return {
      {"empty", {}, false},
      {"one", {'x'}, false},
      {"tiny", {'A', 'B', 'A', 'B', 'A'}, false},
      {"noise", streamtest::SampleBytes(100000, 5, true), false},
      {"zeros", std::vector<uint8_t>(300000, 0), true},
      {"mixed", streamtest::Fixture("mixed.bin.gz"), true},
      {"large", streamtest::SampleBytes(1500000, 9), true},  // many blocks
  };
}

TEST(LhEncoder, IndependentDecoderAndLZDecGiveTheInputBack) {
  for (const Input& in : Inputs()) {
    for (int mode : {4, 5, 6}) {
      SCOPED_TRACE(std::string(in.name) + " mode " + std::to_string(mode));
      std::vector<uint8_t> stream = rcpack::EncodeLh(in.bytes, mode);
      if (in.compressible) {
        EXPECT_LT(stream.size(), in.bytes.size() * 3 / 4);
      }
      // Incompressible data grows only by the block headers and code overhead.
      EXPECT_LT(stream.size(), in.bytes.size() + in.bytes.size() / 8 + 64);

      EXPECT_TRUE(LhasaDecode(stream, mode, in.bytes.size()) == in.bytes);

      std::vector<uint8_t> out(in.bytes.size());
      // DecodeAll is expected to return 0 into a buffer sized exactly to the input.
      EXPECT_EQ(machine::LZDec().DecodeAll(out.data(), static_cast<int>(out.size()), stream.data(),
                                           static_cast<int>(stream.size()), mode),
                0);
      EXPECT_TRUE(out == in.bytes);
    }
  }
}

// The encoder packs about as tightly as the independent one.
TEST(LhEncoder, ComparesWithTheIndependentEncoder) {
  std::vector<uint8_t> original = streamtest::Fixture("mixed.bin.gz");
  for (int mode : {5, 6}) {
    size_t theirs = streamtest::Fixture(mode == 5 ? "mixed.lh5" : "mixed.lh6").size();
    ASSERT_GT(theirs, 0u);
    // Within ten percent: a 1000-byte stream from the other encoder allows at most 1099 bytes.
    EXPECT_LT(rcpack::EncodeLh(original, mode).size(), theirs * 11 / 10) << mode;
  }
}

// Frequencies in a Fibonacci series would make a Huffman code deeper than
// 16 bits; the limited code stays complete and keeps frequent symbols short.
TEST(LhEncoder, CodeLengthsAreLimitedAndComplete) {
  // Thirty Fibonacci frequencies (1, 1, 2, 3, 5 ...) then ten zeros; the frequencies never fall as
  // the index rises, so the lengths must never rise.
  std::vector<uint32_t> freq(40, 0);
  uint32_t a = 1, b = 1;
  for (size_t i = 0; i < 30; ++i) {
    freq[i] = a;
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  std::vector<uint8_t> len = rcpack::LimitedCodeLengths(freq, 16);
  uint64_t kraft = 0;
  for (size_t i = 0; i < freq.size(); ++i) {
    if (!freq[i]) {
      EXPECT_EQ(len[i], 0);
      continue;
    }
    ASSERT_GE(len[i], 1);
    ASSERT_LE(len[i], 16);
    // A length L adds 2^(16 - L); a total of exactly 65536 means the values 2^-L sum to one, so
    // the code is complete.
    kraft += uint64_t{1} << (16 - len[i]);
    if (i > 0 && freq[i - 1]) {
      EXPECT_LE(len[i], len[i - 1]);
    }
  }
  EXPECT_EQ(kraft, 65536u);

  // With only one symbol in use, every length comes back 0.
  std::vector<uint32_t> single = {0, 0, 9, 0};
  EXPECT_EQ(rcpack::LimitedCodeLengths(single, 16), std::vector<uint8_t>(4, 0));
}

}  // namespace
