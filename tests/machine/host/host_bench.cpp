// The host's costs: a whole-machine snapshot saved and loaded (the UI thread
// holds the emulation lock meanwhile, so the game stops for that long), and
// the WAV recorder's pass-through and recording per buffer of sound.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "host_fixture.h"
#include "machine/host/wav_recorder.h"

namespace {

std::string ScratchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(std::random_device{}())))
      .string();
}

void BM_SnapshotSave(benchmark::State& state) {
  hosttest::HostTitle t;
  if (!t.ok) return state.SkipWithError("the machine did not start");
  t.PastLogo();
  t.Frames(10);
  const std::string path = ScratchFile("host_bench_save");
  for (auto _ : state) benchmark::DoNotOptimize(t.host.SaveSnapshot(path.c_str()));
  state.SetBytesProcessed(int64_t(state.iterations()) * t.host.Registry().GetStatusSize());
  std::filesystem::remove(path);
}
BENCHMARK(BM_SnapshotSave)->Unit(benchmark::kMillisecond);

void BM_SnapshotLoad(benchmark::State& state) {
  hosttest::HostTitle t;
  if (!t.ok) return state.SkipWithError("the machine did not start");
  t.PastLogo();
  t.Frames(10);
  const std::string path = ScratchFile("host_bench_load");
  t.host.SaveSnapshot(path.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(t.host.LoadSnapshot(path.c_str()));
  state.SetBytesProcessed(int64_t(state.iterations()) * t.host.Registry().GetStatusSize());
  std::filesystem::remove(path);
}
BENCHMARK(BM_SnapshotLoad)->Unit(benchmark::kMillisecond);

// A stream of constant non-silent frames.
class Tone : public machine::SampleStream {
 public:
  int Get(int16_t* b, int frames) override {
    for (int i = 0; i < 2 * frames; ++i) b[i] = 1000;
    return frames;
  }
  uint32_t GetRate() override { return 44100; }
  int GetChannels() override { return 2; }
  int GetAvail() override { return 0x7FFFFFFF; }
};

// A quarter of a 200 ms buffer at 44100 Hz, as the drivers ask for it.
void BM_RecorderGet(benchmark::State& state) {
  Tone tone;
  machine::WavRecorder rec;
  rec.SetSource(&tone);
  const std::string path = ScratchFile("host_bench_rec");
  if (state.range(0)) rec.Start(path.c_str());
  std::vector<int16_t> buffer(2 * 2205);
  for (auto _ : state) benchmark::DoNotOptimize(rec.Get(buffer.data(), 2205));
  state.SetItemsProcessed(int64_t(state.iterations()) * 2205);
  rec.Stop();
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecorderGet)->Arg(0)->Arg(1)->ArgName("recording");

}  // namespace

BENCHMARK_MAIN();
