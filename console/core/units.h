// Seams through which the bus and the scheduler reach the picture and sound
// units, so that each unit plugs into the core without the core knowing its type.
#pragma once

#include <cstdint>

#include "console/core/host.h"
#include "console/core/state_chunk.h"
#include "console/core/types.h"

namespace console {

class PictureUnit {
 public:
  virtual ~PictureUnit() = default;
  // Every $2100-$21FF write, before the bus's own handling.
  virtual void WriteRegister(uint16_t address, uint8_t value) = 0;
  // A VRAM or OAM byte, before it is stored.
  virtual void VramWritten(uint32_t index, uint8_t value) = 0;
  virtual void OamWritten(uint32_t index, uint8_t value) = 0;
  // Draws visible line `line` at its end.
  virtual void RenderLine(int line) = 0;
  // The frame buffer for the running frame (null: none); the unit writes the
  // picture's real width and height into the request.
  virtual void SetFrameBuffer(VideoRequest* request) = 0;
  virtual void Reset() = 0;
  virtual int SaveState(StateChunk* chunks) = 0;
  virtual void LoadState(const StateChunk* chunks, int count) = 0;
};

class SoundUnit {
 public:
  virtual ~SoundUnit() = default;
  // Runs one sound-processor instruction, advances the sound clock by its
  // cost and returns that cost.
  virtual SoundClock RunInstruction() = 0;
  virtual void RenderAudio(AudioRequest& request) = 0;
  virtual void Reset() = 0;
  virtual int SaveState(StateChunk* chunks) = 0;
  virtual void LoadState(const StateChunk* chunks, int count) = 0;
};

}  // namespace console
