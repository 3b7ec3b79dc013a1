// The sound output drivers as the core sees them: each moves 16-bit PCM
// from a SampleStream to the sound card on a feeder thread of its own. The
// Windows layer makes them; tests make fakes.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/sound/sample_stream.h"

namespace machine {

class SoundDriver {
 public:
  virtual ~SoundDriver() = default;
  // Starts playing `stream` at `rate` Hz with a buffer of `ms` milliseconds;
  // `window` is the host window the card is shared with (may be null).
  virtual bool Init(SampleStream* stream, void* window, uint32_t rate, int channels, int ms) = 0;
  // Stops the feeder and releases the card; true.
  virtual bool Cleanup() = 0;
};

enum class SoundDriverKind {
  kTimer,    // looping DirectSound buffer refilled from a periodic timer
  kNotify,   // looping DirectSound buffer refilled at notification positions
  kWaveOut,  // four queued waveOut buffers
};

class SoundDriverFactory {
 public:
  // Null when this kind cannot be made here.
  virtual std::unique_ptr<SoundDriver> Create(SoundDriverKind kind) = 0;

 protected:
  ~SoundDriverFactory() = default;
};

}  // namespace machine
