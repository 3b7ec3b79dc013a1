// The headless runner: the machine with a plain frame buffer and packed
// resources, the configuration a title starts with, and the files it writes.
#include "runner.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <tuple>
#include <iterator>

#include "machine/framework/error_state.h"
#include "machine/pc88/platform/freetype_glyph_source.h"
#include "machine/host/machine_snapshot.h"
#include "machine/pc88/beeper.h"
#include "machine/pc88/joystick_port.h"
#include "machine/sound/opn_port.h"
#include "machine/stream/resource_key.h"
#include "machine/stream/title_config.h"
#include "tools/rcpack/resource_packer.h"

namespace pcrun {

bool HeadlessScreen::Init(int width, int height, int bits_per_pixel) {
  return width == kWidth && height == kHeight && bits_per_pixel == 8;
}

bool HeadlessScreen::Lock(uint8_t** pixels, int* pitch) {
  *pixels = pixels_.data();
  *pitch = kWidth;
  return true;
}

void HeadlessScreen::SetPalette(int first, int count, const machine::PaletteEntry* entries) {
  for (int i = 0; i < count; ++i)
    if (first + i >= 0 && first + i < 256) palette_[first + i] = entries[i];
}

void PackedResources::Add(const std::string& name, std::span<const uint8_t> content) {
  rcpack::Key key;
  std::copy(std::begin(machine::kResourceKey), std::end(machine::kResourceKey), key.begin());
  table_[name] = rcpack::PackResource(content, key, machine::kResourceMask);
}

std::optional<std::span<const uint8_t>> PackedResources::Find(std::string_view name) const {
  auto it = table_.find(std::string(name));
  if (it == table_.end()) return std::nullopt;
  return std::span<const uint8_t>(it->second);
}

machine::ConfigRecord DefaultConfig() {
  machine::ConfigRecord c = machine::ConfigRecord::Start();
  c.Flags = 0x40400003;
  c.Clock = 80;
  c.Speed = 1000;
  c.RefreshTiming = 1;
  c.DipSwitch = 1829;
  c.SoundEnable = 1;
  c.SoundQuality = 3;
  c.SoundBuffer = 200;
  c.MouseSensibility = 4;
  c.LPFCutoff = 9000;
  c.LPFOrder = 4;
  return c;
}

machine::ConfigRecord ConfigFromTitle(std::string_view conf_text) {
  machine::ConfigRecord c = DefaultConfig();
  machine::TitleConfig parser;
  parser.SetRecord(&c);
  parser.SetText(conf_text);
  while (auto line = parser.NextLine()) parser.ParseLine(*line);
  if (!c.Logo) c.Flag2 |= machine::kFlag2NoLogo;
  switch (c.OPNType) {
    case 0:
      c.Flags &= ~machine::kFlagOpnaBoard1;
      c.Flag2 |= machine::kFlag2Board1ByPort;
      break;
    case 1:
      c.Flags &= ~machine::kFlagOpnaBoard1;
      c.Flag2 &= ~machine::kFlag2Board1ByPort;
      break;
    case 2:
      c.Flags |= machine::kFlagOpnaBoard1;
      c.Flag2 &= ~machine::kFlag2Board1ByPort;
      break;
    default:
      break;
  }
  c.CpuClockMode = (c.Clock >= 60 || (c.Flags & machine::kFlagUnpacedAdaptive)) ? 2 : 1;
  return c;
}

bool ScriptedKeys::FetchKeyState(uint8_t* state) {
  std::copy(std::begin(state_), std::end(state_), state);
  return true;
}

void ScriptedKeys::Press(uint8_t vk, bool down) {
  constexpr uint8_t kHeld = 0x80;
  state_[vk] = down ? uint8_t(state_[vk] | kHeld) : uint8_t(state_[vk] & ~kHeld);
}

Session::~Session() {
  mixer_.reset();  // its sources forget it as it goes
  // The machine lets go of the drives, whose disks then write their changes.
  machine_.reset();
  drives_.reset();
  glyphs_.reset();
  scope_.reset();
}

bool Session::Start(const Inputs& inputs, std::string& error) {
  resources_.Add("BOOT", inputs.boot);
  if (inputs.conf) resources_.Add("CONF", std::span(reinterpret_cast<const uint8_t*>(inputs.conf->data()),
                                                    inputs.conf->size()));
  if (!inputs.disk.empty()) resources_.Add("DISK", inputs.disk);
  for (auto [name, given, path] : {std::tuple{"TROM", &inputs.trom, PCRUN_DEFAULT_TROM},
                                   std::tuple{"LOGO", &inputs.logo, PCRUN_DEFAULT_LOGO}}) {
    std::vector<uint8_t> data;
    if (given->has_value()) data = **given;
    else if (!ReadFile(path, data)) data.clear();
    if (!data.empty()) resources_.Add(name, data);
  }
  scope_ = std::make_unique<machine::ScopedResourceSource>(resources_);

  config_ = ConfigFromTitle(inputs.conf ? std::string_view(*inputs.conf) : std::string_view());
  if (inputs.dipswitch) config_.DipSwitch = *inputs.dipswitch;
  if (inputs.pad) config_.Flags |= machine::kFlagJoystick;
  key_script_ = inputs.keys;
  pad_script_ = inputs.pad ? *inputs.pad : std::vector<PadEvent>();

  save_ = inputs.save ? *inputs.save : config_.SaveID[0] ? std::string(config_.SaveID) + ".sav" : "";

  machine::ErrorState::Set(machine::ErrorState::kNone);
  drives_ = std::make_unique<machine::DriveBay>();
  machine_ = std::make_unique<machine::Machine>();
  // Kanji glyphs from a Japanese font; without one they read blank.
  glyphs_ = machine::CreateFreeTypeGlyphSource();
  machine_->SetGlyphSource(glyphs_.get());
  if (!machine_->Init(&screen_, drives_.get(), nullptr)) {
    const char* message = machine::ErrorState::GetMessage();
    error = std::string("the machine did not start") + (message ? std::string(": ") + message : "");
    machine_.reset();
    return false;
  }
  // The keyboard on the main bus, as the machine host connects it; always
  // active, as a window with the focus.
  keys_ = std::make_unique<frontend::KeyMatrix>();
  if (!keys_->Init(&key_host_) || !machine_->MainBus().Connect(keys_.get(), frontend::KeyMatrix::kConnectors)) {
    error = "the keyboard could not be connected";
    return false;
  }
  keys_->ApplyConfig(config_);
  keys_->SetActive(true);
  machine_->Joystick()->SetPad(&pad_);
  machine_->ApplyConfig(config_);
  if (!inputs.disk.empty()) MountTitleDisks();
  machine_->Reset();
  return true;
}

bool Session::EnableSound(wavfile::SoundSink* sink, std::string& error) {
  // The buffer the sound output would give the mixer: 200 ms, half of it.
  constexpr int kBufferFrames = kSoundRate * 200 / 2000 / 16 * 16;
  mixer_ = std::make_unique<machine::SoundMixer>();
  if (!mixer_->Init(machine_.get(), machine_.get(), kSoundRate, kBufferFrames)) {
    error = "the sound mixer did not start";
    mixer_.reset();
    return false;
  }
  mixer_->SetInterval(config_);
  sink_ = sink;
  // The sources in the host's order: sound board 1, sound board 2, beeper.
  machine_->Opn1()->Connect(mixer_.get());
  machine_->Opn2()->Connect(mixer_.get());
  machine_->Beep()->Connect(mixer_.get());
  // The ring starts with the silence a player hears before the first sound;
  // it is played as the host plays it and left out of the recording, so that
  // the recording keeps step with the emulated time. Its length is the
  // output's latency, which absorbs the mixer's minimum update interval.
  latency_ = int64_t(mixer_->resampler().GetAvail() - machine::ResamplingStream::kWindow) *
             mixer_->resampler().L() / mixer_->resampler().M();
  if (latency_ < 0) latency_ = 0;
  held_back_ = latency_;
  return true;
}

void Session::PullSound(int32_t ticks, bool machine_ran) {
  sound_ticks_ += ticks;
  const int64_t due = sound_ticks_ * kSoundRate / 100000;  // ticks of 10 us
  const int n = int(due - sound_frames_);
  sound_frames_ = due;
  if (machine_ran) {
    Play(n);
    return;
  }
  if (n <= 0) return;
  // While the logo shows the machine stands still and nothing sounds; the
  // output's ring keeps its start-up silence for when the machine runs.
  block_.assign(2 * size_t(n), 0);
  if (sink_) sink_->Write(block_.data(), size_t(n));
}

void Session::Play(int n) {
  if (n <= 0) return;
  // As long as the longest frame so far; a frame's sound goes out at once.
  if (block_.size() < 2 * size_t(n)) block_.resize(2 * size_t(n));
  mixer_->Output()->Get(block_.data(), n);
  const int skip = int(std::min<int64_t>(latency_, n));
  latency_ -= skip;
  if (sink_ && n > skip) sink_->Write(block_.data() + 2 * skip, size_t(n - skip));
}

void Session::FinishSound() {
  if (!mixer_) return;
  // As much as the start's silence held back: the end of the run, as the
  // host would play it next (after what is left of that silence, in a short
  // run).
  Play(int(held_back_));
}

// As the title program mounts its disks: drive 1 from the first entry of its
// list, drive 2 from its own list when the image holds more than one disk
// (the second entry when both lists start with the same disk), each with the
// difference file attached when the title keeps its changes.
void Session::MountTitleDisks() {
  MountFromList(0, config_.Drive1[0]);
  if (machine::DriveBay::GetDiskCount("*DISK") <= 1) return;
  const bool same = config_.Drive1[0].index == config_.Drive2[0].index;
  MountFromList(1, config_.Drive2[same ? 1 : 0]);
}

void Session::MountFromList(int drive, const machine::DriveEntry& entry) {
  const int index = int8_t(entry.index);
  if (!drives_->Mount(drive, "*DISK", false, index, false) || drives_->GetMountedIndex(drive) < 0) return;
  if (!config_.EnableSave || save_.empty()) return;
  const bool protect = entry.write_protect != 0;
  if (drives_->AttachDifference(drive, save_.c_str(), index, protect) == machine::kAttachCannotOpen &&
      machine::DriveBay::CreateBlankDifferenceFile(save_.c_str(), machine::DriveBay::GetDiskCount("*DISK")))
    drives_->AttachDifference(drive, save_.c_str(), index, protect);
}

bool Session::EjectDisks() {
  if (!drives_) return true;
  const bool first = drives_->Unmount(0);
  const bool second = drives_->Unmount(1);
  return first && second;
}

bool Session::SaveState(const std::string& path, std::string& error) {
  const machine::SnapshotError e =
      machine::SaveMachineSnapshot(machine_->Registry(), config_, drives_.get(), path.c_str());
  if (e == machine::SnapshotError::kNone) return true;
  error = path + ": " + machine::SnapshotErrorText(e);
  return false;
}

bool Session::LoadState(const std::string& path, std::string& error) {
  machine::ConfigRecord loaded;
  const machine::SnapshotError e = machine::LoadMachineSnapshot(
      machine_->Registry(), config_, path.c_str(),
      [this](const machine::ConfigRecord& config) {
        machine_->ApplyConfig(config);
        machine_->Reset();
      },
      &loaded);
  if (e != machine::SnapshotError::kNone) {
    error = path + ": " + machine::SnapshotErrorText(e);
    return false;
  }
  config_ = loaded;
  return true;
}

void Session::ApplyInput() {
  for (; next_key_ < key_script_.size() && key_script_[next_key_].frame <= frames_; ++next_key_) {
    const KeyEvent& e = key_script_[next_key_];
    constexpr uint32_t kExtendedKey = 1u << 24;  // as a key message's lParam says it
    if (e.down) keys_->KeyDown(e.vk, e.extended ? kExtendedKey : 0);
    else keys_->KeyUp(e.vk, e.extended ? kExtendedKey : 0);
    key_host_.Press(e.vk, e.down);
  }
  for (; next_pad_ < pad_script_.size() && pad_script_[next_pad_].frame <= frames_; ++next_pad_)
    pad_.Set(pad_script_[next_pad_].state);
}

void Session::RunFrame() {
  ApplyInput();
  int32_t period = machine_->GetFramePeriod();
  machine_->SignalFrameStart();
  const bool runs = !machine_->IsLogoRunning();
  if (runs) machine_->Proceed(period, config_.Clock, config_.Clock);
  // As the host's sound feeder: the machine renders when its sources change
  // and when its own update event finds it due; the output pulls what the
  // frame lasts.
  if (mixer_) PullSound(period, runs);
  machine_->UpdateScreen(false);
  ++frames_;
}

void Session::RunFrames(int n) {
  for (int i = 0; i < n; ++i) RunFrame();
}

uint64_t ScreenHash(const HeadlessScreen& screen) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : screen.Pixels()) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

namespace {

void PngToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

}  // namespace

bool WritePng(const std::string& path, const HeadlessScreen& screen, std::string& error) {
  error = "cannot write the picture " + path;
  std::vector<uint8_t> file;
  std::vector<png_byte> row(size_t(HeadlessScreen::kWidth) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &file, &PngToVector, nullptr);
  png_set_IHDR(png, info, HeadlessScreen::kWidth, HeadlessScreen::kHeight, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const machine::PaletteEntry* palette = screen.Palette();
  for (int y = 0; y < HeadlessScreen::kHeight; ++y) {
    const uint8_t* line = screen.Pixels().data() + size_t(y) * HeadlessScreen::kWidth;
    for (int x = 0; x < HeadlessScreen::kWidth; ++x) {
      const machine::PaletteEntry& e = palette[line[x]];
      row[size_t(x) * 3 + 0] = e.red;
      row[size_t(x) * 3 + 1] = e.green;
      row[size_t(x) * 3 + 2] = e.blue;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (!WriteFile(path, file.data(), file.size())) return false;
  error.clear();
  return true;
}

}  // namespace pcrun
