// The beeper renders every sample of the mixer's 55467 Hz: one second of its
// tone, and of silence, which must cost next to nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/pc88/beeper.h"

namespace {

constexpr int kRate = 55467;

void MixSecond(benchmark::State& state, uint32_t port) {
  machine::Beeper beeper;
  beeper.Init();
  beeper.SetRate(kRate);
  beeper.Out40(port);
  std::vector<int32_t> frames(2 * kRate);
  for (auto _ : state) {
    beeper.Mix(frames.data(), kRate);
    benchmark::DoNotOptimize(frames.data());
  }
  state.SetItemsProcessed(state.iterations() * kRate);
}

void BM_BeeperTone(benchmark::State& state) { MixSecond(state, machine::Beeper::kToneGate); }
void BM_BeeperSilent(benchmark::State& state) { MixSecond(state, 0); }

BENCHMARK(BM_BeeperTone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BeeperSilent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
