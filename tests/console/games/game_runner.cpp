/*
 * Runs a game headlessly for tests. GameRunner hands itself to the System as its host, so video,
 * audio and pad traffic during RunFrame goes through LockVideo/UnlockVideo, LockAudio/UnlockAudio
 * and ReadPads. Run holds one pad word for a number of frames, and Press is a hold followed by a
 * release. Pixel queries and WritePpm read shown_, the copy of the last frame unpitched to its
 * reported width and height. audio_ collects every stereo block. LoadGame and PowerAt are free
 * helpers for loading a cartridge file and measuring one tone's strength.
 */
#include "game_runner.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace games {

using console::PadWord;

GameRunner::GameRunner(const std::vector<uint8_t>& image, const std::vector<uint8_t>& sram)
    : system_(std::make_unique<console::System>(*this)),
      frame_(kPitchPixels * 488 + kPitchPixels),
      block_(2 * (kRate / 60 + 1)) {
  // An empty save buffer is passed as null, not as a zero-length pointer.
  system_->LoadGame(image.data(), image.size(), sram.empty() ? nullptr : sram.data(), sram.size());
}

GameRunner::~GameRunner() = default;

void GameRunner::Run(int frames, PadWord pad) {
  pad_ = pad;
  for (int i = 0; i < frames; ++i) system_->RunFrame();
}

void GameRunner::Press(PadWord pad, int hold, int after) {
  Run(hold, pad);
  Run(after, 0);
}

console::Pixel15 GameRunner::At(int x, int y) const {
  // Coordinates outside the last shown frame read as 0 rather than failing.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return shown_[size_t(y) * width_ + x];
}

std::vector<console::Pixel15> GameRunner::Region(int x, int y, int w, int h) const {
  std::vector<console::Pixel15> out;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.push_back(At(x + i, y + j));
  return out;
}

int GameRunner::Count(console::Pixel15 colour, int x, int y, int w, int h) const {
  int n = 0;
  for (console::Pixel15 p : Region(x, y, w, h)) n += p == colour;
  return n;
}

bool GameRunner::WritePpm(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width_ << ' ' << height_ << "\n255\n";
  for (console::Pixel15 p : shown_) {
    // Each 5-bit channel is scaled to 0-255 (31 gives 255, 16 gives 131), with red in the low five
    // bits.
    const char rgb[3] = {char((p & 31) * 255 / 31), char((p >> 5 & 31) * 255 / 31),
                         char((p >> 10 & 31) * 255 / 31)};
    out.write(rgb, 3);
  }
  return bool(out);
}

std::vector<uint8_t> GameRunner::Sram() const {
  uint8_t* data = nullptr;
  size_t size = 0;
  system_->GetSram(data, size);
  std::vector<uint8_t> out(data, data + size);
  // The buffer from GetSram is released here with delete[] after copying, so the caller owns it.
  delete[] data;
  return out;
}

void GameRunner::LockVideo(console::VideoRequest& request) {
  request.pixels = frame_.data();
  // The pitch is twice the pixel pitch.
  request.pitch = kPitchPixels * 2;
}

void GameRunner::UnlockVideo(console::VideoRequest& request) {
  width_ = request.width;
  height_ = request.height;
  shown_.assign(size_t(width_) * height_, 0);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) shown_[size_t(y) * width_ + x] = frame_[size_t(y) * kPitchPixels + x];
}

void GameRunner::LockAudio(console::AudioRequest& request) {
  request.samples = block_.data();
  request.rate = kRate;
  request.bitsPerSample = 16;
  request.frames = int(block_.size() / 2);
}

void GameRunner::UnlockAudio(console::AudioRequest& request) {
  // Two samples per frame: left and right are interleaved.
  audio_.insert(audio_.end(), request.samples, request.samples + 2 * request.frames);
}

void GameRunner::ReadPads(console::PadRequest& request) {
  // Per pad: RIGHT LEFT DOWN UP A B X Y L R START SELECT.
  static constexpr PadWord kOrder[12] = {
      console::kPadRight, console::kPadLeft, console::kPadDown, console::kPadUp,
      console::kPadA,     console::kPadB,    console::kPadX,    console::kPadY,
      console::kPadL,     console::kPadR,    console::kPadStart, console::kPadSelect};
  // Only the first pad's twelve values are filled, from the single pad word set by Run.
  for (int i = 0; i < 12; ++i) values_[i] = (pad_ & kOrder[i]) ? 1 : 0;
  request.values = values_;
}

std::vector<uint8_t> LoadGame(const std::string& name) {
  std::ifstream in(std::string(GAMES_DIR) + "/" + name + ".cart", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double PowerAt(const std::vector<int16_t>& stereo, int rate, double hz) {
  // Goertzel filter tuned to hz; for example, 440 Hz at 32000 gives w of about 0.0864 radians per
  // sample.
  const double w = 2 * 3.14159265358979323846 * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  const size_t n = stereo.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    // Left and right are averaged to one mono sample.
    const double x = (double(stereo[2 * i]) + stereo[2 * i + 1]) / 2;
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // Dividing by n squared keeps results from inputs of different lengths comparable; empty input
  // returns 0.
  return n ? power / double(n) / double(n) : 0;
}

}  // namespace games
