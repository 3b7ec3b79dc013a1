// The whole machine on the project's ROM set, interrupts on: emulated frames
// per second and the multiple of real time (60 frames a second). "Start-up"
// is the ROM's first two seconds (set-up, then polling the disk unit until it
// gives up); "idle" is the no-disk screen, halted between interrupts;
// "self-check" adds the ROM's checks with a retrace every frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "machine_fixture.h"

namespace {

void Report(benchmark::State& state, int64_t frames) {
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["xRealTime"] = benchmark::Counter(double(frames) / 60.0, benchmark::Counter::kIsRate);
}

void BM_MachineStartUp(benchmark::State& state) {
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<pc88test::MachineBench>();
    state.ResumeTiming();
    b->Frames(120);
    frames += 120;
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  Report(state, frames);
}

void BM_MachineIdle(benchmark::State& state) {
  pc88test::MachineBench b;
  b.Frames(150);
  int64_t frames = 0;
  for (auto _ : state) {
    b.Frames(60);
    frames += 60;
  }
  Report(state, frames);
}

void BM_MachineSelfCheck(benchmark::State& state) {
  int64_t frames = 0;
  machine::ConfigRecord c = pc88test::TitleConfig();
  c.DipSwitch |= pc88test::kSelfCheckSwitch;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<pc88test::MachineBench>(pc88test::ProjectBoot(), c);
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

BENCHMARK(BM_MachineStartUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineSelfCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
