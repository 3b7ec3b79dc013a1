/*
 * Compresses a byte buffer into LZSS tokens and writes them as static-Huffman blocks. EncodeLh
 * drives a Matcher over hash chains to choose literals and matches, then cuts the tokens into
 * blocks of at most kBlockCodes. For each block, WriteBlock counts symbol frequencies, gets code
 * lengths from LimitedCodeLengths and codes from CanonicalCodes. It then writes three tables
 * (code-length code, literal-and-length code, position code) before the tokens. All blocks go
 * through one BitWriter with no byte alignment between them, and only Finish pads the last byte.
 */
#include "tools/rcpack/lh_encoder.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <stdexcept>
#include <utility>

namespace rcpack {

namespace {

constexpr int kLiteralSymbols = 510;  // 256 literals + lengths 3..256
// Code-length symbols 0..18: three for zero runs, plus lengths 1..16 sent as length + 2.
constexpr int kLengthCodeSymbols = 19;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr size_t kBlockCodes = 16384;  // codes per block (the count field holds 16 bits)
// Most hash-chain candidates Find examines per position, which bounds the work on repetitive
// input.
constexpr int kMaxChain = 256;
constexpr int kHashBits = 15;

class BitWriter {
 public:
  // Up to 16 bits, most significant first.
  void Put(int count, uint32_t value) {
    // Bits enter acc_ at the low end, so the first bit of value becomes the most significant bit
    // of its byte.
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++bits_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        bits_ = 0;
      }
    }
  }
  std::vector<uint8_t> Finish() {
    // A partial byte is shifted up so its bits stay first, with zero bits below; e.g. the three
    // bits 101 become 0xA0.
    if (bits_) out_.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
    bits_ = 0;
    acc_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint8_t acc_ = 0;
  int bits_ = 0;
};

// A literal when symbol < 256; otherwise a match of length symbol - 253, whose distance field
// 0..window - 1 always fits 16 bits.
struct Token {
  uint16_t symbol;    // literal byte, or 253 + match length
  uint16_t distance;  // match: distance - 1
};

// Bit length of the stored d = distance - 1, so 0 gives 0, 1 gives 1 and 5 (binary 101) gives 3;
// WriteBlock sends the bits below the top one as p - 1 extra bits.
int PositionSymbol(uint32_t d) {
  int p = 0;
  while (d) {
    ++p;
    d >>= 1;
  }
  return p;
}

// Canonical codes in the decoder's order: by length, then by symbol.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  // Unused symbols are skipped, so per_length[0] stays zero; lengths stay at 16 or less because
  // LimitedCodeLengths is called with 16.
  uint32_t per_length[17] = {};
  for (uint8_t len : lengths)
    if (len) ++per_length[len];
  uint32_t next[17] = {};
  // Each length's first code is the previous length's codes counted on, shifted left one bit; e.g.
  // lengths {1,2,2} give codes 0, 10 and 11.
  for (int len = 2; len <= 16; ++len) next[len] = (next[len - 1] + per_length[len - 1]) << 1;
  std::vector<uint16_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
  return codes;
}

// Counts symbols of nonzero frequency and leaves the last such index in *only, which is the used
// symbol when there is exactly one; with none, *only keeps its value, and callers start it at 0.
int UsedSymbols(std::span<const uint32_t> freq, int* only) {
  int used = 0;
  for (size_t s = 0; s < freq.size(); ++s)
    if (freq[s]) {
      ++used;
      *only = static_cast<int>(s);
    }
  return used;
}

// Code-length table of an alphabet: 3-bit lengths, longer ones as a run of
// 1 bits; after the special index, a 2-bit count of zero lengths.
void WritePtLen(BitWriter& w, const std::vector<uint8_t>& lengths, int bit_count, int special) {
  // Trailing zero lengths are not sent; the count n tells the decoder where the table ends.
  int n = static_cast<int>(lengths.size());
  while (n > 0 && lengths[n - 1] == 0) --n;
  w.Put(bit_count, static_cast<uint32_t>(n));
  int i = 0;
  while (i < n) {
    int len = lengths[i++];
    // Lengths 0..6 take three bits; a longer one is len - 4 one bits and a closing zero, e.g. 7 as
    // 1110, which is (1 << (len - 3)) - 2 in len - 3 bits.
    if (len <= 6)
      w.Put(3, static_cast<uint32_t>(len));
    else
      w.Put(len - 3, (1u << (len - 3)) - 2);
    // Right after the third length, the zero lengths at indices 3..5 are skipped and counted; e.g.
    // lengths 5,4,3,0,0,2 send 2 and resume at index 5. A special of -1 never matches.
    if (i == special) {
      while (i < 6 && i < static_cast<int>(lengths.size()) && lengths[i] == 0) ++i;
      w.Put(2, static_cast<uint32_t>(i - 3));
    }
  }
}

// The literal-and-length code lengths as symbols of the code-length code:
// 0 one zero, 1 3..18 zeros (4 bits), 2 20.. zeros (9 bits), else length + 2.
// Calls emit(symbol, extra bit count, extra value).
void RunLengths(const std::vector<uint8_t>& c_len,
                const std::function<void(int, int, uint32_t)>& emit) {
  int n = kLiteralSymbols;
  while (n > 0 && c_len[n - 1] == 0) --n;
  int i = 0;
  while (i < n) {
    int len = c_len[i++];
    if (len) {
      emit(len + 2, 0, 0);
      continue;
    }
    int run = 1;
    while (i < n && c_len[i] == 0) {
      ++i;
      ++run;
    }
    // Symbol 1 covers only runs of 3..18 and symbol 2 only runs of 20 and up, so shorter runs go
    // out as single zeros and a run of 19 as one zero plus a run of 18 (extra value 15).
    if (run <= 2) {
      for (int k = 0; k < run; ++k) emit(0, 0, 0);
    } else if (run <= 18) {
      emit(1, 4, static_cast<uint32_t>(run - 3));
    } else if (run == 19) {
      emit(0, 0, 0);
      emit(1, 4, 15);
    } else {
      // Nine extra bits allow runs up to 531, more than the 510 entries there are.
      emit(2, 9, static_cast<uint32_t>(run - 20));
    }
  }
}

void WriteBlock(BitWriter& w, std::span<const Token> tokens, int dict_bits) {
  // Stored distances reach 2^dict_bits - 1, whose bit length is dict_bits, so position symbols run
  // 0..dict_bits.
  const int positions = dict_bits + 1;
  // The position count needs five bits only for the 16 symbols of dict_bits 15; 14 or fewer fit in
  // four.
  const int pbit = dict_bits > 13 ? 5 : 4;

  std::vector<uint32_t> c_freq(kLiteralSymbols), p_freq(static_cast<size_t>(positions));
  for (const Token& t : tokens) {
    ++c_freq[t.symbol];
    if (t.symbol >= 256) ++p_freq[static_cast<size_t>(PositionSymbol(t.distance))];
  }
  std::vector<uint8_t> c_len = LimitedCodeLengths(c_freq, 16);
  std::vector<uint8_t> p_len = LimitedCodeLengths(p_freq, 16);
  std::vector<uint16_t> c_code = CanonicalCodes(c_len);
  std::vector<uint16_t> p_code = CanonicalCodes(p_len);

  w.Put(16, static_cast<uint32_t>(tokens.size()));

  int only_c = 0;
  // With at most one literal-or-length symbol, the block sends empty tables and the symbol in nine
  // bits; c_len is then all zero, so tokens spend no bits on their symbol.
  if (UsedSymbols(c_freq, &only_c) < 2) {
    w.Put(5, 0);
    w.Put(5, 0);
    w.Put(9, 0);
    w.Put(9, static_cast<uint32_t>(only_c));
  } else {
    std::vector<uint32_t> t_freq(kLengthCodeSymbols);
    // First pass only counts the run-length symbols, to build the code-length code the second pass
    // writes with.
    RunLengths(c_len, [&](int t, int, uint32_t) { ++t_freq[static_cast<size_t>(t)]; });
    std::vector<uint8_t> t_len = LimitedCodeLengths(t_freq, 16);
    std::vector<uint16_t> t_code = CanonicalCodes(t_len);
    int only_t = 0;
    // A single code-length symbol is sent as count 0 and then the symbol; t_len is then all zero,
    // so the second pass writes only extra bits.
    if (UsedSymbols(t_freq, &only_t) < 2) {
      w.Put(5, 0);
      w.Put(5, static_cast<uint32_t>(only_t));
    } else {
      WritePtLen(w, t_len, 5, 3);
    }
    int n = kLiteralSymbols;
    while (n > 0 && c_len[n - 1] == 0) --n;
    w.Put(9, static_cast<uint32_t>(n));
    RunLengths(c_len, [&](int t, int extra_bits, uint32_t extra) {
      // Put with a count of 0 writes nothing, which is how a single-symbol code costs no bits.
      w.Put(t_len[static_cast<size_t>(t)], t_code[static_cast<size_t>(t)]);
      if (extra_bits) w.Put(extra_bits, extra);
    });
  }

  int only_p = 0;
  // Same single-symbol form for positions; this table has no zero-run entry, hence special -1.
  if (UsedSymbols(p_freq, &only_p) < 2) {
    w.Put(pbit, 0);
    w.Put(pbit, static_cast<uint32_t>(only_p));
  } else {
    WritePtLen(w, p_len, pbit, -1);
  }

  for (const Token& t : tokens) {
    w.Put(c_len[t.symbol], c_code[t.symbol]);
    if (t.symbol < 256) continue;
    int p = PositionSymbol(t.distance);
    w.Put(p_len[static_cast<size_t>(p)], p_code[static_cast<size_t>(p)]);
    // E.g. distance 6 stores d = 5 and p = 3, so two extra bits with value 1; symbols 0 and 1
    // stand for d 0 and 1 alone.
    if (p > 1) w.Put(p - 1, t.distance - (1u << (p - 1)));
  }
}

// Greedy parse with one step of lazy evaluation over hash chains.
class Matcher {
 public:
  // head_ holds the newest position for each hash (-1 when empty) and prev_[i] the previous one
  // with the same hash, so chains run from newest to oldest.
  Matcher(std::span<const uint8_t> in, size_t window)
      : in_(in), window_(window), head_(size_t{1} << kHashBits, -1), prev_(in.size(), -1) {}

  void Insert(size_t i) {
    // Positions with fewer than three bytes left cannot be hashed and never join a chain; Find
    // skips them the same way, so they become literals.
    if (i + 2 >= in_.size()) return;
    uint32_t h = Hash(i);
    prev_[i] = head_[h];
    head_[h] = static_cast<int32_t>(i);
  }

  std::pair<int, size_t> Find(size_t i) const {
    if (i + 2 >= in_.size()) return {0, 0};
    const int limit = static_cast<int>(std::min<size_t>(kMaxMatch, in_.size() - i));
    int best = 0;
    size_t best_distance = 0;
    int chain = kMaxChain;
    // Chains run newest first, so once one candidate lies beyond the window every later one does
    // too; hash collisions compare unequal within three bytes and the caller drops any len below
    // 3.
    for (int32_t cand = head_[Hash(i)]; cand >= 0 && chain-- > 0; cand = prev_[static_cast<size_t>(cand)]) {
      size_t distance = i - static_cast<size_t>(cand);
      if (distance > window_) break;
      const uint8_t* a = in_.data() + i;
      const uint8_t* b = in_.data() + cand;
      // A candidate that differs at index best cannot beat it, so it is skipped before the full
      // compare; best < limit here, so the index is in range.
      if (b[best] != a[best]) continue;
      int len = 0;
      while (len < limit && a[len] == b[len]) ++len;
      if (len > best) {
        best = len;
        best_distance = distance;
        if (len == limit) break;
      }
    }
    return {best, best_distance};
  }

 private:
  uint32_t Hash(size_t i) const {
    return ((uint32_t{in_[i]} << 10) ^ (uint32_t{in_[i + 1]} << 5) ^ in_[i + 2]) &
           ((1u << kHashBits) - 1);
  }

  std::span<const uint8_t> in_;
  size_t window_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

}  // namespace

// Builds a Huffman tree, clamps its depths to max_length, then adjusts the counts per length until
// the code is complete again. The lengths are then handed out by frequency.
std::vector<uint8_t> LimitedCodeLengths(std::span<const uint32_t> freq, int max_length) {
  const size_t n = freq.size();
  std::vector<uint8_t> lengths(n, 0);
  std::vector<int> used;
  for (size_t s = 0; s < n; ++s)
    if (freq[s]) used.push_back(static_cast<int>(s));
  if (used.size() < 2) return lengths;

  // Huffman tree depths.
  using Node = std::pair<uint64_t, int>;
  std::priority_queue<Node, std::vector<Node>, std::greater<>> heap;
  // Leaves take indices 0..used-1 and internal nodes the indices after them; m leaves make 2m - 1
  // nodes, which fit in 2m entries.
  std::vector<int> parent(used.size() * 2, -1);
  for (size_t k = 0; k < used.size(); ++k) heap.push({freq[static_cast<size_t>(used[k])], static_cast<int>(k)});
  int next = static_cast<int>(used.size());
  while (heap.size() > 1) {
    Node a = heap.top();
    heap.pop();
    Node b = heap.top();
    heap.pop();
    parent[static_cast<size_t>(a.second)] = next;
    parent[static_cast<size_t>(b.second)] = next;
    heap.push({a.first + b.first, next++});
  }
  std::vector<int> depth(static_cast<size_t>(next), 0);
  // Every parent has a higher index than its children, so walking down from next - 2 finds each
  // parent's depth already set; the root, next - 1, keeps depth 0.
  for (int node = next - 2; node >= 0; --node)
    depth[static_cast<size_t>(node)] = depth[static_cast<size_t>(parent[static_cast<size_t>(node)])] + 1;

  // Clamp to the limit, then restore a complete code: each step moves one
  // leaf down a level and one clamped leaf up, lowering the sum by one unit.
  std::vector<uint32_t> per_length(static_cast<size_t>(max_length) + 1, 0);
  for (size_t k = 0; k < used.size(); ++k)
    ++per_length[static_cast<size_t>(std::min(depth[k], max_length))];
  uint64_t kraft = 0;
  // Kraft sum in units of 2^-max_length; the Huffman depths sum to exactly target, and clamping
  // can only raise the sum.
  for (int len = 1; len <= max_length; ++len) kraft += uint64_t{per_length[static_cast<size_t>(len)]} << (max_length - len);
  const uint64_t target = uint64_t{1} << max_length;
  // Each pass lowers the sum by one and keeps the leaf count. Dropping a max_length leaf frees one
  // unit, and splitting the deepest shorter leaf into two one level lower costs nothing. The loop
  // ends at exactly target.
  while (kraft > target) {
    --per_length[static_cast<size_t>(max_length)];
    for (int len = max_length - 1; len > 0; --len) {
      if (per_length[static_cast<size_t>(len)]) {
        --per_length[static_cast<size_t>(len)];
        per_length[static_cast<size_t>(len) + 1] += 2;
        break;
      }
    }
    --kraft;
  }

  // Shorter codes to more frequent symbols.
  std::stable_sort(used.begin(), used.end(),
                   [&](int a, int b) { return freq[static_cast<size_t>(a)] > freq[static_cast<size_t>(b)]; });
  size_t k = 0;
  // The counts per length sum to used.size(), so k stops exactly at the end of used.
  for (int len = 1; len <= max_length; ++len)
    for (uint32_t c = 0; c < per_length[static_cast<size_t>(len)]; ++c)
      lengths[static_cast<size_t>(used[k++])] = static_cast<uint8_t>(len);
  return lengths;
}

std::vector<uint8_t> EncodeLh(std::span<const uint8_t> input, int mode) {
  int dict_bits;
  switch (mode) {
    case 4: dict_bits = 12; break;
    case 5: dict_bits = 13; break;
    case 6: dict_bits = 15; break;
    default: throw std::invalid_argument("mode must be 4, 5 or 6");
  }
  // Window of 4, 8 or 32 KB; Find drops candidates farther back than this.
  const size_t window = size_t{1} << dict_bits;

  std::vector<Token> tokens;
  tokens.reserve(input.size() / 2 + 16);
  Matcher matcher(input, window);
  size_t i = 0;
  while (i < input.size()) {
    auto [len, distance] = matcher.Find(i);
    // Find runs before Insert, so position i is never its own candidate at distance 0.
    matcher.Insert(i);
    // Lazy step: a match below kMaxMatch gives way to a literal when the next position has a
    // longer match, which the next pass finds again at i + 1.
    if (len >= kMinMatch && len < kMaxMatch && i + 1 < input.size()) {
      if (matcher.Find(i + 1).first > len) {
        tokens.push_back({input[i], 0});
        ++i;
        continue;
      }
    }
    if (len >= kMinMatch) {
      // E.g. length 3 at distance 1 becomes symbol 256 with field 0.
      tokens.push_back({static_cast<uint16_t>(253 + len), static_cast<uint16_t>(distance - 1)});
      // Each covered position joins the chains so later matches can start inside this one; i
      // itself was inserted above.
      for (int k = 1; k < len; ++k) matcher.Insert(i + static_cast<size_t>(k));
      i += static_cast<size_t>(len);
    } else {
      tokens.push_back({input[i], 0});
      ++i;
    }
  }

  BitWriter w;
  // Each block carries its own tables and the last takes the remainder; empty input writes no
  // block at all.
  for (size_t at = 0; at < tokens.size(); at += kBlockCodes) {
    size_t n = std::min(kBlockCodes, tokens.size() - at);
    WriteBlock(w, std::span<const Token>(tokens).subspan(at, n), dict_bits);
  }
  return w.Finish();
}

}  // namespace rcpack
