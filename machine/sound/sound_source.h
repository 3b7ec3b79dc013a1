// Sound-producing devices and the mixer that drives them. Sources render at
// the mixer's rate into 32-bit stereo frames (left, right interleaved).
#pragma once

#include <cstdint>

namespace machine {

class SoundSource;

// What the mixer gives its sources.
class SoundControl {
 public:
  virtual bool Connect(SoundSource* source) = 0;
  virtual bool Disconnect(SoundSource* source) = 0;
  // Renders every source up to the present emulated time.
  virtual bool Update(SoundSource* source) = 0;
  // Where the present time lies in the frame being rendered, 0-1999.
  virtual int GetUpdatePosition() = 0;

 protected:
  ~SoundControl() = default;
};

class SoundSource {
 public:
  // Null disconnects.
  virtual bool Connect(SoundControl* control) = 0;
  virtual bool SetRate(uint32_t rate) = 0;
  // Adds `count` stereo frames into `frames` (never overwrites).
  virtual void Mix(int32_t* frames, int count) = 0;
  // Called on the emulation side at every update and update check: passes on
  // what a mix on the sound feeder's thread left for the machine.
  virtual void HandOver() {}

 protected:
  ~SoundSource() = default;
};

}  // namespace machine
