// Decoder of the static-Huffman LZSS bit streams of the -lh4-, -lh5- and
// -lh6- layouts (the bare compressed stream: no archive header, no checksum).
// Output comes in pieces of any size; the window keeps the dictionary
// history between pieces, so a large resource decodes in bounded steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine {

class LZDec {
 public:
  // Thrown inside the decoder only; every public operation catches it and
  // returns its code.
  struct XERR {
    int code;
  };

  enum Error : int {
    kBadMode = -1,         // mode is not 4, 5 or 6
    kBadTable = -2,        // code lengths do not form a complete prefix code
    kInputExhausted = -3,  // ran out of input
    kBadStream = -4,       // a stream the format cannot represent
    kTrailingInput = -5,   // DecodeAll: the stream did not end at the input's end
    kNoMemory = -6,
  };

  struct Params {
    int32_t mode;
    int32_t output_size;
    int32_t input_size;
  };

  // Reference-counted window and output buffer.
  class Buffer {
   public:
    static Buffer* Create(size_t capacity);  // null when out of memory
    void Retain() { ++refs_; }
    int Release();

    uint8_t* bytes() { return bytes_.data(); }
    size_t capacity() const { return bytes_.size(); }
    size_t piece_offset = 0;
    size_t piece_length = 0;
    int refs() const { return refs_; }

   private:
    explicit Buffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::vector<uint8_t> bytes_;
    int refs_ = 1;
  };

  // Reference-counted view of one output piece. The bytes stay valid for
  // the slice's life: the decoder never moves history inside a buffer that
  // a slice still holds.
  class Slice {
   public:
    int AddRef() { return ++refs_; }
    int Release();
    const uint8_t* data() const { return data_; }
    size_t size() const { return length_; }

   private:
    friend class LZDec;
    Slice(Buffer* buffer, const uint8_t* data, size_t length)
        : buffer_(buffer), data_(data), length_(length) {}
    Buffer* buffer_;
    const uint8_t* data_;
    size_t length_;
    int refs_ = 1;
  };

  LZDec() = default;
  virtual ~LZDec();
  LZDec(const LZDec&) = delete;
  LZDec& operator=(const LZDec&) = delete;

  // Sets up a stream. The input must stay valid while decoding. 0 or kBadMode.
  int Init(const uint8_t* input, const Params& params);

  // Decodes the next count bytes into destination: count, or a negative code.
  virtual int Decode(uint8_t* destination, int count);
  // As Decode, handing the piece out without a copy (count is limited to the
  // declared output size). The caller releases the slice.
  virtual int DecodeSlice(int count, Slice** out);

  // Drops the window and steps the input past the partly consumed byte.
  int Finish();

  // The whole stream in one call; the stream must end exactly at the input's end.
  int DecodeAll(uint8_t* destination, int length, const uint8_t* input, int input_size,
                int mode);

  // Input bytes consumed so far, counting a partly consumed byte (after Finish).
  size_t InputPosition() const { return pos_; }

 private:
  // Two-level lookup of a canonical prefix code of at most 16 bits.
  struct Table {
    std::vector<uint32_t> entries;  // root entries, then second-level blocks
    int root_bits = 0;
  };

  void SetMode(int mode);
  void PrepareBuffer(size_t count);
  void Run(size_t count);
  void ReadBlockHeader();
  void ReadPtLen(int entries, int bit_count, int special, uint8_t* lengths, Table& table);
  void ReadCLen();
  void ReleaseBuffer();

  uint32_t LoadWindow() const;
  uint32_t PeekBits(int n) const { return (window_ << consumed_) >> (32 - n); }
  void SkipBits(int n);
  uint32_t GetBits(int n);
  int DecodeSymbol(const Table& table);

  static void BuildTable(const uint8_t* lengths, int count, int root_bits, Table& table);
  static void SingleSymbolTable(int symbol, int root_bits, Table& table);

  static constexpr int kLiteralSymbols = 510;  // 256 literals + lengths 3..256
  static constexpr int kLengthCodeSymbols = 19;
  static constexpr int kMaxPositionSymbols = 16;

  const uint8_t* input_ = nullptr;
  size_t pos_ = 0;            // current input byte
  uint32_t window_ = 0;       // big-endian load of the four bytes at pos_
  int consumed_ = 0;          // bits of the window already consumed
  Buffer* buffer_ = nullptr;
  uint32_t codes_left_ = 0;   // in the current block
  int dict_bits_ = 0;
  size_t write_ = 0;          // write position in the buffer
  size_t request_end_ = 0;
  size_t input_size_ = 0;
  int mode_ = 0;
  int32_t output_size_ = 0;
  bool ready_ = false;

  uint8_t pt_len_[kLengthCodeSymbols] = {};
  uint8_t c_len_[kLiteralSymbols] = {};
  uint8_t p_len_[kMaxPositionSymbols] = {};
  Table pt_table_;
  Table c_table_;
  Table p_table_;
};

}  // namespace machine
