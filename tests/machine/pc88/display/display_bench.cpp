// A busy frame through the CRT controller and the screen device: every text
// cell of 80 x 25 attributed text changes, every GVRAM block is redrawn in
// colour, and a palette register changes, each frame.
#include <benchmark/benchmark.h>

#include "crt_test_rig.h"
#include "machine/framework/page_map.h"
#include "machine/pc88/main_memory.h"
#include "machine/pc88/screen_device.h"

namespace {

// A draw target that accepts every call and keeps nothing. It refuses Lock. SetPalette hands its
// entries to DoNotOptimize so the palette the screen device builds each frame is not optimised
// away.
class NullTarget : public machine::DrawTarget {
 public:
  bool Init(int, int, int) override { return true; }
  bool Cleanup() override { return true; }
  bool Lock(uint8_t**, int*) override { return false; }
  bool Unlock() override { return true; }
  uint32_t GetStatus() override { return kReady; }
  void Resize(int, int) override {}
  void Update(const machine::DrawRect&) override {}
  void SetPalette(int, int, const machine::PaletteEntry* e) override { benchmark::DoNotOptimize(e); }
  void SetOption(uint32_t) override {}
  void RefreshLamps(bool) override {}
};

// Set-up order: the memory manager is initialised before MainMemory. The screen device is
// connected to the bus before its Init. The reset is sent before the logo loop, so the timed loop
// starts on the machine's own screen.
void BusyFrame(benchmark::State& state) {
  displaytest::CrtRig rig;
  machine::MemoryManager mm;
  machine::PageEntry read_pages[64], write_pages[64];
  uint32_t waits[64] = {};
  machine::MainMemory memory;
  // The BOOT resource is registered before MainMemory::Init is called.
  rig.resources.Add("BOOT", std::vector<uint8_t>(0x8000, 0x76));
  mm.Init(0x10000, read_pages, write_pages);
  // A failed rig or memory set-up ends the benchmark with an error instead of timing a half-built
  // machine.
  if (!rig.ok || !memory.Init(&mm, &rig.bus, &rig.crtc, waits)) {
    state.SkipWithError("set-up failed");
    return;
  }
  machine::ScreenDevice screen;
  rig.bus.Connect(&screen, machine::ScreenDevice::kConnectors);
  screen.Init(&rig.bus, &memory, &rig.crtc);
  NullTarget target;
  rig.bus.Out(machine::kPortReset, 0);
  while (screen.IsLogoRunning()) screen.UpdatePalette(&target);
  rig.bus.Out(0x31, 0x18);
  rig.bus.Out(0x30, 0x01);
  for (int r = 0; r < 25; ++r)
    for (int k = 0; k < 20; ++k) {
      // Fills bytes 80..119 of each 120-byte text row with 20 attribute pairs. For k = 3 the pair
      // is position 12 with attribute 0x28 + (3 << 5) = 0x88. For k = 2 it is position 8 with 0x04
      // | 0x20 = 0x24.
      rig.ram[0xF300 + r * 120 + 80 + 2 * k] = uint8_t(k * 4);
      rig.ram[0xF300 + r * 120 + 81 + 2 * k] = uint8_t(k & 1 ? 0x28 + (k << 5) : 0x04 | (k & 2 ? 0x20 : 0x10));
    }
  rig.Start80x25();
  // Each GVRAM word holds three plane bytes, so the pattern is masked to 24 bits. Word 1 gets
  // 0x030507.
  for (uint32_t i = 0; i < machine::MainMemory::kGvramWords; ++i) memory.Gvram()[i] = i * 0x01030507u & 0xFFFFFF;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) rig.ram[0xF300 + r * 120 + c] = uint8_t(c + r + frame);
    // Raising every change flag makes the screen device redraw every GVRAM block.
    std::memset(memory.GvramChanged(), 1, machine::MainMemory::kGvramChangeFlags);
    // Cycles through palette ports 0x54..0x5B. Frame 9 writes 9 to port 0x55.
    rig.bus.Out(0x54 + (frame & 7), uint8_t(frame));
    rig.Run(rig.crtc.GetFramePeriod());
    // The rectangle is emptied first so it gathers only this frame's drawn area from the CRT
    // controller and the screen device.
    rig.rect = machine::DrawRect::Empty();
    rig.crtc.UpdateScreen(rig.frame.Data(), displaytest::Frame::kWidth, &rig.rect, false);
    screen.Render(rig.frame.Data(), displaytest::Frame::kWidth, &rig.rect, false);
    screen.UpdatePalette(&target);
    benchmark::DoNotOptimize(rig.frame.Data());
  }
  // kIsRate divides the iteration count by the elapsed time, giving frames per second.
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
