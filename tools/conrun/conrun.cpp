// conrun: runs a console cartridge image headless for a number of frames with
// scripted pads and writes what a test or a reviewer needs to look at.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/system/system.h"
#include "runner.h"

namespace {

const char kUsage[] =
    "usage: conrun <image> [options]\n"
    "  --frames N         frames to run (default 60)\n"
    "  --pads FILE        pad script: lines \"<frame> <pad 1-4> <A+B+...|->\"\n"
    "  --battery FILE     battery RAM to start with\n"
    "  --load-state FILE  state (state-slot format) to start from\n"
    "  --wram FILE        work RAM after the run (131072 bytes)\n"
    "  --state FILE       state after the run (state-slot format)\n"
    "  --sram FILE        battery RAM after the run\n"
    "  --png FILE         the last frame\n"
    "  --wav FILE         the sound of the run (44100 Hz stereo), written as it runs\n";

// Prints the message to stderr and returns status 1, so callers end main with return Fail(...);
// bad usage exits with 2 instead.
int Fail(const std::string& message) {
  std::fprintf(stderr, "conrun: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string image, pads, battery, loadState, wram, state, sram, png, wav;
  long frames = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after an option and advances i so it is not read as an option itself;
    // returns false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--frames") {
      std::string n;
      ok = value(n);
      char* end = nullptr;
      frames = ok ? std::strtol(n.c_str(), &end, 10) : 0;
      // ok is tested before *end because end stays null when --frames had no value; trailing
      // characters, a negative count or more than 10000000 are refused.
      ok = ok && *end == 0 && frames >= 0 && frames <= 10000000;
    } else if (arg == "--pads") ok = value(pads);
    else if (arg == "--battery") ok = value(battery);
    else if (arg == "--load-state") ok = value(loadState);
    else if (arg == "--wram") ok = value(wram);
    else if (arg == "--state") ok = value(state);
    else if (arg == "--sram") ok = value(sram);
    else if (arg == "--png") ok = value(png);
    else if (arg == "--wav") ok = value(wav);
    else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && image.empty()) image = arg;
    else ok = false;
    if (!ok) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (image.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::vector<uint8_t> rom, saved;
  if (!conrun::ReadFile(image, rom) || rom.empty()) return Fail("cannot read the image " + image);
  if (!battery.empty() && !conrun::ReadFile(battery, saved)) return Fail("cannot read " + battery);
  // Without --pads the script holds a default PadScript, so script-> in the frame loop always has
  // an object; Parse returns no value on error.
  std::optional<conrun::PadScript> script = conrun::PadScript();
  if (!pads.empty()) {
    std::vector<uint8_t> text;
    if (!conrun::ReadFile(pads, text)) return Fail("cannot read " + pads);
    std::string error;
    script = conrun::PadScript::Parse(std::string(text.begin(), text.end()), error);
    if (!script) return Fail(pads + ": " + error);
  }

  // The sound goes to the file as the run goes; a run too long for a WAV
  // file is refused before it starts.
  conrun::WavWriter sound;
  if (!wav.empty()) {
    // Four bytes per sample frame for stereo 16-bit sound; the check runs before the file is
    // opened and keeps room for one more block of kBlockFrames under the WAV limit.
    constexpr uint64_t kBytesPerFrame = 4 * conrun::HeadlessHost::kFramesPerVideoFrame;
    const uint64_t most = conrun::WavWriter::kMaxDataBytes - 4 * conrun::HeadlessHost::kBlockFrames;
    if (uint64_t(frames) * kBytesPerFrame > most)
      return Fail("the sound of " + std::to_string(frames) + " frames does not fit a WAV file");
    std::string error;
    if (!sound.Open(wav, conrun::HeadlessHost::kRate, error)) return Fail(error);
  }
  // Frames are captured only when a PNG is asked for; the sound sink is null without --wav.
  conrun::HeadlessHost host(!png.empty(), wav.empty() ? nullptr : &sound);
  console::System sys(host);
  sys.LoadGame(rom.data(), rom.size(), saved.empty() ? nullptr : saved.data(), saved.size());
  if (!loadState.empty()) {
    std::vector<uint8_t> file;
    if (!conrun::ReadFile(loadState, file)) return Fail("cannot read " + loadState);
    std::vector<console::StateChunk> chunks;
    // DecodeState returns the number of records; the chunks are freed both on the failing path and
    // after LoadState.
    const int n = conrun::DecodeState(file, chunks);
    if (n == 0) {
      conrun::FreeDecoded(chunks);
      return Fail(loadState + " holds no state records");
    }
    sys.LoadState(chunks.data(), n);
    conrun::FreeDecoded(chunks);
  }

  for (long f = 0; f < frames; ++f) {
    // Pads are set before each frame runs, so frame f sees the script's state for f.
    host.SetPads(script->At(int(f)));
    sys.RunFrame();
  }

  console::Bus& bus = sys.GetBus();
  std::printf("%s: %s, \"%s\", %ld frames\n", image.c_str(), bus.cartridge.IsHiRom() ? "HiROM" : "LoROM",
              bus.cartridge.Title(), frames);
  // Outputs are written in the order work RAM, state, SRAM, PNG, WAV; the first failure returns at
  // once, so later outputs are not written.
  if (!wram.empty() && !conrun::WriteFile(wram, bus.workRam.data(), console::Bus::kWorkRamSize))
    return Fail("cannot write " + wram);
  if (!state.empty()) {
    console::StateChunk chunks[console::kStateChunkCount];
    const int n = sys.SaveState(chunks);
    const std::vector<uint8_t> file = conrun::EncodeState(chunks, n);
    // The chunks are freed before the write, so a failed write does not leak them.
    console::FreeChunks(chunks, n);
    if (!conrun::WriteFile(state, file.data(), file.size())) return Fail("cannot write " + state);
  }
  if (!sram.empty()) {
    uint8_t* data = nullptr;
    size_t size = 0;
    // GetSram hands over a new[] buffer that this code deletes before the write's result is
    // checked.
    sys.GetSram(data, size);
    const bool ok = conrun::WriteFile(sram, data, size);
    delete[] data;
    if (!ok) return Fail("cannot write " + sram);
  }
  std::string error;
  if (!png.empty()) {
    if (!host.HasFrame()) return Fail("no frame was drawn");
    if (!conrun::WritePng(png, host.Frame().data(), host.Width(), host.Height(),
                          conrun::HeadlessHost::kFrameWidth, error))
      return Fail(error);
  }
  // Finish completes the WAV whose samples were written during the run.
  if (!wav.empty() && !sound.Finish(error)) return Fail(error);
  return 0;
}
