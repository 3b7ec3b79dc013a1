// A whole machine as the tests and the benchmark run it: a plain frame for
// the draw target, BOOT packed as the program stores it, the configuration a
// title starts with, and frames run as the emulation thread runs them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "machine/pc88/machine.h"
#include "machine/pc88/signal_ports.h"
#include "pc88_test_util.h"

namespace pc88test {

// The project's ROM set, as the build assembled it.
inline std::span<const uint8_t> ProjectBoot() {
  static const uint8_t kBoot[] = {
#include "boot_rom.inc"
  };
  return kBoot;
}

class FrameTarget : public machine::DrawTarget {
 public:
  bool Init(int width, int height, int bpp) override {
    pixels.assign(size_t(width) * height, 0);
    return width == 640 && height == 400 && bpp == 8;
  }
  bool Cleanup() override { return true; }
  bool Lock(uint8_t** p, int* pitch) override {
    ++locks;
    *p = pixels.data();
    *pitch = 640;
    return true;
  }
  bool Unlock() override { return true; }
  uint32_t GetStatus() override { return status; }
  void Resize(int, int) override {}
  void Update(const machine::DrawRect& r) override { updates.push_back(r); }
  void SetPalette(int first, int count, const machine::PaletteEntry* e) override {
    for (int i = 0; i < count && first + i < 256; ++i) palette[first + i] = e[i];
  }
  void SetOption(uint32_t) override {}
  void RefreshLamps(bool visible) override { lamps.push_back(visible); }

  std::vector<uint8_t> pixels;
  machine::PaletteEntry palette[256] = {};
  uint32_t status = kReady;
  int locks = 0;
  std::vector<machine::DrawRect> updates;
  std::vector<bool> lamps;
};

// What a title starts with (the INI defaults, 8 MHz, BASIC mode 0x31, four
// extended RAM banks), with memory waits on.
inline machine::ConfigRecord TitleConfig() {
  machine::ConfigRecord c;
  c.Flags = 0x40400003 | machine::kFlagMemoryWait;
  c.Clock = 80;
  c.CpuClockMode = 2;
  c.DipSwitch = 0x725;
  c.BASIC = 0x31;
  c.ERAMSize = 4;
  return c;
}
// Switch 2 selects the ROM's self-check.
inline constexpr int32_t kSelfCheckSwitch = 0x002;

// Stands in for the CRT controller's retrace line until the display is wired:
// retrace for the last 192 ticks of every 1666-tick frame.
class RetraceSource {
 public:
  explicit RetraceSource(machine::Machine& m) : m_(m) {
    m.AddEvent(1666 - 192, this, &Begin, 0, false);
  }
  ~RetraceSource() { m_.DelEventsOf(this); }

 private:
  static void Begin(void* self, int32_t) {
    auto* s = static_cast<RetraceSource*>(self);
    s->m_.MainBus().Out(machine::kPortVrtc, 1);
    s->m_.AddEvent(192, s, &End, 0, false);
  }
  static void End(void* self, int32_t) {
    auto* s = static_cast<RetraceSource*>(self);
    s->m_.MainBus().Out(machine::kPortVrtc, 0);
    s->m_.AddEvent(1666 - 192, s, &Begin, 0, false);
  }
  machine::Machine& m_;
};

struct MachineBench {
  explicit MachineBench(std::span<const uint8_t> boot = ProjectBoot(),
                        const machine::ConfigRecord& config = TitleConfig()) {
    if (!boot.empty()) resources.Add("BOOT", boot);
    machine::ScopedResourceSource scope(resources);
    ok = m.Init(&frame, nullptr, nullptr);
    if (!ok) return;
    this->config = config;
    m.ApplyConfig(config);
    m.Reset();
  }
  // One frame as the emulation thread runs it.
  void Frame() {
    int32_t period = m.GetFramePeriod();
    m.SignalFrameStart();
    if (!m.IsLogoRunning()) m.Proceed(period, config.Clock, config.Clock);
    m.UpdateScreen(false);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  const uint8_t* Ram() { return m.Memory()->MainRam(); }

  PackedResources resources;
  FrameTarget frame;
  machine::Machine m;
  machine::ConfigRecord config;
  bool ok = false;
};

}  // namespace pc88test
