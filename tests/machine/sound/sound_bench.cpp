// Speed of the whole sound path: a YM2608 with six FM channels, three SSG
// channels, ADPCM and rhythm all sounding, mixed and resampled to 44100 Hz;
// reported as a multiple of real time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "machine/sound/opn_port.h"
#include "machine/sound/sound_mixer.h"
#include "sound_test_util.h"

namespace {

using namespace machine;

void BM_Ym2608ThroughMixerAndResampler(benchmark::State& state) {
  soundtest::ScratchFolder dir;
  const char* names[6] = {"BD", "SD", "TOP", "HH", "TOM", "RIM"};
  std::vector<int16_t> hit(44100);
  for (size_t i = 0; i < hit.size(); ++i) hit[i] = int16_t((i * 7919) % 20000 - 10000);
  for (const char* n : names) dir.Write(std::string("2608_") + n + ".wav", soundtest::MakeWave(hit, {.rate = 44100}));

  soundtest::TimeOnlyMachine m;
  PortBus bus;
  bus.Init(PortBus::kMainPorts, nullptr);
  SoundMixer mixer;
  mixer.Init(&m, &m, 44100, 8820);
  OpnPort opn(MakeDeviceID("OPN1"));
  opn.SetPresent(true);
  opn.SetOpnaMode(true);
  opn.Init(&bus, 0x104, 0x10C, 0x80, &m);
  bus.Connect(&opn, OpnPort::kOpn1Connectors);
  opn.Connect(&mixer);
  bus.Out(0x108, 0);
  auto w = [&](uint32_t a, uint32_t v) {
    bus.Out(a < 0x100 ? 0x44 : 0x46, a & 0xFF);
    bus.Out(a < 0x100 ? 0x45 : 0x47, v);
  };
  if (!opn.chip().RhythmLoaded()) state.SkipWithError("rhythm files not loaded");

  // Six FM channels, algorithm 4 with feedback, one with the LFO.
  w(0x29, 0x9F);
  w(0x22, 0x0B);
  for (uint32_t half : {0x000u, 0x100u})
    for (uint32_t c = 0; c < 3; ++c) {
      for (uint32_t op = 0; op < 16; op += 4) {
        w(half + 0x30 + op + c, 0x12);
        w(half + 0x40 + op + c, 0x10);
        w(half + 0x50 + op + c, 0x1F);
        w(half + 0x60 + op + c, 0x85);
        w(half + 0x70 + op + c, 0x02);
        w(half + 0x80 + op + c, 0x26);
      }
      w(half + 0xB0 + c, 0x3C);
      w(half + 0xB4 + c, 0xC0 | (c == 0 ? 0x33 : 0));
      w(half + 0xA4 + c, 0x22 + c);
      w(half + 0xA0 + c, 0x40 + 0x20 * c);
    }
  for (uint32_t k : {0xF0u, 0xF1u, 0xF2u, 0xF4u, 0xF5u, 0xF6u}) w(0x28, k);
  // SSG: two tones and a noise, one channel on the envelope.
  w(0x00, 200); w(0x02, 150); w(0x04, 90); w(0x06, 10);
  w(0x07, 0x1C); w(0x08, 0x0F); w(0x09, 0x0C); w(0x0A, 0x10);
  w(0x0B, 0x00); w(0x0C, 0x10); w(0x0D, 0x0E);
  // ADPCM: 64 KB of data, repeating.
  w(0x110, 0x00); w(0x101, 0xC0); w(0x102, 0); w(0x103, 0); w(0x104, 0xFF); w(0x105, 0x3F);
  w(0x10C, 0xFF); w(0x10D, 0xFF); w(0x100, 0x60);
  uint32_t seed = 1;
  for (int i = 0; i < 65536; ++i) w(0x108, (seed = seed * 1103515245 + 12345) >> 24);
  w(0x102, 0); w(0x109, 0x00); w(0x10A, 0x80); w(0x10B, 0xC0); w(0x100, 0xB0);
  // Rhythm: all six.
  w(0x11, 0x3F);
  for (uint32_t a = 0x18; a <= 0x1D; ++a) w(a, 0xDF);

  std::vector<int16_t> out(2 * 44100);
  int64_t frames = 0;
  for (auto _ : state) {
    w(0x10, 0x3F);  // strike the kit once a second
    frames += mixer.Output()->Get(out.data(), 44100);
  }
  state.counters["x_realtime"] = benchmark::Counter(double(frames) / 44100, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Ym2608ThroughMixerAndResampler)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
