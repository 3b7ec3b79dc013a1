// Headless console runner: a Host without a window that keeps the last frame
// and the sound, scripted pads, and the files a run writes (work RAM, state
// in the shell's state-slot record format, PNG, WAV).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/core/host.h"
#include "console/core/state_chunk.h"
#include "console/core/types.h"
#include "tools/wavfile/wav_writer.h"

namespace conrun {

// Pad script: one change per line, "<frame> <pad 1-4> <buttons>", buttons
// joined by '+' from RIGHT LEFT DOWN UP A B X Y L R START SELECT, or "-" for
// none; a pad keeps its buttons until its next line. '#' starts a comment.
class PadScript {
 public:
  // Parses `text`; on failure returns nothing and sets `error` with the line.
  static std::optional<PadScript> Parse(const std::string& text, std::string& error);
  // The four pad words in force at `frame`.
  std::array<console::PadWord, 4> At(int frame) const;

 private:
  std::map<int, std::array<std::optional<console::PadWord>, 4>> changes_;
};

// Sound blocks go to a sink (a WavWriter writes them as the run goes).
using wavfile::SoundSink;
using wavfile::WavWriter;
using wavfile::WriteWav;

// Frame and sound as the core handed them over. Sound blocks are handed out
// as the shell's looping buffer does at 60 frames a second (a block each time
// the play position, 735 frames per emulated frame, enters another quarter),
// so that the sound lasts as long as the emulated time; each goes to the sink.
class HeadlessHost : public console::Host {
 public:
  HeadlessHost(bool keepVideo, SoundSink* sound);
  void SetPads(const std::array<console::PadWord, 4>& pads);

  void LockVideo(console::VideoRequest& r) override;
  void LockAudio(console::AudioRequest& r) override;
  void ReadPads(console::PadRequest& r) override;
  void UnlockVideo(console::VideoRequest& r) override;
  void UnlockAudio(console::AudioRequest& r) override;

  static constexpr int kFrameWidth = 520, kFrameHeight = 488;
  static constexpr int kRate = 44100, kBlockFrames = 1764, kFramesPerVideoFrame = 735;
  const std::vector<uint16_t>& Frame() const { return frame_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasFrame() const { return width_ > 0; }

 private:
  bool keepVideo_;
  SoundSink* sound_;
  std::vector<uint16_t> frame_;
  int width_ = 0, height_ = 0;
  std::vector<int16_t> block_;
  int64_t playPosition_ = 0;  // frames of sound played, advanced per LockAudio
  int lastQuarter_ = 3;
  int padValues_[48] = {};
};

// The state-slot file: records {NUL-terminated name, u32 size, data}.
std::vector<uint8_t> EncodeState(const console::StateChunk* chunks, int count);
// Decodes as many whole records as there are (at most 256); a record cut off
// or a name longer than 255 characters ends the reading. The caller frees the
// chunks' data and names with FreeDecoded.
int DecodeState(const std::vector<uint8_t>& file, std::vector<console::StateChunk>& chunks);
void FreeDecoded(std::vector<console::StateChunk>& chunks);

// The files a run writes appear whole: each is written beside its path
// first and then replaces it.
// `pixels` rows of `width` Pixel15 values, `pitch` values apart.
bool WritePng(const std::string& path, const uint16_t* pixels, int width, int height, int pitch,
              std::string& error);

bool ReadFile(const std::string& path, std::vector<uint8_t>& data);
bool WriteFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace conrun
