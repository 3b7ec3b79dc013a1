// State-slot files: one record per state chunk (NUL-terminated name, LE32
// size, data), no header, at most 256 records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/core/state_chunk.h"

namespace shell {

inline constexpr int kMaxStateRecords = 256;
inline constexpr size_t kMaxStateName = 255;

struct StateRecord {
  std::string name;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> EncodeStateRecords(const console::StateChunk* chunks, int count);

// Reads the records of a whole file. A file that ends inside a record or names
// a chunk longer than 255 characters is refused whole (false), so that a damaged
// file never half-restores the machine. Records past the 256th are not read.
bool DecodeStateRecords(std::span<const uint8_t> file, std::vector<StateRecord>& records);

// "save.dat" and slot 3 -> "save.sv3".
std::string StateSlotPath(const std::string& batteryFileName, int slot);

}  // namespace shell
