// A Z80 running the guest routines of periph_guest.asm against the calendar
// clock, the cassette and SIO on one bus: the devices as real code sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/page_map.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/calendar_clock.h"
#include "machine/pc88/tape_device.h"
#include "machine/pc88/usart_device.h"
#include "machine/z80/z80_cpu.h"
#include "periph_test_util.h"

namespace machine {
namespace {

namespace fs = std::filesystem;
using periphtest::FixedClock;

constexpr uint8_t kProgram[] = {
#include "periph_guest.inc"
};

// One processor at 4 MHz on flat RAM, driven by the scheduler in slices of
// a few ticks (it cannot cut a slice short, so events are late by at most
// one slice).
class Rig final : public EventScheduler {
 public:
  static constexpr int32_t kClock = 40;  // CPU clocks per tick
  static constexpr int32_t kMaxSlice = 8;

  Rig() {
    bus.Init(PortBus::kMainPorts, &registry);
    memory.Init(0x10000, cpu.ReadPages(), cpu.WritePages());
    int slot = memory.Connect(this, false);
    memory.AllocRead(slot, 0, 0x10000, ram.data());
    memory.AllocWrite(slot, 0, 0x10000, ram.data());
    std::copy(std::begin(kProgram), std::end(kProgram), ram.begin());
    cpu.Init(&memory, &bus, Z80Cpu::kMainAckPort);
    cpu.Reset();
  }
  int32_t Execute(int32_t ticks) override {
    ticks = std::min(ticks, kMaxSlice);
    int32_t clocks = cpu.Run(ticks * kClock) + carry_;
    carry_ = clocks % kClock;
    return clocks / kClock;
  }
  void Shorten(int32_t) override {}
  int32_t GetTicks() override { return 0; }

  DeviceRegistry registry;
  PortBus bus;
  MemoryManager memory;
  Z80Cpu cpu{Z80Cpu::kMainID};
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);

 private:
  int32_t carry_ = 0;
};

TEST(PeriphGuest, ReadsTheCalendarAndLoadsBytesFromTape) {
  fs::path dir = fs::temp_directory_path() / ("periph_guest_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::string path = (dir / "hello.t88").string();
  {
    // Version, 96 units of carrier, "HELLO" at 44 units a byte, end.
    std::vector<uint8_t> t88 = {'P', 'C', '-', '8', '8', '0', '1', ' ', 'T', 'a', 'p', 'e', ' ', 'I',
                                'm', 'a', 'g', 'e', '(', 'T', '8', '8', ')', 0,   1,   0,   2,   0,
                                0,   1,   3,   1,   8,   0,   0,   0,   0,   0,   96,  0,   0,   0,
                                1,   1,   17,  0,   96,  0,   0,   0,   220, 0,   0,   0,   5,   0,
                                0,   1,   'H', 'E', 'L', 'L', 'O', 0,   0,   0,   0};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(t88.data()), t88.size());
  }

  Rig rig;
  FixedClock host(FixedClock::At(1988, 11, 3, 21, 7, 42));
  CalendarClock calendar(&host);
  UsartDevice sio(UsartDevice::kSioID);
  TapeDevice tape;
  ASSERT_TRUE(rig.bus.Connect(&sio, UsartDevice::kSioConnector));
  ASSERT_TRUE(sio.Init(&rig.bus, 0x100, 0x10F));
  ASSERT_TRUE(rig.bus.Connect(&tape, TapeDevice::kConnector));
  ASSERT_TRUE(tape.Init(&rig, &rig.bus, 0x10E));
  ASSERT_TRUE(rig.bus.Connect(&calendar, CalendarClock::kConnector));
  ASSERT_TRUE(tape.Open(path.c_str()));

  while (!rig.cpu.Halted() && rig.GetTime() < 100000) rig.Proceed(10);
  ASSERT_TRUE(rig.cpu.Halted());
  // 21:07:42 on Thursday the 3rd of November.
  EXPECT_EQ(std::vector<uint8_t>(&rig.ram[0x8000], &rig.ram[0x8005]),
            (std::vector<uint8_t>{0x42, 0x07, 0x21, 0x03, 0xB4}));
  EXPECT_EQ(std::string(&rig.ram[0x8010], &rig.ram[0x8015]), "HELLO");
  EXPECT_FALSE(tape.Motor());
  // Each byte after the first came a tick after the guest took the one before.
  EXPECT_GT(rig.GetTime(), 2000 + 916);
  EXPECT_LT(rig.GetTime(), 2000 + 916 + 4 * 2 * Rig::kMaxSlice + 100);

  tape.Close();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace machine
