// A small machine around the CRT controller: a scheduler that lets time run
// without processors, both buses' signal lines, the DMA controller over 64 KB
// of RAM, and the character ROM as a packed resource.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "display_test_util.h"
#include "machine/framework/device_registry.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/crt_controller.h"
#include "machine/pc88/dma_controller.h"
#include "machine/pc88/signal_ports.h"
#include "support/idle_scheduler.h"

namespace displaytest {

using IdleScheduler = testsupport::IdleScheduler;

// Records vertical retrace edges with their times; answers IN 0x40.
class SignalProbe : public machine::ChipDevice {
 public:
  explicit SignalProbe(machine::EventScheduler* s) : ChipDevice(0), scheduler(s) {}
  const machine::DeviceDesc* GetDesc() const override {
    static const machine::PortOutHandler out[] = {&SignalProbe::OnVrtc};
    static const machine::PortInHandler in[] = {&SignalProbe::InStatus};
    static const machine::DeviceDesc desc = {in, out};
    return &desc;
  }
  static const machine::Connector* Connectors() {
    static const machine::Connector table[] = {
        {machine::kPortVrtc, machine::kConnectOut, 0}, {0x40, machine::kConnectIn, 0}, {0, 0, 0}};
    return table;
  }
  static void OnVrtc(ChipDevice* d, uint32_t, uint32_t v) {
    auto* self = static_cast<SignalProbe*>(d);
    if (v) self->retrace_starts.push_back(self->scheduler->GetTime());
  }
  static uint32_t InStatus(ChipDevice* d, uint32_t) { return static_cast<SignalProbe*>(d)->k15 ? 0xFF : 0xFD; }

  machine::EventScheduler* scheduler;
  std::vector<int32_t> retrace_starts;
  bool k15 = false;
};

struct CrtRig {
  IdleScheduler scheduler;
  machine::DeviceRegistry registry;
  machine::PortBus bus;
  machine::DmaController dma;
  machine::CrtController crtc;
  SignalProbe probe{&scheduler};
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
  PackedResources resources;
  std::unique_ptr<machine::ScopedResourceSource> scope;
  Frame frame;
  machine::DrawRect rect = machine::DrawRect::Empty();

  explicit CrtRig(bool k15 = false, std::vector<uint8_t> font = TestFont()) {
    probe.k15 = k15;
    resources.Add("TROM", font);
    scope = std::make_unique<machine::ScopedResourceSource>(resources);
    bus.Init(machine::PortBus::kMainPorts, &registry);
    bus.Connect(&probe, SignalProbe::Connectors());
    bus.Connect(&dma, machine::DmaController::kConnectors);
    bus.Connect(&crtc, machine::CrtController::kConnectors);
    dma.SetReadWindow(ram.data(), 0, 0x10000);
    ok = crtc.Init(&bus, &scheduler, &dma, nullptr);
    bus.Out(machine::kPortReset, 0);
  }
  bool ok = false;

  void Command(uint8_t c) { bus.Out(0x51, c); }
  void Params(std::initializer_list<uint8_t> p) {
    for (uint8_t v : p) bus.Out(0x50, v);
  }
  // Channel 2 from `address`, `bytes` long, autoloading from channel 3.
  void ProgramDma(uint16_t address, uint16_t bytes) {
    bus.Out(0x68, 0x80);  // autoload, channels off, flip-flop cleared
    for (int port : {0x64, 0x66}) {
      bus.Out(port, address & 0xFF);
      bus.Out(port, address >> 8);
      bus.Out(port + 1, (bytes - 1) & 0xFF);
      bus.Out(port + 1, ((bytes - 1) >> 8) | 0x80);  // read from memory
    }
    bus.Out(0x68, 0x84);
  }
  // 80 x 25 with 20 attribute pairs, colour, DMA from 0xF300.
  void Start80x25(uint8_t attr_param = 0x53) {
    ProgramDma(0xF300, 25 * 120);
    Command(0x00);
    Params({0xCE, 0x98, 0x6F, 0x58, attr_param});
    Command(0x20);
  }
  void Run(int32_t ticks) { scheduler.Proceed(ticks); }
  // Runs frames, drawing each as the machine does.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Run(crtc.GetFramePeriod());
      Draw();
    }
  }
  void Draw(bool full = false) {
    rect = machine::DrawRect::Empty();
    crtc.UpdateScreen(frame.Data(), Frame::kWidth, &rect, full);
  }
};

}  // namespace displaytest
