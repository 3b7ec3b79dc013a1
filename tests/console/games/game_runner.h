// Runs a cartridge image headless: the console core with a host that keeps
// the last picture, collects the sound and answers pad 1 from a script.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/core/host.h"
#include "console/system/system.h"
#include "console/core/types.h"

namespace games {

class GameRunner final : public console::Host {
 public:
  GameRunner(const std::vector<uint8_t>& image, const std::vector<uint8_t>& sram);
  ~GameRunner() override;

  // Runs n frames with pad 1 holding `pad` (console::PadWord bits).
  void Run(int frames, console::PadWord pad = 0);
  // Holds `pad` for `hold` frames, then releases it for `after` frames.
  void Press(console::PadWord pad, int hold = 3, int after = 3);

  // The last drawn picture: width x height Pixel15.
  int Width() const { return width_; }
  int Height() const { return height_; }
  console::Pixel15 At(int x, int y) const;
  // Pixels of a rectangle, row by row, to compare regions between frames.
  std::vector<console::Pixel15> Region(int x, int y, int w, int h) const;
  // Number of pixels of a colour in a rectangle.
  int Count(console::Pixel15 colour, int x, int y, int w, int h) const;
  bool WritePpm(const std::string& path) const;

  // Sound rendered so far: interleaved stereo at kRate.
  static constexpr int kRate = 32000;
  const std::vector<int16_t>& Audio() const { return audio_; }
  void ClearAudio() { audio_.clear(); }

  std::vector<uint8_t> Sram() const;
  console::System& GetSystem() { return *system_; }

  // Host
  void LockVideo(console::VideoRequest& request) override;
  void LockAudio(console::AudioRequest& request) override;
  void ReadPads(console::PadRequest& request) override;
  void UnlockVideo(console::VideoRequest& request) override;
  void UnlockAudio(console::AudioRequest& request) override;

 private:
  static constexpr int kPitchPixels = 520;
  std::unique_ptr<console::System> system_;
  std::vector<console::Pixel15> frame_;
  std::vector<console::Pixel15> shown_;
  std::vector<int16_t> block_;
  std::vector<int16_t> audio_;
  int values_[48] = {};
  console::PadWord pad_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// The cartridge image a test names, from the build's game folder.
std::vector<uint8_t> LoadGame(const std::string& name);

// Mean power of a mono signal at a frequency (Goertzel), for pitch checks.
double PowerAt(const std::vector<int16_t>& stereo, int rate, double hz);

}  // namespace games
