// Save-state chunks: each unit writes and reads its own, by name. The names
// are the state-slot files' format; this is their one index.
#pragma once

#include <cstdint>
#include <cstring>

namespace console {

struct StateChunk {
  const char* name = nullptr;  // static text
  uint32_t size = 0;
  uint8_t* data = nullptr;     // heap block (new[]), freed by whoever holds the array
};

// Every chunk, in the order System::SaveState writes them: who writes it, what it holds.
namespace chunk {
inline constexpr char kCarryClock[] = "tag1";     // System: the master clock's overshoot into the next frame
inline constexpr char kWorkRam[] = "tag3";        // Bus: work RAM
inline constexpr char kBatteryRam[] = "tag4";     // Bus: the cartridge's battery RAM, as large as its header says
inline constexpr char kVram[] = "tag5";           // Bus: VRAM
inline constexpr char kOam[] = "tag6";            // Bus: OAM
inline constexpr char kCgram[] = "tag7";          // Bus: CGRAM
inline constexpr char kRegisterFile[] = "tag8";   // Bus: the register file (layout in registers.h)
inline constexpr char kLatches[] = "tag9";        // Bus: flip-flops, counters, results, line flags (registers.h)
inline constexpr char kHdmaRecords[] = "tag10";   // Bus: the eight HDMA run-time records (registers.h)
inline constexpr char kSoundPorts[] = "tag11";    // Bus: sound-to-CPU bytes 0-3, then CPU-to-sound bytes 0-3
inline constexpr char kProcessor[] = "tag12";     // Cpu65816: the main processor's registers
inline constexpr char kSoundUnit[] = "tag14";     // Apu: sound processor, timers, sound RAM, DSP registers
inline constexpr char kPictureUnit[] = "tag13";   // Ppu: the picture ports $2100-$213F as last written
inline constexpr char kCarryState[] = "tag2";     // System: the scheduler's hand-over (stall, pending interrupts)
}  // namespace chunk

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
