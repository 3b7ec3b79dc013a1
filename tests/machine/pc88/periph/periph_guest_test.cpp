// A Z80 running the guest routines of periph_guest.asm: first on a bench of
// its own with the calendar clock, SIO, SIOM and the cassette on one bus,
// then as ROM 0 of the whole machine with the devices as the machine wires
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/page_map.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/beeper.h"
#include "machine/pc88/calendar_clock.h"
#include "machine/pc88/joystick_port.h"
#include "machine/pc88/machine.h"
#include "machine/pc88/machine/pc88_test_util.h"
#include "machine/pc88/signal_ports.h"
#include "machine/pc88/tape_device.h"
#include "machine/pc88/usart_device.h"
#include "machine/z80/z80_cpu.h"
#include "periph_test_util.h"

namespace machine {
namespace {

using periphtest::FixedClock;
using periphtest::PortLog;
using periphtest::T88Builder;
using periphtest::TempDir;

constexpr uint8_t kProgram[] = {
#include "periph_guest.inc"
};

// 96 units of carrier, then "HELLO" at 44 units a byte.
std::vector<uint8_t> HelloTape() {
  return T88Builder().Interval(kT88Mark, 0, 96).Data(96, kT88FastBytes, {'H', 'E', 'L', 'L', 'O'}).End().bytes;
}

constexpr int64_t kHostTime = FixedClock::At(1988, 11, 3, 21, 7, 42);

// What the guest leaves in RAM.
void ExpectGuestResults(const uint8_t* ram) {
  ASSERT_EQ(ram[0xC00F], 0xAA) << "the guest did not finish";
  // 21:07:42 on Thursday the 3rd of November.
  EXPECT_EQ(std::vector<uint8_t>(ram + 0xC000, ram + 0xC005), (std::vector<uint8_t>{0x42, 0x07, 0x21, 0x03, 0xB4}));
  EXPECT_FALSE(ram[0xC008] & UsartDevice::kRxReady);  // SIOM took no PCG byte
  EXPECT_EQ(std::string(ram + 0xC010, ram + 0xC015), "HELLO");
}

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

TEST(PeriphGuest, OnItsOwnBus) {
  TempDir dir;
  Rig rig;
  FixedClock host(kHostTime);
  CalendarClock calendar(&host);
  UsartDevice sio(UsartDevice::kSioID), siom(UsartDevice::kSiomID);
  TapeDevice tape;
  ASSERT_TRUE(rig.bus.Connect(&sio, UsartDevice::kSioConnector));
  ASSERT_TRUE(sio.Init(&rig.bus, kPortIrqSerial, kPortSerialTaken));
  ASSERT_TRUE(rig.bus.Connect(&tape, TapeDevice::kConnector));
  ASSERT_TRUE(tape.Init(&rig, &rig.bus, kPortTapeData));
  ASSERT_TRUE(rig.bus.Connect(&calendar, CalendarClock::kConnector));
  ASSERT_TRUE(rig.bus.Connect(&siom, UsartDevice::kSiomConnector));
  ASSERT_TRUE(siom.Init(&rig.bus, 0, kPortSerialTaken));
  ASSERT_TRUE(tape.Open(dir.Write("hello.t88", HelloTape()).c_str()));
  PortLog bytes(&rig);
  static constexpr Connector kTapeData[] = {{kPortTapeData, kConnectOut, 0}, {0, 0, 0}};
  ASSERT_TRUE(rig.bus.Connect(&bytes, kTapeData));

  while (!rig.cpu.Halted() && rig.GetTime() < 100000) rig.Proceed(10);
  ASSERT_TRUE(rig.cpu.Halted());
  ExpectGuestResults(rig.ram.data());
  EXPECT_FALSE(tape.Motor());
  // Each byte after the first came a tick after the guest took the one
  // before (give or take a slice), not 916 ticks later.
  ASSERT_EQ(bytes.writes.size(), 5u);
  for (size_t i = 1; i < 5; ++i) EXPECT_LE(bytes.writes[i].first - bytes.writes[i - 1].first, 3 * Rig::kMaxSlice);
}

// A title's configuration at 4 MHz; only ROM 0 is given, so the program is
// all of it.
struct MachineRig {
  explicit MachineRig(const char* tape_path) {
    resources.Add("BOOT", kProgram);
    ScopedResourceSource scope(resources);
    ok = m.Init(nullptr, nullptr, &tape) && tape.Open(tape_path);
    if (!ok) return;
    m.Calendar()->SetHostClock(&host);
    config.Flags = 0x40400003;
    config.Clock = 40;
    config.CpuClockMode = 1;
    config.DipSwitch = 0x725;
    config.BASIC = 0x31;
    m.ApplyConfig(config);
    m.Reset();
  }
  void Frame() { m.Proceed(1666, config.Clock, config.Clock); }

  pc88test::PackedResources resources;
  FixedClock host{kHostTime};
  TapeDevice tape;  // lent to the machine, so it outlives it
  Machine m;
  ConfigRecord config;
  bool ok = false;
};

TEST(PeriphGuest, InTheMachine) {
  TempDir dir;
  MachineRig r(dir.Write("hello.t88", HelloTape()).c_str());
  ASSERT_TRUE(r.ok);
  PortLog bytes(&r.m);
  static constexpr Connector kTapeData[] = {{kPortTapeData, kConnectOut, 0}, {0, 0, 0}};
  ASSERT_TRUE(r.m.MainBus().Connect(&bytes, kTapeData));
  for (int frame = 0; frame < 10 && !r.m.Cpu1().Halted(); ++frame) r.Frame();
  ASSERT_TRUE(r.m.Cpu1().Halted());
  ExpectGuestResults(r.m.Memory()->MainRam());
  EXPECT_FALSE(r.tape.Motor());
  // The machine cuts its slices at the tape's events: a byte read brings the
  // next one a tick later.
  ASSERT_EQ(bytes.writes.size(), 5u);
  for (size_t i = 1; i < 5; ++i) EXPECT_LE(bytes.writes[i].first - bytes.writes[i - 1].first, 3) << i;

  // The tape is registered once for its two connections; every record of
  // the peripherals goes into the state block and comes back.
  EXPECT_EQ(r.m.Registry().Find(TapeDevice::kID), &r.tape);
  std::vector<uint8_t> block(r.m.Registry().GetStatusSize());
  ASSERT_TRUE(r.m.Registry().SaveStatus(block.data(), block.size()));
  std::vector<std::string> ids;
  for (size_t p = 0; ReadLE32(&block[p]); p += 8 + ((ReadLE32(&block[p + 4]) + 3) & ~3u))
    ids.push_back(std::string(reinterpret_cast<const char*>(&block[p]), 4));
  for (const char* id : {"TAPE", "SIO ", "CALN", "BEEP", "SIOM"})
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  EXPECT_TRUE(r.m.Registry().LoadStatus(block.data(), block.size()));
}

class FixedPad final : public PadSource {
 public:
  uint16_t GetState() override { return 0x0101; }  // up, button 1
};

TEST(PeriphGuest, ConfigurationReachesTheBeeperAndTheJoystickPort) {
  TempDir dir;
  MachineRig r(dir.Write("hello.t88", HelloTape()).c_str());
  ASSERT_TRUE(r.ok);
  FixedPad pad;
  r.m.Joystick()->SetPad(&pad);
  PortBus& bus = r.m.MainBus();
  struct Case {
    uint32_t flags;
    uint32_t beeper;   // after OUT 0x40 <- 0xA0
    uint32_t a, b;     // pad ports
  } cases[] = {
      {0, 0xA0, 0xFF, 0xFF},
      {kFlagJoystick, 0xA0, 0xFE, 0xFE},
      {kFlagJoystick | kFlagJoystickMode1, 0xA0, 0xFE, 0xFD},
      {kFlagBeeperMask20, 0x20, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    r.config.Flags = c.flags;
    r.m.ApplyConfig(r.config);
    bus.Out(0x40, 0xA0);
    EXPECT_EQ(r.m.Beep()->Value(), c.beeper);
    bus.Out(kPortVrtc, 1);
    EXPECT_EQ(bus.In(kPortPadA), c.a);
    EXPECT_EQ(bus.In(kPortPadB), c.b);
  }
  // The reset sequence silences the beeper and resets both serial ports.
  bus.Out(0x21, 0x4E);
  r.m.Reset();
  EXPECT_EQ(r.m.Beep()->Value(), 0u);
  EXPECT_EQ(r.m.Sio()->GetState(), UsartDevice::kExpectMode);
}

}  // namespace
}  // namespace machine
