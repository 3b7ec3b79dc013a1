// Order-0 semi-static range coder of the embedded game image and "save.dat".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace shell {

// The bottom limit of the range: the one constant in which the titles differ.
inline constexpr uint32_t kBotKestrel = 1u << 16;
inline constexpr uint32_t kBotMerlin = 1u << 24;

// Encodes `input` into a stream: frequency table, coded bytes, four flush bytes.
std::vector<uint8_t> RangeEncode(std::span<const uint8_t> input, uint32_t bot);

// Decodes everything before the end symbol into `output`. Returns false (with
// `output` holding what was decoded) when the stream ends before the end
// symbol, is damaged beyond decoding, or would decode to more than `limit`
// bytes. Never reads outside `stream`.
bool RangeDecode(std::span<const uint8_t> stream, uint32_t bot, size_t limit,
                 std::vector<uint8_t>& output);

}  // namespace shell
