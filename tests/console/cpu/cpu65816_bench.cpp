// Speed of the main processor on a flat bus: a loop mixing 16-bit and 8-bit
// loads, stores, arithmetic, read-modify-writes, branches, direct-page, long
// and indirect addressing, a subroutine call and the stack. Code runs from a
// fast bank ($80, 6 clocks a byte); data pages cost 8.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "console/core/types.h"
#include "console/cpu/cpu65816.h"
#include "flat_bus.h"

namespace {

// Assembled at $80:8002.
const uint8_t kProgram[] = {
    0xC2, 0x30,              // 8002 REP #$30
    0xA9, 0x00, 0x00,        // 8004 LDA #$0000
    0x5B,                    // 8007 TCD
    0xA2, 0x00, 0x00,        // 8008 LDX #$0000
    0xA5, 0x10,              // 800B loop16: LDA $10
    0x18,                    // 800D CLC
    0x69, 0x23, 0x01,        // 800E ADC #$0123
    0x85, 0x12,              // 8011 STA $12
    0xBF, 0x00, 0x20, 0x7E,  // 8013 LDA $7E2000,X
    0x45, 0x12,              // 8017 EOR $12
    0x9F, 0x00, 0x20, 0x7E,  // 8019 STA $7E2000,X
    0xE8,                    // 801D INX
    0xE8,                    // 801E INX
    0xE0, 0x00, 0x01,        // 801F CPX #$0100
    0xD0, 0xE7,              // 8022 BNE loop16
    0xE2, 0x20,              // 8024 SEP #$20
    0xA0, 0x00, 0x00,        // 8026 LDY #$0000
    0xB1, 0x20,              // 8029 loop8: LDA ($20),Y
    0x0A,                    // 802B ASL A
    0x99, 0x00, 0x03,        // 802C STA $0300,Y
    0xE6, 0x14,              // 802F INC $14
    0xC8,                    // 8031 INY
    0xC0, 0x40, 0x00,        // 8032 CPY #$0040
    0xD0, 0xF2,              // 8035 BNE loop8
    0xC2, 0x20,              // 8037 REP #$20
    0x20, 0x40, 0x80,        // 8039 JSR sub
    0x4C, 0x02, 0x80,        // 803C JMP $8002
    0xEA,                    // 803F
    0x48,                    // 8040 sub: PHA
    0xA5, 0x14,              // 8041 LDA $14
    0x29, 0xFF, 0x00,        // 8043 AND #$00FF
    0x85, 0x16,              // 8046 STA $16
    0x68,                    // 8048 PLA
    0x60,                    // 8049 RTS
};

constexpr double kRealClocksPerSecond = double(console::kFrameClocks) * 60.0;  // 357,368 per 1/60 s

void Cpu65816Mix(benchmark::State& state) {
  cputest::FlatBus flat(8);
  for (int k = 0; k < 8; ++k) {
    const int page = 0x80 * 8 + k;
    flat.bus->pages.cost8[page] = 6;
    flat.bus->pages.cost16[page] = 12;
    flat.bus->pages.cost24[page] = 18;
  }
  uint32_t at = 0x808002;
  for (uint8_t b : kProgram) flat[at++] = b;
  flat[0x20] = 0x00;  // ($20) -> $2000 in the data bank
  flat[0x21] = 0x20;

  console::Cpu65816 cpu(*flat.bus);
  console::Cpu65816::Registers r;
  r.e = false;
  r.p = 0x34;
  r.pb = 0x80;
  r.pc = 0x8002;
  r.db = 0x7E;
  r.s = 0x1FF;
  cpu.SetRegisters(r);

  constexpr int kBatch = 10000;
  int64_t instructions = 0;
  int64_t clocks = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int64_t c = 0;
    for (int i = 0; i < kBatch; ++i) c += cpu.Step();
    clocks += c;
    instructions += kBatch;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(clocks);
  const auto end = cpu.GetRegisters();
  if (end.pb != 0x80 || end.pc < 0x8002 || end.pc > 0x8049) {
    state.SkipWithError("the program left its loop");
    return;
  }
  state.counters["instructions/s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
  state.counters["clocks/s"] = benchmark::Counter(double(clocks), benchmark::Counter::kIsRate);
  state.counters["clocks/instr"] = double(clocks) / double(instructions);
  // Emulated master clocks per wall-clock second over the real chip's rate.
  state.counters["x_real_speed"] = double(clocks) / seconds / kRealClocksPerSecond;
}
BENCHMARK(Cpu65816Mix);

}  // namespace

BENCHMARK_MAIN();
