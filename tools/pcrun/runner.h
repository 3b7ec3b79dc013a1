// Headless home-computer runner: the machine built from a BOOT file, an
// optional title configuration and disk image, the character ROM and logo
// the build made, run frame by frame as the emulation thread runs it, with a
// plain frame buffer for its picture and the files a run writes (RAM, PNG).
// Keys and a joystick can be scripted frame by frame; they reach the machine
// through the keyboard device and the joystick port as the host's would.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/portable/key_matrix.h"
#include "input_script.h"
#include "machine/disk/drive_bay.h"
#include "machine/framework/config_record.h"
#include "machine/framework/draw_target.h"
#include "machine/framework/pad_source.h"
#include "machine/pc88/glyph_source.h"
#include "machine/pc88/machine.h"
#include "machine/sound/sound_mixer.h"
#include "machine/stream/resource_stream.h"
#include "tools/wavfile/wav_writer.h"

namespace pcrun {

// The machine's 640 x 400 frame of palette indices, and its palette.
class HeadlessScreen : public machine::DrawTarget {
 public:
  static constexpr int kWidth = 640, kHeight = 400;

  bool Init(int width, int height, int bits_per_pixel) override;
  bool Cleanup() override { return true; }
  bool Lock(uint8_t** pixels, int* pitch) override;
  bool Unlock() override { return true; }
  uint32_t GetStatus() override { return kReady; }
  void Resize(int, int) override {}
  void Update(const machine::DrawRect&) override {}
  void SetPalette(int first, int count, const machine::PaletteEntry* entries) override;
  void SetOption(uint32_t) override {}
  void RefreshLamps(bool) override {}

  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  const machine::PaletteEntry* Palette() const { return palette_; }

 private:
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(size_t(kWidth) * kHeight);
  machine::PaletteEntry palette_[256] = {};
};

// Resources by name, packed as the program stores them (enciphered with the
// build's key), so the machine reads them through its own resource road.
class PackedResources : public machine::ResourceSource {
 public:
  void Add(const std::string& name, std::span<const uint8_t> content);
  std::optional<std::span<const uint8_t>> Find(std::string_view name) const override;

 private:
  std::map<std::string, std::vector<uint8_t>> table_;
};

// What a title starts with before its configuration: the settings file's
// defaults (8 MHz, switches 1829, the default option bits).
machine::ConfigRecord DefaultConfig();
// The defaults, then the title configuration text (its keys win), then what
// the title program derives from them (CPU speed class, sound board bits,
// logo bit).
machine::ConfigRecord ConfigFromTitle(std::string_view conf_text);

struct Inputs {
  std::vector<uint8_t> boot;          // the ROM set
  std::optional<std::string> conf;    // title configuration text
  std::vector<uint8_t> disk;          // disk image ("DISK"); may be empty
  // Difference file of the disks' changes; without one, the configuration's
  // SaveID followed by ".sav" when it names one.
  std::optional<std::string> save;
  std::optional<int32_t> dipswitch;   // switch word instead of the default
  // "TROM" and "LOGO": the build's files unless given; empty: none.
  std::optional<std::vector<uint8_t>> trom;
  std::optional<std::vector<uint8_t>> logo;
  // Keys pressed and released; a joystick, when its script is given (the
  // title then uses the host joystick).
  std::vector<KeyEvent> keys;
  std::optional<std::vector<PadEvent>> pad;
};

// The host's side of the keyboard device for a script: the keys held, as
// the keyboard state the UI thread would hand over.
class ScriptedKeys : public frontend::KeyHost {
 public:
  bool Prepare() override { return true; }
  bool FetchKeyState(uint8_t* state) override;
  uint32_t KeyboardSubtype() override { return 0; }

  void Press(uint8_t vk, bool down);

 private:
  uint8_t state_[256] = {};
};

// A joystick whose state the script sets.
class ScriptedPad : public machine::PadSource {
 public:
  uint16_t GetState() override { return state_; }
  void Set(uint16_t state) { state_ = state; }

 private:
  uint16_t state_ = 0;
};

class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Builds, configures and resets the machine; false with a message.
  bool Start(const Inputs& inputs, std::string& error);
  // Records the sound boards through the mixer and resampler at 44100 Hz,
  // as much sound a frame as the frame lasts, handed to `sink` frame by frame.
  bool EnableSound(wavfile::SoundSink* sink, std::string& error);
  // The sound the output buffer still holds at the end of the run.
  void FinishSound();
  // One frame: the script's input for it, its length from the machine, the
  // frame start, the run (not while the logo shows), the screen.
  void RunFrame();
  void RunFrames(int n);

  // Takes the disks out, writing their changes; false when a write failed.
  bool EjectDisks();

  // Snapshot files as the title program writes and reads them. A load takes
  // the configuration fields the snapshot brings (the clock among them); a
  // refused file leaves the machine as it was.
  bool SaveState(const std::string& path, std::string& error);
  bool LoadState(const std::string& path, std::string& error);

  machine::Machine& Machine() { return *machine_; }
  machine::DriveBay& Drives() { return *drives_; }
  HeadlessScreen& Screen() { return screen_; }
  frontend::KeyMatrix& Keys() { return *keys_; }
  const machine::ConfigRecord& Config() const { return config_; }
  int Frames() const { return frames_; }

 private:
  PackedResources resources_;
  std::unique_ptr<machine::ScopedResourceSource> scope_;
  std::unique_ptr<machine::GlyphSource> glyphs_;
  HeadlessScreen screen_;
  std::unique_ptr<machine::DriveBay> drives_;
  std::unique_ptr<machine::Machine> machine_;
  ScriptedKeys key_host_;
  std::unique_ptr<frontend::KeyMatrix> keys_;
  ScriptedPad pad_;
  std::vector<KeyEvent> key_script_;
  std::vector<PadEvent> pad_script_;
  size_t next_key_ = 0, next_pad_ = 0;
  void ApplyInput();
  void MountTitleDisks();
  void MountFromList(int drive, const machine::DriveEntry& entry);

  machine::ConfigRecord config_;
  std::string save_;
  int frames_ = 0;

  void PullSound(int32_t ticks, bool machine_ran);
  void Play(int frames);
  std::unique_ptr<machine::SoundMixer> mixer_;
  int64_t sound_ticks_ = 0;   // emulated ticks played
  int64_t sound_frames_ = 0;  // output frames played
  int64_t latency_ = 0;       // output frames of the start's silence still to leave out
  int64_t held_back_ = 0;     // the whole silence: the end of the run it holds back
  wavfile::SoundSink* sink_ = nullptr;
  std::vector<int16_t> block_;  // one frame's sound
};

inline constexpr uint32_t kSoundRate = 44100;

// The frame through its palette as an RGB PNG.
bool WritePng(const std::string& path, const HeadlessScreen& screen, std::string& error);
// FNV-1a (64 bits) of the frame's palette indices, row by row.
uint64_t ScreenHash(const HeadlessScreen& screen);

bool ReadFile(const std::string& path, std::vector<uint8_t>& data);
// Written to a temporary file first, which then replaces `path`.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace pcrun
