// The debug windows' sources: the port monitor listening beside the devices
// of a bus a Z80 program writes to, the memory viewer's bank views, and the
// mouse port's strobe sequences through a bus.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debugtools/portable/memory_viewer.h"
#include "debugtools/portable/mouse_port.h"
#include "debugtools/portable/port_monitor.h"
#include "debugtools/portable/z80_disassembler.h"
#include "machine/framework/port_bus.h"
#include "machine/z80/flat_machine.h"

namespace debugtools {
namespace {

TEST(PortMonitor, HearsEveryOutBesideTheBusDevicesAndAges) {
  z80test::FlatMachine m;
  std::vector<std::pair<uint32_t, uint8_t>> device_outs;
  m.ports.out = [&](uint32_t port, uint8_t data) { device_outs.push_back({port, data}); };
  PortMonitor monitor;
  ASSERT_TRUE(monitor.Connect(&m.bus));
  EXPECT_EQ(PortMonitor::AgeOf(monitor.Entry(0x31)), PortMonitor::kNever);

  // LD A,12h / OUT (31h),A / LD BC,00FFh / LD A,34h / OUT (C),A / HALT
  const uint8_t program[] = {0x3E, 0x12, 0xD3, 0x31, 0x01, 0xFF, 0x00,
                             0x3E, 0x34, 0xED, 0x79, 0x76};
  std::copy(std::begin(program), std::end(program), m.ram.begin());
  m.cpu.Run(200);
  ASSERT_EQ(device_outs.size(), 2u);  // the devices still get their writes
  EXPECT_EQ(monitor.Entry(0x31), 0x12u);  // age 0
  EXPECT_EQ(monitor.Entry(0xFF), 0x34u);
  EXPECT_EQ(PortMonitor::AgeOf(monitor.Entry(0x30)), PortMonitor::kNever);

  for (int i = 0; i < 254; ++i) monitor.Age();
  EXPECT_EQ(monitor.Entry(0x31), 0xFE000012u);
  monitor.Age();
  EXPECT_EQ(monitor.Entry(0x31), 0xFE000012u);  // stays at the oldest
  EXPECT_EQ(PortMonitor::AgeOf(monitor.Entry(0x30)), PortMonitor::kNever);

  m.bus.Out(0x31, 0x99);
  EXPECT_EQ(monitor.Entry(0x31), 0x99u);

  monitor.Clear();  // every port never written, the last values still shown
  EXPECT_EQ(monitor.Entry(0x31), 0xFF000099u);
  EXPECT_EQ(monitor.Entry(0xFF), 0xFF000034u);
  monitor.Age();
  EXPECT_EQ(monitor.Entry(0x31), 0xFF000099u);
  m.bus.Out(0x31, 0x98);
  EXPECT_EQ(monitor.Entry(0x31), 0x98u);

  monitor.Disconnect();
  m.bus.Out(0x31, 0x55);
  EXPECT_EQ(monitor.Entry(0x31), 0x98u);
  EXPECT_EQ(device_outs.back(), (std::pair<uint32_t, uint8_t>{0x31, 0x55}));
  EXPECT_EQ(m.bus.In(0x31), 0xFFu);  // the monitor answers no IN

  ASSERT_TRUE(monitor.Connect(&m.bus));  // connecting again forgets everything
  EXPECT_EQ(PortMonitor::AgeOf(monitor.Entry(0x31)), PortMonitor::kNever);
}

struct ViewerFixture : ::testing::Test {
  void SetUp() override {
    // Every byte tells where it comes from: area tag in the high nibble of
    // the first of each 1 KB, offset / 1 KB in the second.
    auto fill = [](std::vector<uint8_t>& v, uint8_t tag) {
      for (size_t i = 0; i < v.size(); i += 1024) {
        v[i] = tag;
        v[i + 1] = uint8_t(i >> 10);
      }
    };
    fill(rom, 0xA0), fill(ram, 0xB0), fill(text, 0xC0), fill(sub_rom, 0xD0), fill(sub_ram, 0xE0);
    ViewedMemory mem{rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()),
                     text.data(), uint32_t(text.size()), sub_rom.data(), uint32_t(sub_rom.size()),
                     sub_ram.data(), uint32_t(sub_ram.size())};
    ASSERT_TRUE(viewer.Init(mem));
  }
  // {tag, offset in KB} of what the view shows at an address.
  std::pair<int, int> At(uint32_t address) {
    return {int(viewer.Bus().Read8(address)), int(viewer.Bus().Read8(address + 1))};
  }
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x18000);
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
  std::vector<uint8_t> text = std::vector<uint8_t>(0x1000);
  std::vector<uint8_t> sub_rom = std::vector<uint8_t>(0x2000);
  std::vector<uint8_t> sub_ram = std::vector<uint8_t>(0x4000);
  MemoryViewer viewer;
};

TEST_F(ViewerFixture, BankSelectionsShowTheirAreas) {
  struct Case {
    int kind, variant;
    bool fast;
    uint32_t address;
    int tag, kb;
  } cases[] = {
      {0, 0, false, 0x0000, 0xB0, 0},    {0, 0, false, 0x6000, 0xB0, 24},
      {2, 2, false, 0x0000, 0xA0, 0},    {2, 2, false, 0x5C00, 0xA0, 23},
      {2, 2, false, 0x6000, 0xA0, 24},   {3, 3, false, 0x0400, 0xA0, 65},
      {3, 3, false, 0x6000, 0xA0, 88},   {2, 7, false, 0x6000, 0xA0, 32},
      {2, 8, false, 0x6000, 0xA0, 40},   {2, 10, false, 0x7C00, 0xA0, 63},
      {2, 5, false, 0x6000, 0xB0, 24},   {0, 0, false, 0x8000, 0xB0, 32},
      {0, 0, false, 0xEC00, 0xB0, 59},   {0, 0, false, 0xF000, 0xB0, 60},
      {0, 0, true, 0xF000, 0xC0, 0},     {0, 0, true, 0xFC00, 0xC0, 3},
      {-1, -1, false, 0x0000, 0xD0, 0},  {-1, -1, false, 0x2400, 0xD0, 1},
      {-1, -1, false, 0x4000, 0xE0, 0},  {-1, -1, false, 0x7C00, 0xE0, 15},
      {-1, -1, false, 0x8000, 0xB0, 32},  // the upper half is the main CPU's for every kind
  };
  for (const Case& c : cases) {
    viewer.SelectBank(c.kind, c.variant, 0, 0, c.fast);
    EXPECT_EQ(At(c.address), (std::pair<int, int>{c.tag, c.kb}))
        << "kind " << c.kind << " variant " << c.variant << " at " << std::hex << c.address;
    EXPECT_EQ(viewer.SubSystemView(), c.kind == MemoryViewer::kSubSystem);
  }
}

TEST_F(ViewerFixture, RamIsWritableThroughTheViewRomIsNot) {
  viewer.SelectBank(2, 2, 0, 0, true);
  viewer.Bus().Write8(0x0010, 0x77);  // ROM
  viewer.Bus().Write8(0x8010, 0x66);  // main RAM
  viewer.Bus().Write8(0xF010, 0x55);  // fast text RAM
  EXPECT_EQ(rom[0x10], 0);
  EXPECT_EQ(ram[0x8010], 0x66);
  EXPECT_EQ(text[0x10], 0x55);

  // The disassembler reads through the view.
  rom[0x100] = 0xC3, rom[0x101] = 0x00, rom[0x102] = 0x60;
  Z80Disassembler dasm;
  dasm.Init(&viewer.Bus());
  std::string line;
  EXPECT_EQ(dasm.Disassemble(0x100, line), 0x103u);
  EXPECT_EQ(line, "JP   6000H");
}

TEST(MemoryViewer, MissingOrShortAreasReadFF) {
  std::vector<uint8_t> rom(0x8000, 0x11), ram(0x10000, 0x22);  // ROM 0 only
  ViewedMemory mem;
  mem.rom = rom.data(), mem.rom_size = uint32_t(rom.size());
  mem.ram = ram.data(), mem.ram_size = uint32_t(ram.size());
  MemoryViewer viewer;
  ASSERT_TRUE(viewer.Init(mem));
  viewer.SelectBank(3, 3, 0, 0, true);  // ROM 1 and the text RAM are not there
  EXPECT_EQ(viewer.Bus().Read8(0x0000), 0xFFu);
  EXPECT_EQ(viewer.Bus().Read8(0x6000), 0xFFu);
  EXPECT_EQ(viewer.Bus().Read8(0xF000), 0xFFu);
  EXPECT_EQ(viewer.Bus().Read8(0x8000), 0x22u);
  viewer.SelectBank(-1, -1, 0, 0, false);  // nor the sub-system
  EXPECT_EQ(viewer.Bus().Read8(0x0000), 0xFFu);
  EXPECT_EQ(viewer.Bus().Read8(0x4000), 0xFFu);
}

// Mouse: a source with a queue of movements, and a clock the test moves.
struct Clock : machine::EmulatedTime {
  int32_t now = 1000;
  int32_t GetTime() override { return now; }
};

struct FakeMouse : MouseSource {
  std::vector<std::pair<int32_t, int32_t>> moves;
  uint32_t buttons = 0;
  int refs = 1;
  bool QueryInterface(const InterfaceId& id, void** out) override {
    if (!(id == MouseSource::kId)) return false;
    ++refs;
    *out = static_cast<MouseSource*>(this);
    return true;
  }
  uint32_t AddRef() override { return uint32_t(++refs); }
  uint32_t Release() override { return uint32_t(--refs); }
  void Capture(bool) override {}
  void GetMovement(int32_t* x, int32_t* y) override {
    if (moves.empty()) {
      *x = *y = 0;
      return;
    }
    *x = moves.front().first, *y = moves.front().second;
    moves.erase(moves.begin());
  }
  uint32_t GetButtons() override { return buttons; }
};

// The handlers on a bus: IN 0x40 data, IN 0x41 buttons, OUT 0x40 strobe,
// OUT 0x41 refresh.
struct MouseFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(bus.Init(machine::PortBus::kMainPorts, nullptr));
    static constexpr machine::Connector kPorts[] = {
        {0x40, machine::kConnectIn, MousePort::kInData},
        {0x41, machine::kConnectIn, MousePort::kInButtons},
        {0x40, machine::kConnectOut, MousePort::kOutStrobe},
        {0x41, machine::kConnectOut, MousePort::kOutRefresh},
        {0, 0, 0}};
    ASSERT_TRUE(bus.Connect(&port, kPorts));
    port.Init(&clock);
  }
  uint32_t Strobe(bool on) {
    bus.Out(0x40, on ? 0x40 : 0x00);
    return bus.In(0x40);
  }
  machine::PortBus bus;
  Clock clock;
  FakeMouse mouse;
  MousePort port{machine::MakeDeviceID("MOUS")};
};

TEST_F(MouseFixture, StrobeStepsThroughTheFourNibbles) {
  ASSERT_TRUE(port.SetSource(&mouse));
  mouse.moves = {{0x123, -2}, {5, 6}};
  EXPECT_EQ(Strobe(true), 0xF2u);   // latch: x high (bits above 7 are not sent)
  clock.now += 10;
  EXPECT_EQ(Strobe(false), 0xF3u);  // x low
  clock.now += 10;
  EXPECT_EQ(Strobe(true), 0xFFu);   // y high of -2 (0xFE)
  clock.now += 10;
  EXPECT_EQ(Strobe(false), 0xFEu);  // y low
  clock.now += 10;                  // a read done: the next rising edge latches at once
  EXPECT_EQ(Strobe(true), 0xF0u);   // x high of 5
  EXPECT_TRUE(mouse.moves.empty());

  bus.Out(0x40, 0x40);  // the same bit again changes nothing
  EXPECT_EQ(port.Phase(), 1);

  clock.now += 73;                  // more than 72 ticks after the latch
  EXPECT_EQ(Strobe(false), 0xF0u);  // a falling edge after the time-out does nothing
  EXPECT_EQ(port.Phase(), 1);
  mouse.moves = {{0x7F, 0}};
  EXPECT_EQ(Strobe(true), 0xF7u);   // a rising one latches the next movement
}

TEST_F(MouseFixture, TheTimeOutIsMeasuredAcrossTheTickCounterWrap) {
  ASSERT_TRUE(port.SetSource(&mouse));
  mouse.moves = {{0x12, 0x34}, {0x56, 0x78}};
  clock.now = INT32_MAX - 30;
  EXPECT_EQ(Strobe(true), 0xF1u);  // latch
  clock.now = INT32_MIN + 30;      // 61 ticks on
  EXPECT_EQ(Strobe(false), 0xF2u);
  EXPECT_EQ(port.Phase(), 2);
  clock.now += 50;                 // 111 ticks on: timed out, a new latch
  EXPECT_EQ(Strobe(true), 0xF5u);
  EXPECT_EQ(port.Phase(), 1);
}

TEST_F(MouseFixture, ButtonsReadActiveLowAndNothingWithoutASource) {
  EXPECT_EQ(bus.In(0x41), 0xFFu);
  EXPECT_EQ(Strobe(true), 0xF0u);  // latched 0, 0 without a source
  ASSERT_TRUE(port.SetSource(&mouse));
  mouse.buttons = 1;
  EXPECT_EQ(bus.In(0x41), 0xFEu);
  mouse.buttons = 3;
  EXPECT_EQ(bus.In(0x41), 0xFCu);
}

TEST_F(MouseFixture, JoystickModeComparesWithTheThreshold) {
  machine::ConfigRecord config;
  config.MouseSensibility = 4;
  config.Flags = MousePort::kFlagMouseJoystick;
  port.ApplyConfig(config);
  ASSERT_TRUE(port.SetSource(&mouse));
  mouse.moves = {{-5, 0}, {4, -4}, {3, 3}};
  EXPECT_EQ(bus.In(0x40), 0xF7u);
  EXPECT_EQ(bus.In(0x40), 0xF7u);  // kept until a refresh
  bus.Out(0x41, 0);
  EXPECT_EQ(bus.In(0x40), 0xF9u);  // x >= 4 and y <= -4
  bus.Out(0x41, 0);
  EXPECT_EQ(bus.In(0x40), 0xFFu);  // below the threshold
}

TEST_F(MouseFixture, SourceReferencesAreTakenAndGivenBack) {
  FakeMouse other;
  ASSERT_TRUE(port.SetSource(&mouse));
  EXPECT_EQ(mouse.refs, 2);
  ASSERT_TRUE(port.SetSource(&other));
  EXPECT_EQ(mouse.refs, 1);
  EXPECT_FALSE(port.SetSource(nullptr));
  EXPECT_EQ(other.refs, 1);
  {
    MousePort held(0);
    ASSERT_TRUE(held.SetSource(&mouse));
    EXPECT_EQ(mouse.refs, 2);
  }
  EXPECT_EQ(mouse.refs, 1);
}

}  // namespace
}  // namespace debugtools
