// Speed of the sound side: the DSP filling a host block with eight voices,
// echo and FIR on, and one emulated frame of processor plus DSP.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/core/bus.h"
#include "console/sound/apu.h"
#include "console/sound/dsp.h"

namespace console {
namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1764;

// Eight looping voices at different pitches, ADSR, echo with an 8-tap FIR.
void SetUpBusyDsp(Bus& bus, Dsp& dsp) {
  std::vector<int16_t> warm(2 * 16);
  AudioRequest r{warm.data(), kRate, 16, 16};
  dsp.Render(r);
  // Four blocks of a filter-2 wave, the last looping to the first.
  for (int b = 0; b < 4; ++b) {
    const int at = 0x2000 + 9 * b;
    bus.soundRam[at] = uint8_t(0xB0 | 2 << 2 | (b == 3 ? 3 : 0));
    for (int i = 1; i < 9; ++i) bus.soundRam[at + i] = uint8_t((i * 37 + b * 11) ^ 0x5A);
  }
  for (int n = 0; n < 8; ++n) {
    bus.soundRam[0x1000 + 4 * n] = 0x00;
    bus.soundRam[0x1001 + 4 * n] = 0x20;
    bus.soundRam[0x1002 + 4 * n] = 0x00;
    bus.soundRam[0x1003 + 4 * n] = 0x20;
  }
  dsp.Write(kDspDir, 0x10);
  for (int n = 0; n < 8; ++n) {
    const uint8_t v = uint8_t(n << 4);
    const int pitch = 0x0800 + n * 0x0300;
    dsp.Write(v | kDspVolL, 80);
    dsp.Write(v | kDspVolR, 60);
    dsp.Write(v | kDspPitchL, uint8_t(pitch));
    dsp.Write(v | kDspPitchH, uint8_t(pitch >> 8));
    dsp.Write(v | kDspSrcn, uint8_t(n));
    dsp.Write(v | kDspAdsr2, 0xE0);  // sustain at full
    dsp.Write(v | kDspAdsr1, 0x8F);
  }
  const int8_t fir[8] = {64, 32, 16, 8, 4, 2, 1, 1};
  for (int k = 0; k < 8; ++k) dsp.Write(uint8_t(k << 4 | 0x0F), uint8_t(fir[k]));
  dsp.Write(kDspEvolL, 50);
  dsp.Write(kDspEvolR, 50);
  dsp.Write(kDspEfb, 40);
  dsp.Write(kDspEdl, 5);
  dsp.Write(kDspEon, 0xFF);
  dsp.Write(kDspPmon, 0x04);
  dsp.Write(kDspFlg, 0x00);
  dsp.Write(kDspKon, 0xFF);
}

void BM_RenderAudio(benchmark::State& state) {
  Bus bus;
  Apu apu(bus);
  SetUpBusyDsp(bus, apu.GetDsp());
  std::vector<int16_t> block(2 * kBlock);
  for (auto _ : state) {
    AudioRequest r{block.data(), kRate, 16, kBlock};
    apu.RenderAudio(r);
    benchmark::DoNotOptimize(block.data());
  }
  const double samples = double(state.iterations()) * kBlock;
  state.counters["samples/s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  state.counters["x realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderAudio);

// One emulated frame: the processor runs its share (two units per master
// clock) of a timer-polling loop that writes a DSP register, and the DSP
// renders a frame's worth of samples.
void BM_SoundFrame(benchmark::State& state) {
  Bus bus;
  Apu apu(bus);
  SetUpBusyDsp(bus, apu.GetDsp());
  const uint8_t program[] = {
      0xE4, 0xFD,        // 0400  mov a,$FD
      0xFE, 0xFC,        // 0402  dbnz y,$0400
      0x8F, 0x02, 0xF2,  // 0404  mov $F2,#$02
      0xC4, 0xF3,        // 0407  mov $F3,a
      0x2F, 0xF5,        // 0409  bra $0400
  };
  for (size_t i = 0; i < sizeof program; ++i) bus.soundRam[0x0400 + i] = program[i];
  apu.Write(0xFA, 0x10);
  apu.Write(0xF1, 0x01);
  spc700.pc = 0x0400;
  constexpr int kFrameUnits = 2 * kFrameClocks;
  constexpr int kFrameSamples = kRate / 60;
  std::vector<int16_t> block(2 * kFrameSamples);
  int64_t budget = 0;
  for (auto _ : state) {
    budget += kFrameUnits;
    while (budget > 0) budget -= apu.RunInstruction();
    AudioRequest r{block.data(), kRate, 16, kFrameSamples};
    apu.RenderAudio(r);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["x realtime"] =
      benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundFrame);

}  // namespace
}  // namespace console

BENCHMARK_MAIN();
