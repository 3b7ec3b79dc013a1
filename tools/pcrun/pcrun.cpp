// pcrun: runs the home computer headless from a BOOT file for a number of
// frames and writes what a test or a developer needs to look at.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runner.h"

namespace {

// The defaults are spliced in by string-literal concatenation, so PCRUN_DEFAULT_BOOT,
// PCRUN_DEFAULT_TROM and PCRUN_DEFAULT_LOGO must expand to string literals.
const char kUsage[] =
    "usage: pcrun [options]\n"
    "  --boot FILE       ROM set (default: " PCRUN_DEFAULT_BOOT ")\n"
    "  --conf FILE       title configuration (CONF text)\n"
    "  --disk FILE       disk image (pds) for the drives, as the title's DISK\n"
    "  --save FILE       difference file of the disks' changes (default: the\n"
    "                    configuration's SaveID followed by .sav, when it has one)\n"
    "  --trom FILE       character ROM (default: " PCRUN_DEFAULT_TROM ")\n"
    "  --logo FILE       start-up logo, an 8-bit BMP (default: " PCRUN_DEFAULT_LOGO ")\n"
    "  --frames N        frames to run (default 315); the first 255 are the\n"
    "                    start-up logo, the machine runs from frame 255 on\n"
    "  --dipsw N         switch word (default 1829; 1831 runs the ROM's self-check)\n"
    "  --keys FILE       key script: lines 'FRAME down KEY' and 'FRAME up KEY'\n"
    "                    (KEY: UP, SPACE, RETURN, ESC, A, 0, NUM4, F1, ... or 0x20)\n"
    "  --pad FILE        joystick script: lines 'FRAME [up] [down] [left] [right]\n"
    "                    [b1 ... b8]', each held until the next; frames count\n"
    "                    from the start, the logo's included\n"
    "  --ram FILE        main RAM after the run (65536 bytes)\n"
    "  --text-ram FILE   fast text RAM after the run (4096 bytes)\n"
    "  --png FILE        the screen after the run (640 x 400)\n"
    "  --wav FILE        the sound of the run (44100 Hz, 16-bit stereo), written as it runs\n"
    "  --load-state FILE snapshot (.SV0) to go on from, instead of the start\n"
    "  --save-state FILE snapshot of the machine after the run\n"
    "The summary ends with a hash of the screen's palette indices.\n";

// Returns 1 so that main can return it directly. The exit status is 1 for failures during the run,
// 2 for a bad command line and 0 for success or help.
int Fail(const std::string& message) {
  std::fprintf(stderr, "pcrun: %s\n", message.c_str());
  return 1;
}

// Base 0 accepts decimal, hexadecimal ("0x727" is 1831) or octal with a leading zero ("010" is 8).
// The empty check is needed because strtol leaves end at the start of an empty string, where *end
// is already 0. An out-of-range value is clamped and then fails the bounds.
bool ParseNumber(const std::string& text, long min, long max, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && *end == 0 && out >= min && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
  std::string boot = PCRUN_DEFAULT_BOOT, conf, disk, save, trom, logo, ram, text_ram, png, wav, load_state,
      save_state, keys, pad;
  // 255 logo frames plus 60. A dipsw of -1 marks "not given", and ParseNumber's minimum of 0 keeps
  // the user from giving it.
  long frames = 255 + 60, dipsw = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the following argument; a flag at the end of the command line has none and is a
    // usage error. A repeated flag keeps its last value.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string n;
    bool ok = true;
    if (arg == "--boot") ok = value(boot);
    else if (arg == "--conf") ok = value(conf);
    else if (arg == "--disk") ok = value(disk);
    else if (arg == "--save") ok = value(save);
    else if (arg == "--trom") ok = value(trom);
    else if (arg == "--logo") ok = value(logo);
    else if (arg == "--frames") ok = value(n) && ParseNumber(n, 0, 10000000, frames);
    else if (arg == "--dipsw") ok = value(n) && ParseNumber(n, 0, 0x7FFFFFFF, dipsw);
    else if (arg == "--keys") ok = value(keys);
    else if (arg == "--pad") ok = value(pad);
    else if (arg == "--ram") ok = value(ram);
    else if (arg == "--text-ram") ok = value(text_ram);
    else if (arg == "--png") ok = value(png);
    else if (arg == "--wav") ok = value(wav);
    else if (arg == "--load-state") ok = value(load_state);
    else if (arg == "--save-state") ok = value(save_state);
    else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else ok = false;
    if (!ok) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }

  pcrun::Inputs inputs;
  if (!pcrun::ReadFile(boot, inputs.boot)) return Fail("cannot read the ROM set " + boot);
  if (!conf.empty()) {
    std::vector<uint8_t> text;
    if (!pcrun::ReadFile(conf, text)) return Fail("cannot read " + conf);
    // The configuration is kept as text for Session::Start to parse.
    inputs.conf = std::string(text.begin(), text.end());
  }
  if (!disk.empty() && !pcrun::ReadFile(disk, inputs.disk)) return Fail("cannot read " + disk);
  // Only the path is passed on; the drives open the difference file when the disks mount.
  if (!save.empty()) inputs.save = save;
  // When left unset, the switch word comes from the title configuration or its default of 1829.
  if (dipsw >= 0) inputs.dipswitch = int32_t(dipsw);
  if (!keys.empty()) {
    std::vector<uint8_t> text;
    std::string error;
    if (!pcrun::ReadFile(keys, text)) return Fail("cannot read " + keys);
    if (!pcrun::ParseKeyScript(std::string(text.begin(), text.end()), inputs.keys, error))
      return Fail(keys + ": " + error);
  }
  if (!pad.empty()) {
    std::vector<uint8_t> text;
    std::string error;
    if (!pcrun::ReadFile(pad, text)) return Fail("cannot read " + pad);
    // Emplaced before parsing, so even an empty pad script turns the joystick on in
    // Session::Start.
    inputs.pad.emplace();
    if (!pcrun::ParsePadScript(std::string(text.begin(), text.end()), *inputs.pad, error))
      return Fail(pad + ": " + error);
  }
  // An option marks its resource as given even if the file is empty. A resource not given stays
  // empty, and Session::Start then tries the default path, leaving the resource out if that cannot
  // be read.
  for (auto [path, data] : {std::pair{&trom, &inputs.trom}, std::pair{&logo, &inputs.logo}}) {
    if (path->empty()) continue;
    data->emplace();
    if (!pcrun::ReadFile(*path, **data)) return Fail("cannot read " + *path);
  }

  pcrun::Session session;
  std::string error;
  if (!session.Start(inputs, error)) return Fail(error);
  // Comes after Start, since the snapshot is loaded into the machine that Start created.
  if (!load_state.empty() && !session.LoadState(load_state, error)) return Fail(error);
  // The sound goes to the file as the run goes.
  wavfile::WavWriter sound;
  // Open runs first, and EnableSound runs only if it succeeded; both report through error.
  if (!wav.empty() && (!sound.Open(wav, int(pcrun::kSoundRate), error) || !session.EnableSound(&sound, error)))
    return Fail(error);
  session.RunFrames(int(frames));
  // Saved right after the run and before any output file, so a failure here writes none of them.
  if (!save_state.empty() && !session.SaveState(save_state, error)) return Fail(error);

  machine::Machine& m = session.Machine();
  std::printf("pcrun: %d frames, %d ticks, CPU1 at %04X, screen %016llx\n", session.Frames(), m.GetTime(),
              m.Cpu1().PC(), static_cast<unsigned long long>(pcrun::ScreenHash(session.Screen())));
  if (!ram.empty() && !pcrun::WriteFile(ram, m.Memory()->MainRam(), machine::MainMemory::kRamSize))
    return Fail("cannot write " + ram);
  if (!text_ram.empty() && !pcrun::WriteFile(text_ram, m.Memory()->TextRam(), machine::MainMemory::kTextRamSize))
    return Fail("cannot write " + text_ram);
  if (!png.empty() && !pcrun::WritePng(png, session.Screen(), error)) return Fail(error);
  // Unmounting writes the disks' changes to the difference file; a failure there exits with 1.
  if (!session.EjectDisks()) return Fail("the disks' changes could not be written");
  // Must come before Finish, because FinishSound still writes the held-back sound to the sink.
  session.FinishSound();
  if (!wav.empty() && !sound.Finish(error)) return Fail(error);
  return 0;
}
