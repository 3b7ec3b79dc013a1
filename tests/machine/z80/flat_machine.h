// A Z80 on a flat 64 KB of RAM, with one device answering every port: the
// bench for the vectors, the exerciser and the benchmark. The memory is
// mapped through the processor's page arrays like the machine's own.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/page_map.h"
#include "machine/framework/port_bus.h"
#include "machine/z80/z80_cpu.h"

namespace z80test {

// A single device for every port. Its one input handler and one output handler forward to the in
// and out functions. With no in function a read gives 0xFF, and with no out function a write is
// dropped.
class PortDevice : public machine::ChipDevice {
 public:
  PortDevice() : ChipDevice(machine::MakeDeviceID("PORT")) {}
  const machine::DeviceDesc* GetDesc() const override { return &kDesc; }

  std::function<uint8_t(uint32_t port)> in;
  std::function<void(uint32_t port, uint8_t data)> out;

 private:
  static uint32_t In(machine::ChipDevice* d, uint32_t port) {
    // Handlers are plain functions that get the device as a ChipDevice pointer and cast it back to
    // reach the functions.
    auto* self = static_cast<PortDevice*>(d);
    return self->in ? self->in(port) : 0xFF;
  }
  static void Out(machine::ChipDevice* d, uint32_t port, uint32_t data) {
    auto* self = static_cast<PortDevice*>(d);
    if (self->out) self->out(port, uint8_t(data));
  }
  // One handler in each table, so every connector that uses this device names handler 0.
  static constexpr machine::PortInHandler kIn[] = {&In};
  static constexpr machine::PortOutHandler kOut[] = {&Out};
  static constexpr machine::DeviceDesc kDesc = {kIn, kOut};
};

struct FlatMachine {
  FlatMachine() {
    bus.Init(machine::PortBus::kMainPorts, &registry);
    // Memory covers 0x10000 bytes, and is mapped through the processor's read and write page
    // arrays.
    memory.Init(0x10000, cpu.ReadPages(), cpu.WritePages());
    int slot = memory.Connect(this, false);
    // The whole 64 KB is mapped to ram for both reading and writing. ram is built before this body
    // runs, since it is a member.
    memory.AllocRead(slot, 0, 0x10000, ram.data());
    memory.AllocWrite(slot, 0, 0x10000, ram.data());
    // The processor itself takes the outputs to 0x108 (handler 0) and 0x109 (handler 1). The
    // all-zero entry ends the list.
    static constexpr machine::Connector kCpuPorts[] = {
        {0x108, machine::kConnectOut, 0}, {0x109, machine::kConnectOut, 1}, {0, 0, 0}};
    bus.Connect(&cpu, kCpuPorts);
    // 256 inputs and 256 outputs make 512 connectors. t{} leaves entry 512 all zero, which ends
    // the list.
    static const auto kAllPorts = [] {
      std::array<machine::Connector, 513> t{};
      for (int p = 0; p < 256; ++p) {
        t[2 * p] = {uint16_t(p), machine::kConnectIn, 0};
        t[2 * p + 1] = {uint16_t(p), machine::kConnectOut, 0};
      }
      return t;
    }();
    bus.Connect(&ports, kAllPorts.data());
    // The processor is set up last, once memory and the bus are connected.
    cpu.Init(&memory, &bus, machine::Z80Cpu::kMainAckPort);
  }

  machine::DeviceRegistry registry;
  machine::PortBus bus;
  machine::MemoryManager memory;
  machine::Z80Cpu cpu{machine::Z80Cpu::kMainID};
  PortDevice ports;
  // Starts as 64 KB of zeros.
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
};

}  // namespace z80test
