// Whole frames of the timing cartridge through System::RunFrame: processor,
// scheduler, DMA and six HDMA channels (no picture or sound unit linked).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/system/system.h"

namespace {

class NullHost : public console::Host {
 public:
  void LockVideo(console::VideoRequest&) override {}
  void LockAudio(console::AudioRequest&) override {}
  void ReadPads(console::PadRequest&) override {}
  void UnlockVideo(console::VideoRequest&) override {}
  void UnlockAudio(console::AudioRequest&) override {}
};

void BM_TimingCartFrame(benchmark::State& state) {
  std::ifstream in(std::string(CART_DIR) + "/timing_lorom.cart", std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty()) {
    state.SkipWithError("cartridge not built");
    return;
  }
  NullHost host;
  console::System sys(host);
  sys.LoadGame(image.data(), image.size(), nullptr, 0);
  for (int i = 0; i < 10; ++i) sys.RunFrame();  // past the set-up
  for (auto _ : state) sys.RunFrame();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimingCartFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
