// Save-state chunks: each unit writes and reads its own, by name.
#pragma once

#include <cstdint>
#include <cstring>

namespace console {

struct StateChunk {
  const char* name = nullptr;  // static text
  uint32_t size = 0;
  uint8_t* data = nullptr;     // heap block (new[]), freed by whoever holds the array
};

constexpr int kStateChunkCount = 14;

// Allocates a zeroed chunk and returns its data.
inline uint8_t* AddChunk(StateChunk& chunk, const char* name, uint32_t size) {
  chunk.name = name;
  chunk.size = size;
  chunk.data = new uint8_t[size ? size : 1]();
  return chunk.data;
}

inline void FreeChunks(StateChunk* chunks, int count) {
  for (int i = 0; i < count; ++i) {
    delete[] chunks[i].data;
    chunks[i] = StateChunk{};
  }
}

// The chunk named `name`, or null. The last one wins when a name repeats.
inline const StateChunk* FindChunk(const StateChunk* chunks, int count, const char* name) {
  const StateChunk* found = nullptr;
  for (int i = 0; i < count; ++i)
    if (chunks[i].name && std::strcmp(chunks[i].name, name) == 0) found = &chunks[i];
  return found;
}

}  // namespace console
