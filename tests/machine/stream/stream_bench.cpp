// Start-up cost of the largest resources: a disk image of several hundred
// KB, deciphered and decoded whole when it opens.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/stream/file_stream.h"
#include "machine/stream/lz_dec.h"
#include "machine/stream/resource_key.h"
#include "stream_test_util.h"
#include "tools/rcpack/lh_encoder.h"
#include "tools/rcpack/resource_packer.h"

namespace {

// Built once on first use and shared by both benchmarks. 640 KB is 655360 bytes, which is ten 64
// KB slices.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = streamtest::SampleBytes(640 * 1024, 21);
  return image;
}

void BM_LZDecDecode(benchmark::State& state) {
  // Encoded once, outside the timed loop. The same value 5 is passed to the encoder here and to
  // Init below.
  const std::vector<uint8_t> stream = rcpack::EncodeLh(Image(), 5);
  std::vector<uint8_t> out(Image().size());
  for (auto _ : state) {
    // A fresh decoder on each iteration, so every pass decodes the whole stream from its start.
    machine::LZDec lz;
    // Init gets the expected output size and the size of the encoded stream.
    lz.Init(stream.data(), {5, static_cast<int32_t>(out.size()), static_cast<int32_t>(stream.size())});
    // Decodes in 65536-byte slices. The last slice is min(65536, remaining), so an output size
    // that is not a multiple of 64 KB still works.
    for (size_t done = 0; done < out.size(); done += 65536)
      lz.Decode(out.data() + done, static_cast<int>(std::min<size_t>(65536, out.size() - done)));
    // Keeps the decoded output observable, so the decode work is not optimized away.
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts decoded output bytes, not encoded input bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_LZDecDecode);

void BM_OpenCompressedResource(benchmark::State& state) {
  rcpack::Key key;
  std::memcpy(key.data(), machine::kResourceKey, 16);
  streamtest::ResourceTable table;
  // Packed once, outside the timed loop, with the packer's default storage choice.
  table.Add("DISK", rcpack::PackResource(Image(), key, machine::kResourceMask));
  machine::ScopedResourceSource scope(table);
  for (auto _ : state) {
    // Only construction is timed here, and the stream closes at the end of each iteration.
    machine::FileStream f("*DISK", 0);
    benchmark::DoNotOptimize(f.GetFlags());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Image().size()));
}
BENCHMARK(BM_OpenCompressedResource);

}  // namespace

BENCHMARK_MAIN();
