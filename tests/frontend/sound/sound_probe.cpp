// Plays a generated tone through one sound driver for a few seconds, as the
// title program would, so the sound device's output can be checked outside:
//   sound_probe driver  timer|notify|waveout HZ SECONDS
//       the driver alone, pulling a 44100 Hz stereo sine;
//   sound_probe output  timer|notify|waveout HZ SECONDS [WAV]
//       the whole output path: a tone source in the mixer, the resampler,
//       the WAV recorder (recording to WAV when given) and the driver the
//       configuration chooses.
//   sound_probe close   timer|notify|waveout [FILL_MS]
//       stops the driver while its feeder is inside a slow fill (300 ms or
//       FILL_MS): the stop must wait for the fill to end.
// Prints what started and how many frames were pulled; exits 0 whether or
// not a sound device was there, 2 on a bad command line.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/sound/sound_drivers.h"
#include "machine/framework/config_record.h"
#include "machine/host/sound_output.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 12000;

class ToneStream : public machine::SampleStream {
 public:
  explicit ToneStream(double hz) : step_(2 * kPi * hz / 44100) {}
  int Get(int16_t* buffer, int frames) override {
    for (int i = 0; i < frames; ++i) {
      int16_t v = int16_t(std::lround(kAmplitude * std::sin(phase_)));
      phase_ = std::fmod(phase_ + step_, 2 * kPi);
      buffer[2 * i] = buffer[2 * i + 1] = v;
    }
    pulled += frames;
    return frames;
  }
  uint32_t GetRate() override { return 44100; }
  int GetChannels() override { return 2; }
  int GetAvail() override { return 0x7FFFFFFF; }
  long pulled = 0;

 private:
  double step_;
  double phase_ = 0;
};

// Silence that takes `ms` to deliver, from the third fill on.
class SlowStream : public machine::SampleStream {
 public:
  explicit SlowStream(DWORD ms) : ms_(ms) {}
  int Get(int16_t* buffer, int frames) override {
    if (++calls >= 3) {
      inside = true;
      Sleep(ms_);
      inside = false;
    }
    std::memset(buffer, 0, size_t(frames) * 4);
    return frames;
  }
  uint32_t GetRate() override { return 44100; }
  int GetChannels() override { return 2; }
  int GetAvail() override { return 0x7FFFFFFF; }
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};

 private:
  DWORD ms_;
};

// A sound source at the mixer's rate (the resampler reads it as 166400 / 3 Hz).
class ToneSource : public machine::SoundSource {
 public:
  explicit ToneSource(double hz) : step_(2 * kPi * hz * 3 / 166400) {}
  bool Connect(machine::SoundControl*) override { return true; }
  bool SetRate(uint32_t) override { return true; }
  void Mix(int32_t* frames, int count) override {
    for (int i = 0; i < count; ++i) {
      int32_t v = int32_t(std::lround(kAmplitude * std::sin(phase_)));
      phase_ = std::fmod(phase_ + step_, 2 * kPi);
      frames[2 * i] += v;
      frames[2 * i + 1] += v;
    }
    mixed += count;
  }
  long mixed = 0;

 private:
  double step_;
  double phase_ = 0;
};

// Emulated time that keeps pace with real time, 4 MHz (40 clocks a tick).
class RealTimeClock : public machine::MachineClock {
 public:
  RealTimeClock() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  uint32_t GetCpuClock() override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return uint32_t((now.QuadPart - start_.QuadPart) * 4000000 / frequency_.QuadPart);
  }
  int32_t GetClockRate() override { return 40; }
  int32_t GetEffectiveClock() override { return 40; }

 private:
  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
};

bool KindOf(const char* name, machine::SoundDriverKind* kind) {
  if (!std::strcmp(name, "timer")) *kind = machine::SoundDriverKind::kTimer;
  else if (!std::strcmp(name, "notify")) *kind = machine::SoundDriverKind::kNotify;
  else if (!std::strcmp(name, "waveout")) *kind = machine::SoundDriverKind::kWaveOut;
  else return false;
  return true;
}

int RunDriver(machine::SoundDriverKind kind, double hz, int seconds) {
  frontend::Win32SoundDriverFactory factory;
  ToneStream tone(hz);
  std::unique_ptr<machine::SoundDriver> driver = factory.Create(kind);
  bool ok = driver->Init(&tone, GetDesktopWindow(), 44100, 2, 200);
  std::printf("init %s\n", ok ? "ok" : "failed");
  std::fflush(stdout);
  if (ok) Sleep(DWORD(seconds) * 1000);
  driver.reset();
  std::printf("pulled %ld frames\n", tone.pulled);
  return 0;
}

int RunClose(machine::SoundDriverKind kind, DWORD fill_ms) {
  frontend::Win32SoundDriverFactory factory;
  SlowStream slow(fill_ms);
  std::unique_ptr<machine::SoundDriver> driver = factory.Create(kind);
  if (!driver->Init(&slow, GetDesktopWindow(), 44100, 2, 200)) {
    std::printf("init failed\n");
    return 0;
  }
  for (int i = 0; i < 500 && !slow.inside; ++i) Sleep(10);
  if (!slow.inside) {
    std::printf("the feeder never came\n");
    return 1;
  }
  driver.reset();
  std::printf(slow.inside ? "stopped during a fill\n" : "stop waited for the fill\n");
  return 0;
}

int RunOutput(machine::SoundDriverKind kind, double hz, int seconds, const char* wav) {
  frontend::Win32SoundDriverFactory factory;
  ToneSource tone(hz);
  RealTimeClock clock;
  machine::SoundOutput output(&factory);
  if (!output.Init(nullptr, &clock, GetDesktopWindow())) {
    std::printf("output did not start\n");
    return 1;
  }
  output.Connect(&tone);
  machine::ConfigRecord config;
  config.SoundMode = 3;
  config.SoundBuffer = 200;
  config.Flags = machine::kFlagShortMixInterval;
  config.Flag2 = kind == machine::SoundDriverKind::kWaveOut  ? uint32_t(machine::kFlag2WaveOut)
                 : kind == machine::SoundDriverKind::kNotify ? uint32_t(machine::kFlag2NotifyThread)
                                                              : 0u;
  output.ApplyConfig(config);
  // The recording takes the rate the output runs at.
  bool recording = false;
  if (wav) {
    recording = output.Recorder().Start(wav);
    std::printf("recording %s\n", recording ? "started" : "refused");
  }
  std::printf("driver %s, %u Hz\n", output.Driver() ? "playing" : "none (silent)", output.EffectiveRate());
  std::fflush(stdout);
  // The emulation's side: the mixer renders up to the present every 5 ms.
  for (DWORD start = GetTickCount(); GetTickCount() - start < DWORD(seconds) * 1000;) {
    Sleep(5);
    output.Update(nullptr);
  }
  if (recording) std::printf("recording %s\n", output.Recorder().Stop() ? "written" : "failed");
  output.Disconnect(&tone);
  std::printf("mixed %ld frames\n", tone.mixed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  machine::SoundDriverKind kind;
  if ((argc == 3 || argc == 4) && !std::strcmp(argv[1], "close") && KindOf(argv[2], &kind)) {
    CoInitialize(nullptr);
    int rc = RunClose(kind, argc == 4 ? DWORD(std::atoi(argv[3])) : 300);
    CoUninitialize();
    return rc;
  }
  if (argc < 5 || !KindOf(argv[2], &kind)) {
    std::fprintf(stderr, "usage: sound_probe driver|output timer|notify|waveout HZ SECONDS [WAV]\n"
                         "       sound_probe close timer|notify|waveout\n");
    return 2;
  }
  const double hz = std::atof(argv[3]);
  const int seconds = std::atoi(argv[4]);
  CoInitialize(nullptr);
  int rc = 2;
  if (!std::strcmp(argv[1], "driver")) rc = RunDriver(kind, hz, seconds);
  else if (!std::strcmp(argv[1], "output")) rc = RunOutput(kind, hz, seconds, argc > 5 ? argv[5] : nullptr);
  CoUninitialize();
  return rc;
}
