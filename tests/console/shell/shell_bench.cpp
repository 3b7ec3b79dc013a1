// Start-up decode of a large embedded image, and one frame's conversion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "console/shell/portable/range_coder.h"
#include "console/shell/portable/video.h"

namespace {

// Cartridge-like data: long runs of padding between skewed bytes.
std::vector<uint8_t> ImageLike(size_t n) {
  // The fixed seed makes every run decode the same stream. Every fifth 4096-byte block is 0xFF,
  // and each other byte is the lower of two random bytes, which skews the values low.
  std::mt19937 rng(1);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (i / 4096) % 5 == 0 ? 0xFF : uint8_t(std::min(rng() % 256, rng() % 256));
  return v;
}

void BM_DecodeFourMegabytes(benchmark::State& state) {
  // Encoding happens once, outside the timed loop. The 8 MB limit is above the 4 MB output, so
  // each decode runs to the end.
  const std::vector<uint8_t> stream = shell::RangeEncode(ImageLike(4u << 20), shell::kBotKestrel);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    shell::RangeDecode(stream, shell::kBotKestrel, 8u << 20, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts decoded output bytes, 4 MB per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_DecodeFourMegabytes)->Unit(benchmark::kMillisecond);

void BM_Blit32Frame(benchmark::State& state) {
  shell::ColourTables tables;
  tables.Build(0);
  // The frame is 520x488 16-bit pixels, so its pitch is 1040 bytes. Only its top-left 256x224 is
  // converted, into a 240-row surface whose pitch is 1024 = 256 * 4 bytes here and 512 = 256 * 2
  // for Blit16.
  std::vector<uint16_t> frame(520 * 488, 0x1234);
  std::vector<uint8_t> surface(256 * 4 * 240);
  for (auto _ : state) {
    shell::Blit32(frame.data(), 1040, surface.data(), 1024, 256, 224, tables.t32.data());
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_Blit32Frame);

void BM_Blit16Frame(benchmark::State& state) {
  std::vector<uint16_t> frame(520 * 488, 0x1234);
  std::vector<uint8_t> surface(256 * 2 * 240);
  for (auto _ : state) {
    shell::Blit16(frame.data(), 1040, surface.data(), 512, 256, 224, 0);
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_Blit16Frame);

}  // namespace

BENCHMARK_MAIN();
