// Speed of the two processors together, in main-processor T-states per
// second: the main one on the benchmark mix while the disk unit's ROM idles
// in its command loop (both run, the unit at half rate, or the unit skipped
// once idle), and the link at full traffic (two sectors written to the unit
// and sent back, over and over). Slices are 1/600 s at 4 MHz, as the
// machine's timer cuts them.
#include <benchmark/benchmark.h>

#include "board_rig.h"

namespace {

using boardtest::Mode;
using boardtest::Rig;

const uint8_t kSubRom[] = {
#include "sub_rom.inc"
};
const uint8_t kMix[] = {
#include "bench_mix.inc"
};
const uint8_t kTraffic[] = {
#include "traffic_main.inc"
};

constexpr int32_t kSlice = 6667;

void Report(benchmark::State& state, int64_t clocks) {
  state.counters["Tstates/s"] = benchmark::Counter(double(clocks), benchmark::Counter::kIsRate);
  state.counters["x4MHz"] = benchmark::Counter(double(clocks) / 4e6, benchmark::Counter::kIsRate);
}

void MixWithIdleUnit(benchmark::State& state, Mode mode) {
  Rig rig(kSubRom);
  rig.LoadMain(kMix);
  int64_t clocks = 0;
  for (auto _ : state)
    for (int i = 0; i < 150; ++i) clocks += rig.Slice(mode, kSlice);
  if ((rig.ram[0x3002] | rig.ram[0x3003]) == 0) state.SkipWithError("the mix did not complete a frame");
  Report(state, clocks);
}

void BM_DualMixWithIdleUnit(benchmark::State& state) { MixWithIdleUnit(state, Mode::kDual); }
void BM_DualHalfMixWithIdleUnit(benchmark::State& state) { MixWithIdleUnit(state, Mode::kDualHalf); }
void BM_MixWithIdleUnitSkipped(benchmark::State& state) { MixWithIdleUnit(state, Mode::kIdleSkipped); }

void BM_DualLinkTraffic(benchmark::State& state) {
  Rig rig(kSubRom);
  rig.LoadMain(kTraffic);
  int64_t clocks = 0;
  for (auto _ : state)
    for (int i = 0; i < 150; ++i) clocks += rig.Slice(Mode::kDual, kSlice);
  int trips = rig.ram[0x3F10] | rig.ram[0x3F11] << 8;
  if (trips == 0) state.SkipWithError("no round trip finished");
  Report(state, clocks);
  // Through the reporters' own bytes/s column: a counter only this benchmark
  // had would break the CSV report, whose columns the first benchmark sets.
  state.SetBytesProcessed(int64_t(trips) * 1024);
}

BENCHMARK(BM_DualMixWithIdleUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DualHalfMixWithIdleUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixWithIdleUnitSkipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DualLinkTraffic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
