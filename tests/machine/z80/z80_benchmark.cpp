// Speed of the Z80 on a realistic instruction mix (bench_mix.asm), in
// T-states per second and as a multiple of a 4 MHz processor.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "flat_machine.h"

namespace {

// The instruction mix, assembled into a byte list that is placed at address 0.
const uint8_t kMix[] = {
#include "bench_mix.inc"
};

void RunMix(benchmark::State& state, bool waits) {
  z80test::FlatMachine m;
  std::copy(std::begin(kMix), std::end(kMix), m.ram.begin());
  uint32_t seed = 12345;
  // Fills 256 bytes at 0x2000 to 0x20FF from a fixed-seed generator, with each byte taken from
  // bits 16 to 23 of the state. Every run sees the same data.
  for (uint32_t a = 0x2000; a < 0x2100; ++a) m.ram[a] = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
  if (waits)
    for (int p = 0; p < machine::Z80Cpu::kPages; ++p) m.cpu.WaitTable()[p] = 1;
  int64_t clocks = 0;
  // Each iteration runs for 1,000,000 clocks. Run's return value is summed as the number of clocks
  // actually run.
  for (auto _ : state) clocks += m.cpu.Run(1'000'000);
  // If both bytes at 0x3002 and 0x3003 are still zero, the run is reported as an error.
  if ((m.ram[0x3002] | m.ram[0x3003]) == 0) state.SkipWithError("the mix did not complete a frame");
  // kIsRate divides by elapsed seconds, which gives T-states per second.
  state.counters["Tstates/s"] = benchmark::Counter(double(clocks), benchmark::Counter::kIsRate);
  // Clocks divided by 4e6, per second. A value of 1.0 means the speed of a 4 MHz processor.
  state.counters["x4MHz"] = benchmark::Counter(double(clocks) / 4e6, benchmark::Counter::kIsRate);
}

void BM_Z80InstructionMix(benchmark::State& state) { RunMix(state, false); }
void BM_Z80InstructionMixWithWaits(benchmark::State& state) { RunMix(state, true); }

BENCHMARK(BM_Z80InstructionMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Z80InstructionMixWithWaits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
