// The interrupt controller's truth table and acknowledge, and the system
// ports' switch bytes, 600 Hz timer and retrace.
#include <gtest/gtest.h>

#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/interrupt_controller.h"
#include "machine/pc88/system_ports.h"
#include "support/idle_scheduler.h"

namespace machine {
namespace {

// Records what reaches the CPU's interrupt line (pseudo-port 0x109).
class LineProbe : public ChipDevice {
 public:
  LineProbe() : ChipDevice(0) {}
  const DeviceDesc* GetDesc() const override { return &kDesc; }
  std::vector<uint32_t> writes;
  // Reads as 0 until the first write, so a bench where nothing reached the line reports the line
  // low.
  uint32_t Line() const { return writes.empty() ? 0 : writes.back(); }

 private:
  // The descriptor gives only an out-handler, so each OUT to a connected port appends its value
  // here.
  static void Out(ChipDevice* d, uint32_t, uint32_t v) { static_cast<LineProbe*>(d)->writes.push_back(v); }
  static constexpr PortOutHandler kOut[] = {&Out};
  static constexpr DeviceDesc kDesc = {nullptr, kOut};
};

using StillMachine = testsupport::IdleScheduler;

// Wires the probe to pseudo-port 0x109 before the controller, then gives Init 0x109 as the line
// port and 0x100 as the base of the request ports. An OUT of 1 to 0x100+n raises level n, and an
// OUT of 0 withdraws it.
struct IntBench {
  IntBench() {
    bus.Init(PortBus::kMainPorts, &registry);
    // The all-zero entry ends the connector table.
    static constexpr Connector kLine[] = {{0x109, kConnectOut, 0}, {0, 0, 0}};
    bus.Connect(&line, kLine);
    bus.Connect(&intc, InterruptController::kConnectors);
    intc.Init(&bus, 0x109, 0x100);
  }
  DeviceRegistry registry;
  PortBus bus;
  LineProbe line;
  InterruptController intc;
};

TEST(InterruptController, TruthTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> outs;
    uint32_t line, requests;
  };
  // Each pair is an OUT of (port, value). Port 0xE6 bit 1 enables level 1 and bit 0 enables level
  // 2. A request on a level that is not enabled is never latched. A latched level reaches the line
  // only below the value written to 0xE4. For example, level 2 is held back at priority 2 but
  // passes at priority 3.
  const Case cases[] = {
      {"reset", {}, 0, 0},
      {"enabled and allowed", {{0xE6, 2}, {0xE4, 8}, {0x101, 1}}, 1, 0x02},
      {"port 0xE6 = 0 drops a retrace request", {{0xE6, 0}, {0xE4, 8}, {0x101, 1}}, 0, 0},
      {"priority 2 holds level 2 back", {{0xE6, 1}, {0xE4, 2}, {0x102, 1}}, 0, 0x04},
      {"priority 3 lets it through", {{0xE6, 1}, {0xE4, 2}, {0x102, 1}, {0xE4, 3}}, 1, 0x04},
      {"priority 0 blocks all", {{0xE6, 7}, {0xE4, 0}, {0x100, 1}}, 0, 0x01},
      {"priority above 8 allows all", {{0xE6, 0}, {0xE4, 200}, {0x107, 1}}, 1, 0x80},
      {"nothing is enabled before port 0xE6 is written", {{0xE4, 8}, {0x107, 1}}, 0, 0},
      {"levels 3-7 are always enabled", {{0xE6, 0}, {0xE4, 8}, {0x104, 1}}, 1, 0x10},
      {"request withdrawn", {{0xE6, 3}, {0xE4, 8}, {0x102, 1}, {0x102, 0}}, 0, 0},
      {"disabling drops the pending request", {{0xE6, 3}, {0xE4, 8}, {0x102, 1}, {0xE6, 2}}, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh bench per case, so one case's latched requests and masks never reach the next.
    IntBench b;
    for (auto [port, value] : c.outs) b.bus.Out(port, value);
    EXPECT_EQ(b.line.Line(), c.line) << c.what;
    EXPECT_EQ(b.intc.Requests(), c.requests) << c.what;
  }
}

// Reading 0x10A returns twice the lowest pending level, clears that request, drops the line and
// sets the priority mask to 0. Only a fresh write to 0xE4 opens the mask again.
TEST(InterruptController, AcknowledgeServesTheLowestLevel) {
  IntBench b;
  b.bus.Out(0xE6, 3);  // levels 1 and 2
  b.bus.Out(0xE4, 8);
  b.bus.Out(0x102, 1);
  b.bus.Out(0x101, 1);
  EXPECT_EQ(b.line.Line(), 1u);
  EXPECT_EQ(b.bus.In(0x10A), 2u);  // level 1
  EXPECT_EQ(b.line.Line(), 0u);
  EXPECT_EQ(b.intc.PriorityMask(), 0u);
  // Nothing more until port 0xE4 is written again.
  b.bus.Out(0x101, 1);
  EXPECT_EQ(b.line.Line(), 0u);
  EXPECT_EQ(b.bus.In(0x10A), 0u);
  b.bus.Out(0xE4, 8);
  EXPECT_EQ(b.line.Line(), 1u);
  EXPECT_EQ(b.bus.In(0x10A), 2u);
  b.bus.Out(0xE4, 8);
  EXPECT_EQ(b.bus.In(0x10A), 4u);  // level 2
  // With nothing pending the acknowledge changes nothing.
  b.bus.Out(0xE4, 8);
  // With nothing latched, the acknowledge must leave the line untouched. The write count taken
  // here proves it.
  size_t writes = b.line.writes.size();
  EXPECT_EQ(b.bus.In(0x10A), 0u);
  // Priority 8 opens all eight levels, giving mask 0xFF.
  EXPECT_EQ(b.intc.PriorityMask(), 0xFFu);
  EXPECT_EQ(b.line.writes.size(), writes);
  // The same level requested twice is latched once.
  b.bus.Out(0x102, 1);
  b.bus.Out(0x102, 1);
  EXPECT_EQ(b.bus.In(0x10A), 4u);
  b.bus.Out(0xE4, 8);
  EXPECT_EQ(b.bus.In(0x10A), 0u);
}

TEST(InterruptController, StateRecord) {
  IntBench b;
  b.bus.Out(0xE6, 5);
  b.bus.Out(0xE4, 3);
  b.bus.Out(0x100, 1);
  // The record is three little-endian 32-bit words. The third word holds the latched requests.
  uint8_t rec[12];
  ASSERT_TRUE(b.intc.SaveStatus(rec));
  EXPECT_EQ(ReadLE32(rec), 0x07u);
  EXPECT_EQ(ReadLE32(rec + 4), 0xFDu);
  EXPECT_EQ(ReadLE32(rec + 8), 0x01u);
  IntBench other;
  // Load keeps only the low eight bits, so Requests reads 0x01.
  WriteLE32(rec + 8, 0xFFFFFF01);  // wild bits above the eight levels
  ASSERT_TRUE(other.intc.LoadStatus(rec));
  EXPECT_EQ(other.intc.Requests(), 0x01u);
  // Vector 0 is also what an empty acknowledge returns. The Requests check after it shows level 0
  // was really served.
  EXPECT_EQ(other.bus.In(0x10A), 0u);  // level 0 (vector 0)
  EXPECT_EQ(other.intc.Requests(), 0u);
}

// Implements RetraceHook so the retrace's frame hook can be counted in vsyncs.
struct BaseBench : RetraceHook {
  BaseBench() {
    bus.Init(PortBus::kMainPorts, &registry);
    bus.Connect(&base, SystemPorts::kConnectors);
    bus.Connect(&intc, InterruptController::kConnectors);
    base.Init(&bus, &scheduler, this);
    intc.Init(&bus, 0x109, 0x100);
  }
  void OnVSync() override { ++vsyncs; }
  // Sets only these four fields; the rest keep ConfigRecord's defaults. Reset follows ApplyConfig
  // before any port is read.
  void Configure(int32_t basic, int32_t switches, int32_t clock, uint32_t flags = 0) {
    ConfigRecord c;
    c.BASIC = basic;
    c.DipSwitch = switches;
    c.Clock = clock;
    c.Flags = flags;
    base.ApplyConfig(c);
    base.Reset();
  }
  DeviceRegistry registry;
  PortBus bus;
  StillMachine scheduler;
  SystemPorts base;
  InterruptController intc;
  int vsyncs = 0;
};

TEST(SystemPorts, SwitchBytes) {
  struct Case {
    int32_t basic, switches, clock;
    uint32_t flags;
    bool disk;
    uint8_t p30, p31, p40, p6e;
  };
  // Port 0x6E bit 7 follows the clock. It is clear for 80 and 0, and set for 40 and -40.
  const Case cases[] = {
      {0x31, 0x725, 80, 0, true, 0xCB, 0x79, 0xD5, 0x7F},
      {0x31, 0x725, 40, 0, true, 0xCB, 0x79, 0xD5, 0xFF},
      {0x31, 0x725, -40, 0, true, 0xCB, 0x79, 0xD5, 0xFF},
      {0x31, 0x725, 0, 0, true, 0xCB, 0x79, 0xD5, 0x7F},
      {0x00, 0x725, 80, 0, false, 0xCA, 0xB9, 0xDD, 0x7F},
      {0x21, 0x000, 80, 0, true, 0xC1, 0xC0, 0xD5, 0x7F},
      {0x02, 0x81F, 80, 0, true, 0xFF, 0x80, 0xDF, 0x7F},
      {0x00, 0x000, 80, kFlagSystemPortOption, true, 0xC0, 0x80, 0xD7, 0x7F},
  };
  for (const Case& c : cases) {
    BaseBench b;
    // Set before Configure, whose Reset comes before the switch bytes are read.
    b.base.SetDiskBoot(c.disk);
    b.Configure(c.basic, c.switches, c.clock, c.flags);
    EXPECT_EQ(b.bus.In(0x30), c.p30) << std::hex << c.basic << " " << c.switches;
    EXPECT_EQ(b.bus.In(0x31), c.p31) << std::hex << c.basic << " " << c.switches;
    EXPECT_EQ(b.bus.In(0x40), c.p40) << std::hex << c.basic << " " << c.switches;
    EXPECT_EQ(b.bus.In(0x6E), c.p6e) << c.clock;
  }
  // Before any configuration the ports read as a machine in BASIC mode 0x31.
  BaseBench fresh;
  EXPECT_EQ(fresh.bus.In(0x30), 0xCB);
  EXPECT_EQ(fresh.bus.In(0x31), 0x79);
  EXPECT_EQ(fresh.bus.In(0x6E), 0xFF);
}

TEST(SystemPorts, TimerAndRetrace) {
  BaseBench b;
  // Enables levels 1 and 2 and opens every priority.
  b.bus.Out(0xE6, 3);
  b.bus.Out(0xE4, 8);
  // The timer asks for level 2 every 167 ticks.
  std::vector<int32_t> at;
  // The scheduler advances one tick at a time. Each timer request is acknowledged as vector 4 and
  // the mask reopened, so the recorded times show a 167-tick period.
  for (int32_t t = 0; t < 520; ++t) {
    b.scheduler.Proceed(1);
    if (b.intc.Requests() & 0x04) {
      at.push_back(b.scheduler.GetTime());
      EXPECT_EQ(b.bus.In(0x10A), 4u);
      b.bus.Out(0xE4, 8);
    }
  }
  EXPECT_EQ(at, (std::vector<int32_t>{167, 334, 501}));

  // Retrace: the frame hook, level 1 and the status bit.
  b.bus.Out(0x10B, 1);
  EXPECT_EQ(b.vsyncs, 1);
  EXPECT_EQ(b.intc.Requests(), 0x02u);
  EXPECT_EQ(b.bus.In(0x40) & 0x20, 0x20u);
  b.bus.Out(0x10B, 0);
  EXPECT_EQ(b.vsyncs, 1);
  EXPECT_EQ(b.bus.In(0x40) & 0x20, 0u);
  // A reset clears the retrace bit.
  b.bus.Out(0x10B, 1);
  // The reset pseudo-port clears bit 5 even though the retrace line was last set to 1.
  b.bus.Out(0x108, 0);
  EXPECT_EQ(b.bus.In(0x40) & 0x20, 0u);
}

}  // namespace
}  // namespace machine
