// A compact LZ77-type block format: 32-bit control words (read from bit 31
// down) interleaved with literal and offset bytes; 3-byte matches up to 255
// bytes back, longer ones up to 4096 back; an end marker after the last byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace debugtools {

// True when the stream decodes to exactly `output_length` bytes followed by
// its end marker. A stream that runs past its input, copies from before the
// start of the output or past its end is refused (false); the output may
// then hold a partial result.
bool DecodeLzBlock(uint8_t* output, size_t output_length, const uint8_t* input,
                   size_t input_length);

}  // namespace debugtools
