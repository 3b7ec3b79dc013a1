// Encoder of the static-Huffman LZSS streams of the -lh4-, -lh5- and -lh6-
// layouts (bare stream, no archive header), for the build's resources.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rcpack {

// Mode 4, 5 or 6 selects a dictionary of 4, 8 or 32 KB. Returns the bit
// stream, padded with zero bits to a whole byte; empty input gives an empty
// stream.
std::vector<uint8_t> EncodeLh(std::span<const uint8_t> input, int mode = 5);

// Code lengths (at most max_length bits) of a complete prefix code for the
// given frequencies; symbols of frequency 0 get length 0. With fewer than
// two used symbols every length is 0 (the stream then names the symbol).
std::vector<uint8_t> LimitedCodeLengths(std::span<const uint32_t> freq, int max_length);

}  // namespace rcpack
