// Two Z80s on their own buses with a real disk sub-system board between
// them, wired as the machine wires them: the main processor on 64 KB of flat
// RAM, the sub processor on the board's memory, whose ROM comes from a
// "BOOT" resource made here. Slices are chosen as the machine chooses them.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/disk/sub_board.h"
#include "machine/framework/device_registry.h"
#include "machine/framework/page_map.h"
#include "machine/framework/port_bus.h"
#include "machine/stream/resource_key.h"
#include "machine/stream/resource_stream.h"
#include "machine/z80/z80_cpu.h"
#include "tools/rcpack/resource_packer.h"

namespace boardtest {

// Resources by name, packed as the build packs the program's own.
class Resources : public machine::ResourceSource {
 public:
  void Add(const std::string& name, const std::vector<uint8_t>& content) {
    rcpack::Key key;
    std::memcpy(key.data(), machine::kResourceKey, key.size());
    table_[name] = rcpack::PackResource(content, key, machine::kResourceMask);
  }
  void Remove(const std::string& name) { table_.erase(name); }
  std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
    auto it = table_.find(std::string(name));
    if (it == table_.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
  }

 private:
  std::map<std::string, std::vector<uint8_t>> table_;
};

// A BOOT holding `sub_rom` where the board reads it, the rest 0xFF.
inline std::vector<uint8_t> BootWith(std::span<const uint8_t> sub_rom) {
  std::vector<uint8_t> boot(machine::SubBoard::kRomOffsetInBoot, 0xFF);
  boot.insert(boot.end(), sub_rom.begin(), sub_rom.end());
  return boot;
}

enum class Mode { kDual, kDualHalf, kIdleSkipped };

struct Rig {
  explicit Rig(std::span<const uint8_t> sub_rom) {
    resources.Add("BOOT", BootWith(sub_rom));
    machine::ScopedResourceSource scope(resources);
    main_bus.Init(machine::PortBus::kMainPorts, &registry);
    sub_bus.Init(machine::PortBus::kSubPorts, &registry);
    main_memory.Init(0x10000, cpu1.ReadPages(), cpu1.WritePages());
    sub_memory.Init(0x10000, cpu2.ReadPages(), cpu2.WritePages());
    int slot = main_memory.Connect(this, false);
    main_memory.AllocRead(slot, 0, 0x10000, ram.data());
    main_memory.AllocWrite(slot, 0, 0x10000, ram.data());

    static constexpr machine::Connector kCpu1[] = {
        {0x108, machine::kConnectOut, 0}, {0x109, machine::kConnectOut, 1}, {0, 0, 0}};
    static constexpr machine::Connector kCpu2[] = {
        {0x100, machine::kConnectOut, 0}, {0x101, machine::kConnectOut, 1}, {0, 0, 0}};
    main_bus.Connect(&cpu1, kCpu1);
    cpu1.Init(&main_memory, &main_bus, machine::Z80Cpu::kMainAckPort);
    main_bus.Connect(&board, machine::SubBoard::kMainConnectors);
    sub_bus.Connect(&cpu2, kCpu2);
    cpu2.Init(&sub_memory, &sub_bus, machine::Z80Cpu::kSubAckPort);
    sub_bus.Connect(&board, machine::SubBoard::kSubConnectors);
    board_ready = board.Init(&sub_memory);
  }

  void LoadMain(std::span<const uint8_t> program, uint16_t at = 0) {
    std::copy(program.begin(), program.end(), ram.begin() + at);
  }

  // One slice of `clocks`, in the mode asked; kIdleSkipped runs the main
  // processor alone while the board reports the unit idle.
  int32_t Slice(Mode mode, int32_t clocks) {
    switch (mode) {
      case Mode::kDualHalf:
        return machine::Z80Cpu::ExecDualHalf(&cpu1, &cpu2, clocks);
      case Mode::kIdleSkipped:
        if (!board.IsBusy()) {
          ++main_only_slices;
          return machine::Z80Cpu::ExecMain(&cpu1, &cpu2, clocks);
        }
        [[fallthrough]];
      default:
        return machine::Z80Cpu::ExecDual(&cpu1, &cpu2, clocks);
    }
  }

  // Runs slices until `done` or `limit` clocks.
  template <typename Done>
  int64_t RunUntil(Mode mode, int32_t slice, int64_t limit, Done&& done) {
    int64_t total = 0;
    while (!done() && total < limit) total += Slice(mode, slice);
    return total;
  }

  Resources resources;
  machine::DeviceRegistry registry;
  machine::PortBus main_bus;
  machine::PortBus sub_bus;
  machine::MemoryManager main_memory;
  machine::MemoryManager sub_memory;
  machine::Z80Cpu cpu1{machine::Z80Cpu::kMainID};
  machine::Z80Cpu cpu2{machine::Z80Cpu::kSubID};
  machine::SubBoard board;
  bool board_ready = false;
  int main_only_slices = 0;
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
};

}  // namespace boardtest
