/*
 * Decodes the static-Huffman LZSS stream in pieces. Init picks the dictionary size from the mode
 * and loads a 32-bit big-endian bit window. Each Decode or DecodeSlice then calls Run, which reads
 * a block header of three code tables whenever the block's code count runs out, and expands
 * literals and back-references into one reference-counted Buffer. PrepareBuffer places each piece
 * after the last one; when room runs short it slides the newest dictionary's worth of history to
 * the front, onto a fresh buffer if a Slice still holds the old one. Failures are XERR throws,
 * turned into negative codes at the public calls.
 */
#include "machine/stream/lz_dec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace machine {

namespace {

// Root entries with this bit set point to a second-level block, and their low bits give that
// block's offset in entries.
constexpr uint32_t kSubTable = 0x80000000u;
// Leaf entries keep the symbol in the low 16 bits and its code length from this bit up. A length
// of 0, as in single-symbol tables, consumes no input.
constexpr int kLengthShift = 16;
// Bytes decoded past the end of a request: literals are not checked inside
// a batch, so a request may run up to 511 bytes over.
constexpr size_t kSpare = 512;
// The window starts with this many spaces already written, so early back-references have history
// to copy from.
constexpr size_t kHistorySpaces = 256;

size_t Capacity(size_t count, size_t dict) { return (count + dict + 527) & ~size_t{15}; }

}  // namespace

// ---- Buffer and Slice ------------------------------------------------------

LZDec::Buffer* LZDec::Buffer::Create(size_t capacity) {
  try {
    return new Buffer(std::vector<uint8_t>(capacity));
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
}

int LZDec::Buffer::Release() {
  int left = --refs_;
  if (left == 0) delete this;
  return left;
}

int LZDec::Slice::Release() {
  int left = --refs_;
  if (left == 0) {
    buffer_->Release();
    delete this;
  }
  return left;
}

// ---- Set-up ----------------------------------------------------------------

LZDec::~LZDec() { ReleaseBuffer(); }

void LZDec::ReleaseBuffer() {
  if (buffer_) buffer_->Release();
  buffer_ = nullptr;
}

// Any change of mode drops the window and the current block, and leaves the decoder not ready
// until Init succeeds. Modes 4, 5 and 6 give 4 KiB, 8 KiB and 32 KiB dictionaries.
void LZDec::SetMode(int mode) {
  ready_ = false;
  ReleaseBuffer();
  codes_left_ = 0;
  switch (mode) {
    case 4: dict_bits_ = 12; break;
    case 5: dict_bits_ = 13; break;
    case 6: dict_bits_ = 15; break;
    default: throw XERR{kBadMode};
  }
  mode_ = mode;
}

int LZDec::Init(const uint8_t* input, const Params& params) {
  try {
    SetMode(params.mode);
  } catch (const XERR& e) {
    return e.code;
  }
  input_ = input;
  input_size_ = input ? static_cast<size_t>(std::max<int32_t>(params.input_size, 0)) : 0;
  output_size_ = std::max<int32_t>(params.output_size, 0);
  pos_ = 0;
  consumed_ = 0;
  window_ = LoadWindow();
  ready_ = true;
  return 0;
}

// ---- Bit reading -----------------------------------------------------------

// Bytes past the end of the input read as 0: a valid stream never looks at
// them, and a broken one runs into the input test instead of past the buffer.
uint32_t LZDec::LoadWindow() const {
  uint32_t w = 0;
  for (size_t i = 0; i < 4; ++i) {
    size_t at = pos_ + i;
    w = (w << 8) | (at < input_size_ ? input_[at] : 0u);
  }
  return w;
}

// consumed_ stays at 16 or below after each skip, so the window always holds at least 16 unread
// bits for PeekBits. For example, from 10 consumed, skipping 9 gives 19, which advances pos_ by 2
// bytes and leaves 3.
void LZDec::SkipBits(int n) {
  consumed_ += n;
  if (consumed_ > 16) {
    pos_ += static_cast<size_t>(consumed_ >> 3);
    consumed_ &= 7;
    window_ = LoadWindow();
  }
}

uint32_t LZDec::GetBits(int n) {
  uint32_t v = PeekBits(n);
  SkipBits(n);
  return v;
}

int LZDec::DecodeSymbol(const Table& table) {
  uint32_t bits = PeekBits(16);
  uint32_t e = table.entries[bits >> (16 - table.root_bits)];
  if (e & kSubTable) {
    uint32_t sub_mask = (1u << (16 - table.root_bits)) - 1;
    e = table.entries[(e & ~kSubTable) + (bits & sub_mask)];
  }
  SkipBits(static_cast<int>(e >> kLengthShift));
  return static_cast<int>(e & 0xFFFF);
}

// ---- Tables ----------------------------------------------------------------

void LZDec::BuildTable(const uint8_t* lengths, int count, int root_bits, Table& table) {
  // The lengths must fill the code space exactly, with each length l taking 2^(16-l) of 65536. So
  // {1,2,2} gives 32768+16384+16384 and passes, while an all-zero set or one leaving gaps is
  // refused.
  uint32_t per_length[17] = {};
  for (int s = 0; s < count; ++s) {
    if (lengths[s] > 16) throw XERR{kBadTable};
    if (lengths[s]) ++per_length[lengths[s]];
  }
  uint32_t sum = 0;
  for (int len = 1; len <= 16; ++len) sum += per_length[len] << (16 - len);
  if (sum != 0x10000) throw XERR{kBadTable};

  uint32_t next[17] = {};
  // First canonical code of each length. For {1,2,2}, next[1] = 0 and next[2] = (0+1)<<1 = 2, so
  // the codes are 0, 10 and 11, assigned in symbol order within a length.
  for (int len = 2; len <= 16; ++len) next[len] = (next[len - 1] + per_length[len - 1]) << 1;

  const size_t root_size = size_t{1} << root_bits;
  const size_t sub_size = size_t{1} << (16 - root_bits);
  table.root_bits = root_bits;
  table.entries.assign(root_size, 0);
  for (int s = 0; s < count; ++s) {
    int len = lengths[s];
    if (!len) continue;
    uint32_t code = next[len]++;
    uint32_t leaf = static_cast<uint32_t>(s) | (static_cast<uint32_t>(len) << kLengthShift);
    if (len <= root_bits) {
      size_t start = size_t{code} << (root_bits - len);
      std::fill_n(table.entries.begin() + start, size_t{1} << (root_bits - len), leaf);
    } else {
      // A code longer than the root gets a second-level block per root prefix, created on first
      // use. With root 7 and length 9, the block has 512 entries and the code fills 128 of them
      // starting at (code << 7) & 511.
      size_t prefix = code >> (len - root_bits);
      if (!(table.entries[prefix] & kSubTable)) {
        table.entries[prefix] = kSubTable | static_cast<uint32_t>(table.entries.size());
        table.entries.resize(table.entries.size() + sub_size, 0);
      }
      size_t base = table.entries[prefix] & ~kSubTable;
      size_t low = (size_t{code} << (16 - len)) & (sub_size - 1);
      std::fill_n(table.entries.begin() + base + low, size_t{1} << (16 - len), leaf);
    }
  }
}

void LZDec::SingleSymbolTable(int symbol, int root_bits, Table& table) {
  table.root_bits = root_bits;
  table.entries.assign(size_t{1} << root_bits, static_cast<uint32_t>(symbol));
}

void LZDec::ReadPtLen(int entries, int bit_count, int special, uint8_t* lengths, Table& table) {
  // A count of 0 means the whole table is one symbol, given in the next bit_count bits.
  int n = static_cast<int>(GetBits(bit_count));
  if (n == 0) {
    int symbol = static_cast<int>(GetBits(bit_count));
    if (symbol >= entries) throw XERR{kBadStream};
    std::fill_n(lengths, entries, 0);
    SingleSymbolTable(symbol, 7, table);
    return;
  }
  if (n > entries) throw XERR{kBadStream};
  int i = 0;
  while (i < n) {
    // Three bits give lengths 0 to 6. A 7 means each following 1 bit adds one, up to a terminating
    // 0, so 111 1 1 0 gives 9 and consumes 9-3 = 6 bits.
    int len = static_cast<int>(PeekBits(3));
    if (len == 7) {
      // A run of 1 bits after the first three adds one each; at most 13
      // are in view, and any length past 16 is refused below anyway.
      uint32_t view = PeekBits(16);
      for (uint32_t mask = 1u << 12; mask && (view & mask); mask >>= 1) ++len;
      if (len > 16) throw XERR{kBadTable};
      SkipBits(len - 3);
    } else {
      SkipBits(3);
    }
    lengths[i++] = static_cast<uint8_t>(len);
    // After special lengths have been read, two bits add 0 to 3 zero lengths. The position table
    // passes -1, so this never happens there.
    if (i == special) {
      int zeros = static_cast<int>(GetBits(2));
      if (i + zeros > entries) throw XERR{kBadStream};
      while (zeros-- > 0) lengths[i++] = 0;
    }
  }
  std::fill(lengths + i, lengths + entries, 0);
  BuildTable(lengths, entries, 7, table);
}

void LZDec::ReadCLen() {
  // This table's lengths are coded through pt_table_, so the first ReadPtLen of the block header
  // must already have run.
  int n = static_cast<int>(GetBits(9));
  if (n == 0) {
    int symbol = static_cast<int>(GetBits(9));
    if (symbol >= kLiteralSymbols) throw XERR{kBadStream};
    std::fill_n(c_len_, kLiteralSymbols, 0);
    SingleSymbolTable(symbol, 10, c_table_);
    return;
  }
  if (n > kLiteralSymbols) throw XERR{kBadStream};
  int i = 0;
  while (i < n) {
    int t = DecodeSymbol(pt_table_);
    // Symbols 0, 1 and 2 are runs of zero lengths: one zero, 3 to 18 from four bits (0101 gives
    // 8), or 20 to 531 from nine bits. Any other symbol t is the length t-2.
    if (t <= 2) {
      int zeros = t == 0 ? 1 : t == 1 ? static_cast<int>(GetBits(4)) + 3 : static_cast<int>(GetBits(9)) + 20;
      if (i + zeros > kLiteralSymbols) throw XERR{kBadStream};
      std::fill_n(c_len_ + i, zeros, 0);
      i += zeros;
    } else {
      c_len_[i++] = static_cast<uint8_t>(t - 2);
    }
  }
  std::fill(c_len_ + i, c_len_ + kLiteralSymbols, 0);
  BuildTable(c_len_, kLiteralSymbols, 10, c_table_);
}

void LZDec::ReadBlockHeader() {
  codes_left_ = GetBits(16);
  if (codes_left_ == 0) throw XERR{kBadStream};
  ReadPtLen(kLengthCodeSymbols, 5, 3, pt_len_, pt_table_);
  ReadCLen();
  // The position table has dict_bits+1 symbols (13, 14 or 16), with a count field of 4 bits, or 5
  // bits for the 32 KiB dictionary.
  ReadPtLen(dict_bits_ + 1, dict_bits_ > 13 ? 5 : 4, -1, p_len_, p_table_);
}

// ---- Output ----------------------------------------------------------------

void LZDec::PrepareBuffer(size_t count) {
  const size_t dict = size_t{1} << dict_bits_;
  size_t piece_start;
  // The first piece gets a buffer sized for at least 32768 bytes, with the space-filled history in
  // front.
  if (!buffer_) {
    buffer_ = Buffer::Create(Capacity(std::max<size_t>(count, 32768), dict));
    if (!buffer_) throw XERR{kNoMemory};
    std::memset(buffer_->bytes(), 0x20, kHistorySpaces);
    write_ = kHistorySpaces;
    piece_start = kHistorySpaces;
  } else {
    // A new piece starts where the last one ended, and a batch may already have written past that
    // point.
    piece_start = buffer_->piece_offset + buffer_->piece_length;
    if (buffer_->capacity() - write_ < count + kSpare) {
      // Keep the dictionary's worth of history (with any bytes decoded past
      // the last piece) and start again at the front of a buffer.
      const size_t keep = std::min(dict, write_);
      // ahead counts those already decoded bytes, which move along with the history. With an
      // 8192-byte dictionary, write_ 40000 and piece_start 39900, bytes 31808 to 39999 go to the
      // front, write_ becomes 8192 and the piece starts at 8092.
      const size_t ahead = write_ - piece_start;
      const size_t need = Capacity(count, dict);
      // A buffer still held by a slice must not be rewritten, so the history goes to a new buffer
      // and the old one lives on through its slices.
      if (buffer_->capacity() < need || buffer_->refs() > 1) {
        Buffer* fresh = Buffer::Create(std::max(need, buffer_->capacity()));
        if (!fresh) throw XERR{kNoMemory};
        std::memcpy(fresh->bytes(), buffer_->bytes() + write_ - keep, keep);
        buffer_->Release();
        buffer_ = fresh;
      } else {
        std::memmove(buffer_->bytes(), buffer_->bytes() + write_ - keep, keep);
      }
      write_ = keep;
      piece_start = write_ - ahead;
    }
  }
  buffer_->piece_offset = piece_start;
  buffer_->piece_length = count;
  request_end_ = piece_start + count;
}

void LZDec::Run(size_t count) {
  PrepareBuffer(count);
  uint8_t* const out = buffer_->bytes();
  while (write_ < request_end_) {
    if (codes_left_ == 0) {
      if (pos_ >= input_size_) throw XERR{kInputExhausted};
      ReadBlockHeader();
    }
    // Codes are taken in batches of at most 256, and the input is checked once per batch rather
    // than per code.
    uint32_t batch = std::min<uint32_t>(codes_left_, 256);
    codes_left_ -= batch;
    if (pos_ >= input_size_) throw XERR{kInputExhausted};
    for (uint32_t i = 0; i < batch; ++i) {
      int c = DecodeSymbol(c_table_);
      if (c < 256) {
        out[write_++] = static_cast<uint8_t>(c);
        continue;
      }
      int p = DecodeSymbol(p_table_);
      // Position symbols 0 and 1 are the distance itself. A higher p adds p-1 extra bits to
      // 2^(p-1), so p = 4 with bits 101 gives 13, copying from 14 bytes back.
      size_t distance = p < 2 ? static_cast<size_t>(p) : (size_t{1} << (p - 1)) + GetBits(p - 1);
      // History before the 256 spaces does not exist.
      if (distance + 1 > write_) throw XERR{kBadStream};
      size_t length = static_cast<size_t>(c - 253);
      const uint8_t* from = out + write_ - distance - 1;
      // The copy goes a byte at a time, so a match overlapping its own output (distance shorter
      // than length) repeats the latest bytes.
      for (size_t k = 0; k < length; ++k) out[write_ + k] = from[k];
      write_ += length;
      // Codes not used from this batch go back to the block's count, so the next piece resumes
      // with them.
      if (write_ > request_end_) {
        codes_left_ += batch - i - 1;
        break;
      }
    }
  }
}

int LZDec::Decode(uint8_t* destination, int count) {
  if (!ready_) return kBadMode;
  if (count <= 0) return 0;
  try {
    Run(static_cast<size_t>(count));
  } catch (const XERR& e) {
    return e.code;
  }
  std::memcpy(destination, buffer_->bytes() + buffer_->piece_offset, static_cast<size_t>(count));
  return count;
}

int LZDec::DecodeSlice(int count, Slice** out) {
  *out = nullptr;
  if (!ready_) return kBadMode;
  count = std::min(count, output_size_);
  if (count <= 0) return 0;
  try {
    Run(static_cast<size_t>(count));
  } catch (const XERR& e) {
    return e.code;
  }
  Slice* slice = new (std::nothrow)
      Slice(buffer_, buffer_->bytes() + buffer_->piece_offset, static_cast<size_t>(count));
  if (!slice) return kNoMemory;
  // This reference keeps the buffer alive and makes PrepareBuffer move history to a fresh buffer
  // instead of over these bytes.
  buffer_->Retain();
  *out = slice;
  return count;
}

int LZDec::Finish() {
  ReleaseBuffer();
  pos_ += static_cast<size_t>((consumed_ + 7) >> 3);
  consumed_ = 0;
  window_ = LoadWindow();
  return 0;
}

int LZDec::DecodeAll(uint8_t* destination, int length, const uint8_t* input, int input_size,
                     int mode) {
  int rc = Init(input, Params{mode, length, input_size});
  if (rc) return rc;
  if (length > 0) {
    try {
      Run(static_cast<size_t>(length));
    } catch (const XERR& e) {
      ReleaseBuffer();
      return e.code;
    }
  }
  // A partly read byte counts as used, so pos_ 100 with 3 bits consumed gives 101. Any end other
  // than the input size fails, so with length 0 only an empty input passes.
  size_t end = pos_ + static_cast<size_t>((consumed_ + 7) >> 3);
  if (end != input_size_) {
    ReleaseBuffer();
    return kTrailingInput;
  }
  if (length > 0)
    std::memcpy(destination, buffer_->bytes() + buffer_->piece_offset, static_cast<size_t>(length));
  ReleaseBuffer();
  return 0;
}

}  // namespace machine
