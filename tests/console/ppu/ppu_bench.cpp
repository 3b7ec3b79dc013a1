// A busy frame rendered line by line: mode 0 with four layers, 128 sprites,
// windows on two layers and the colour window, sub-screen colour maths with
// halving, and a brightness below full.
#include <benchmark/benchmark.h>

#include <random>

#include "ppu_rig.h"

namespace {

using ppu_test::Rig;

void BuildBusyScene(Rig& rig) {
  std::mt19937 rng(2024);
  rig.Reg(0x2100, 0x0E);
  rig.Reg(0x2105, 0x08);
  rig.Reg(0x2105, 0x00);  // mode 0, 8 x 8 tiles
  rig.Reg(0x2101, 0x63);  // sprites 16 / 32 at word 0x6000
  for (int n = 0; n < 4; ++n) rig.Reg(uint16_t(0x2107 + n), uint8_t((0x50 + 4 * n) | 1));  // 64 x 32 maps
  rig.Reg(0x210B, 0x10);
  rig.Reg(0x210C, 0x32);
  // Tiles: a quarter empty, the rest with a mixture of transparent and opaque pixels.
  for (uint32_t i = 0; i < 0xA000; i += 16) {
    const bool empty = (rng() & 3) == 0;
    for (uint32_t k = 0; k < 16; ++k) rig.Vram(i + k, empty ? 0 : uint8_t(rng() | rng()));
  }
  for (uint32_t i = 0xC000; i < 0x10000; ++i) rig.Vram(i, (rng() % 3) ? uint8_t(rng()) : 0);
  for (int n = 0; n < 4; ++n)
    for (int i = 0; i < 2048; ++i)
      rig.VramWord(uint32_t(0x5000 + 0x800 * n + i), uint16_t((rng() & 0x3FF) | (rng() & 0xFC00)));
  for (int i = 0; i < 256; ++i) rig.Colour(i, console::Pixel15(rng() & 0x7FFF));
  for (int n = 0; n < 4; ++n) {
    rig.Reg16(uint16_t(0x210D + 2 * n), int(rng() & 0x3FF));
    rig.Reg16(uint16_t(0x210E + 2 * n), int(rng() & 0x3FF));
  }
  rig.SetLineCounter(0);
  for (int s = 0; s < 128; ++s) {
    rig.Oam(uint32_t(4 * s), uint8_t(rng()));
    rig.Oam(uint32_t(4 * s + 1), uint8_t(rng() % 224));
    rig.Oam(uint32_t(4 * s + 2), uint8_t(rng()));
    rig.Oam(uint32_t(4 * s + 3), uint8_t(rng()));
  }
  for (uint32_t i = 0x200; i < 0x220; ++i) rig.Oam(i, uint8_t(rng() & 0xAA));  // some large, none off the left
  // Windows: window 1 on BG2 and OBJ, window 2 inverted on BG1, both as the colour window.
  rig.Reg(0x2123, 0x2C);
  rig.Reg(0x2124, 0x00);
  rig.Reg(0x2125, 0xA2);
  rig.Reg(0x2126, 40);
  rig.Reg(0x2127, 180);
  rig.Reg(0x2128, 90);
  rig.Reg(0x2129, 230);
  rig.Reg(0x212A, 0x00);
  rig.Reg(0x212B, 0x04);
  rig.Reg(0x212C, 0x1F);  // main: everything
  rig.Reg(0x212D, 0x0C);  // sub: BG3, BG4
  rig.Reg(0x212E, 0x13);
  rig.Reg(0x2130, 0x12);  // maths inside the colour window, with the sub screen
  rig.Reg(0x2131, 0x53);  // add, half: BG1, BG2, OBJ palettes 4-7
  rig.Fixed(ppu_test::Rgb(4, 2, 6));
}

void BM_BusyFrame(benchmark::State& state) {
  Rig rig;
  BuildBusyScene(rig);
  rig.Frame();  // tiles decoded once, as in a running game
  for (auto _ : state) {
    rig.Frame();
    benchmark::DoNotOptimize(rig.frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
