// The whole machine on the project's ROM set, interrupts on: emulated frames
// per second and the multiple of real time (60 frames a second).
//   idle:       the no-disk screen, CPU1 halted between interrupts, CPU2 at
//               rest while the disk unit only polls (the title's SubCPUMode);
//   dual:       the same with both CPUs in dual mode, CPU2 at half rate
//               polling its synchronised port C;
//   self-check: the ROM's self-check (bank switching, the ALU, timed loops,
//               both interrupt sources, the disk unit's handshake) in dual
//               mode, with a retrace every frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "machine_fixture.h"

namespace {

void Report(benchmark::State& state, int64_t frames) {
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["xRealTime"] = benchmark::Counter(double(frames) / 60.0, benchmark::Counter::kIsRate);
}

machine::ConfigRecord Config(bool skip_idle_sub, bool self_check) {
  machine::ConfigRecord c = pc88test::TitleConfig();
  if (!skip_idle_sub) c.Flags &= ~machine::kFlagSkipIdleSubCpu;
  if (self_check) c.DipSwitch |= pc88test::kSelfCheckSwitch;
  return c;
}

void RunIdle(benchmark::State& state, bool skip_idle_sub) {
  pc88test::MachineBench b(pc88test::ProjectBoot(), Config(skip_idle_sub, false));
  b.Frames(60);
  int64_t frames = 0;
  for (auto _ : state) {
    b.Frames(60);
    frames += 60;
  }
  Report(state, frames);
}

void BM_MachineIdle(benchmark::State& state) { RunIdle(state, true); }
void BM_MachineDual(benchmark::State& state) { RunIdle(state, false); }

void BM_MachineSelfCheck(benchmark::State& state) {
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<pc88test::MachineBench>(pc88test::ProjectBoot(), Config(false, true));
    auto retrace = std::make_unique<pc88test::RetraceSource>(b->m);
    state.ResumeTiming();
    b->Frames(20);
    frames += 20;
    state.PauseTiming();
    retrace.reset();
    b.reset();
    state.ResumeTiming();
  }
  Report(state, frames);
}

BENCHMARK(BM_MachineIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineDual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineSelfCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
