// The machine as built: device IDs and port wiring, the reset port sequence,
// the configuration, frames and the screen hooks; BOOT files that cannot be
// read and a guest that programs wild values.
#include "machine/pc88/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/framework/error_state.h"
#include "machine_fixture.h"

namespace machine {
namespace {

using pc88test::MachineBench;

std::string IdName(DeviceID id) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char(id >> (8 * i));
  return s;
}

TEST(Machine, DevicesAndTheirRecords) {
  MachineBench b;
  ASSERT_TRUE(b.ok);
  for (DeviceID id : {MakeDeviceID("CPU1"), MakeDeviceID("BASE"), MakeDeviceID("DMAC"), MakeDeviceID("MEM1"),
                      MakeDeviceID("INTC"), MakeDeviceID("OPN1"), MakeDeviceID("OPN2"), MakeDeviceID("CPU2")})
    EXPECT_NE(b.m.Registry().Find(id), nullptr) << IdName(id);
  // The state block holds the newest registration first.
  std::vector<uint8_t> block(b.m.Registry().GetStatusSize());
  ASSERT_TRUE(b.m.Registry().SaveStatus(block.data(), block.size()));
  std::vector<std::string> order;
  for (size_t p = 0; ReadLE32(&block[p]);) {
    order.push_back(IdName(ReadLE32(&block[p])));
    p += 8 + ((ReadLE32(&block[p + 4]) + 3) & ~3u);
  }
  // BASE keeps no record, nor OPN2 while its board is absent.
  EXPECT_EQ(order, (std::vector<std::string>{"CPU2", "OPN1", "INTC", "MEM1", "DMAC", "CPU1"}));
  // CPU2 64, OPN1 518 (OPN mode, padded), INTC 12, MEM1 118807 + 4 banks
  // (padded), DMAC 60, CPU1 64, the end.
  EXPECT_EQ(block.size(),
            (8u + 64) + (8 + 520) + (8 + 12) + (8 + 118808 + 4 * 32768) + (8 + 60) + (8 + 64) + 8);
  EXPECT_TRUE(b.m.Registry().LoadStatus(block.data(), block.size()));
}

TEST(Machine, PortChainsFollowTheConnectorTables) {
  MachineBench b;
  ASSERT_TRUE(b.ok);
  auto out_chain = [&](PortBus& bus, uint32_t port) {
    std::vector<std::string> ids;
    for (PortOutNode* n = &bus.OutHeads()[port]; n; n = n->next) ids.push_back(IdName(n->device->GetID()));
    return ids;
  };
  auto in_chain = [&](PortBus& bus, uint32_t port) {
    std::vector<std::string> ids;
    for (PortInNode* n = &bus.InHeads()[port]; n; n = n->next) ids.push_back(IdName(n->device->GetID()));
    return ids;
  };
  using V = std::vector<std::string>;
  // The first device attached is called first, then the newest to the earliest.
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x108), (V{"CPU1", "OPN2", "OPN1", "INTC", "MEM1", "DMAC", "BASE"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x32), (V{"MEM1", "OPN1"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0xAA), (V{"OPN2"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0x44), (V{"OPN1"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0xAD), (V{"OPN2"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x109), (V{"CPU1"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x10B), (V{"BASE", "MEM1"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x102), (V{"INTC"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x5E), (V{"MEM1"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x68), (V{"DMAC"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0x10A), (V{"INTC"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0x31), (V{"BASE"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0x68), (V{"DMAC"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0xE2), (V{"MEM1"}));
  EXPECT_EQ(out_chain(b.m.SubBus(), 0x100), (V{"CPU2"}));
  EXPECT_EQ(out_chain(b.m.SubBus(), 0x101), (V{"CPU2"}));
  EXPECT_EQ(b.m.MainBus().Ports(), 0x111u);
  EXPECT_EQ(b.m.SubBus().Ports(), 0x104u);
}

// Records every OUT of the ports it is attached to.
class OutProbe : public ChipDevice {
 public:
  OutProbe() : ChipDevice(0) {}
  const DeviceDesc* GetDesc() const override { return &kDesc; }
  std::vector<std::pair<uint32_t, uint32_t>> outs;

 private:
  static void Out(ChipDevice* d, uint32_t port, uint32_t v) { static_cast<OutProbe*>(d)->outs.push_back({port, v}); }
  static constexpr PortOutHandler kOut[] = {&Out};
  static constexpr DeviceDesc kDesc = {nullptr, kOut};
};

TEST(Machine, ResetPortSequence) {
  MachineBench b;
  ASSERT_TRUE(b.ok);
  OutProbe main_probe, sub_probe;
  std::vector<Connector> table;
  for (uint16_t p = 0; p < 0x111; ++p) table.push_back({p, kConnectOut, 0});
  table.push_back({0, 0, 0});
  b.m.MainBus().Connect(&main_probe, table.data());
  static constexpr Connector kSubReset[] = {{0x100, kConnectOut, 0}, {0, 0, 0}};
  b.m.SubBus().Connect(&sub_probe, kSubReset);
  b.m.Reset();
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x108, 0x31}, {0x30, 1}, {0x30, 0}, {0x31, 0}, {0x32, 0x80}, {0x34, 0}, {0x35, 0}, {0x40, 0},
      {0x53, 0},     {0x5F, 0}, {0x70, 0}, {0x99, 0}, {0xE2, 0},    {0xE3, 0}, {0xE6, 0}, {0xF1, 1},
  };
  // Leave out the interrupt line, which the controller drives on the way.
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  for (auto o : main_probe.outs)
    if (o.first != kPortCpuIrq) seen.push_back(o);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(sub_probe.outs, (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 0}}));

  // What every program then finds.
  EXPECT_EQ(b.m.Memory()->QueryRead(0x0000), MainMemory::kQueryRom0);
  EXPECT_EQ(b.m.Memory()->QueryRead(0x7FFF), MainMemory::kQueryRom0);
  EXPECT_EQ(b.m.Memory()->QueryWrite(0x0000), MainMemory::kQueryRam);
  EXPECT_EQ(b.m.Intc()->EnableMask(), 0xF8u);
  EXPECT_EQ(b.m.Cpu1().PC(), 0);
  EXPECT_EQ(b.m.Cpu1().Clock(), 0u);
}

TEST(Machine, DmaSeesTheFastTextRamWhenItIsFitted) {
  for (int32_t basic : {0x31, 0x00}) {
    ConfigRecord c = pc88test::TitleConfig();
    c.BASIC = basic;
    MachineBench b(pc88test::ProjectBoot(), c);
    ASSERT_TRUE(b.ok);
    b.m.Memory()->TextRam()[0x300] = 0x11;
    b.m.Memory()->MainRam()[0xF300] = 0x22;
    b.m.MainBus().Out(0x68, 0x04);
    b.m.MainBus().Out(0x64, 0x00);
    b.m.MainBus().Out(0x64, 0xF3);
    b.m.MainBus().Out(0x65, 0x00);
    b.m.MainBus().Out(0x65, 0x80);
    uint8_t byte = 0;
    ASSERT_EQ(b.m.Dma()->RequestRead(2, &byte, 1), 1);
    EXPECT_EQ(byte, basic & 1 ? 0x11 : 0x22) << basic;
  }
}

TEST(Machine, CpuModeFromTheConfiguration) {
  struct Case {
    int32_t sub_speed, clock_mode;
    uint32_t flags;
    uint32_t mode;
  };
  const Case cases[] = {
      {2, 2, 0, 1}, {2, 1, 0, 0}, {0, 2, 0, 0}, {1, 1, 0, 1}, {3, 1, 0, 1},
      {2, 2, kFlagSkipIdleSubCpu, 5}, {0, 1, kFlagSkipIdleSubCpu, 4},
  };
  MachineBench b;
  ASSERT_TRUE(b.ok);
  for (const Case& c : cases) {
    ConfigRecord r = pc88test::TitleConfig();
    r.SubCpuSpeed = c.sub_speed;
    r.CpuClockMode = c.clock_mode;
    r.Flags = c.flags;
    b.m.ApplyConfig(r);
    EXPECT_EQ(b.m.CpuMode(), c.mode) << c.sub_speed << " " << c.clock_mode << " " << c.flags;
  }
}

TEST(Machine, FramesAndTheirTime) {
  MachineBench b;
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.m.GetFramePeriod(), 1666);
  EXPECT_EQ(b.m.Proceed(1666, 80, 120), 1666);
  EXPECT_EQ(b.m.GetTime(), 1666);
  EXPECT_EQ(b.m.GetClockRate(), 80);
  EXPECT_EQ(b.m.GetEffectiveClock(), 120);
  // CPU1 ran the frame's clocks, give or take one instruction per slice.
  uint32_t clocks = b.m.GetCpuClock();
  EXPECT_GE(clocks, 1666u * 80 - 11 * 23);
  EXPECT_LE(clocks, 1666u * 80 + 11 * 23);
  // Clocks below 1 count as 1.
  EXPECT_GE(b.m.Proceed(100, 0, -5), 100);
  EXPECT_EQ(b.m.GetClockRate(), 1);
  EXPECT_EQ(b.m.GetEffectiveClock(), 1);
  // A clock that does not divide the clocks executed carries the rest.
  int32_t before = b.m.GetTime();
  uint32_t cpu_before = b.m.GetCpuClock();
  for (int i = 0; i < 50; ++i) b.m.Proceed(7, 3, 3);
  int32_t ticks = b.m.GetTime() - before;
  EXPECT_GE(ticks, 350);
  EXPECT_NEAR(double(b.m.GetCpuClock() - cpu_before), ticks * 3.0, 3.0);
}

class Lamps : public StatusLamps {
 public:
  void SetDriveLamp(int, bool, bool) override {}
  void Update() override { ++updates; }
  int updates = 0;
};

TEST(Machine, ScreenAndFrameHooks) {
  MachineBench b;
  ASSERT_TRUE(b.ok);
  // Nothing changed and the target ready: an empty rectangle is presented.
  b.m.UpdateScreen(false);
  ASSERT_EQ(b.frame.updates.size(), 1u);
  EXPECT_EQ(b.frame.updates[0].left, 0x7FFF);
  EXPECT_EQ(b.frame.updates[0].top, 0x7FFF);
  EXPECT_EQ(b.frame.updates[0].right, -1);
  EXPECT_EQ(b.frame.updates[0].bottom, -1);
  EXPECT_EQ(b.frame.locks, 1);
  // Flags bit 20: no drawing while the target is neither ready nor asking.
  ConfigRecord c = pc88test::TitleConfig();
  c.Flags |= kFlagDrawWhenReady;
  b.m.ApplyConfig(c);
  b.frame.status = 0;
  b.m.UpdateScreen(false);
  EXPECT_EQ(b.frame.locks, 1);
  EXPECT_EQ(b.frame.updates.size(), 1u);
  b.frame.status = DrawTarget::kFullRefresh;
  b.m.UpdateScreen(false);
  EXPECT_EQ(b.frame.locks, 2);

  // The retrace runs the frame hook: lamps, then the draw target's lamps.
  Lamps lamps;
  b.m.SetStatusLamps(&lamps);
  b.m.MainBus().Out(kPortVrtc, 1);
  EXPECT_EQ(lamps.updates, 1);
  EXPECT_EQ(b.frame.lamps, (std::vector<bool>{true}));
  b.m.SetStatusLamps(nullptr);
  b.m.MainBus().Out(kPortVrtc, 1);
  EXPECT_EQ(b.frame.lamps.size(), 2u);
  EXPECT_FALSE(b.m.IsLogoRunning());

  // The frame start reaches pseudo-port 0x110.
  OutProbe probe;
  static constexpr Connector kFrame[] = {{0x110, kConnectOut, 0}, {0, 0, 0}};
  b.m.MainBus().Connect(&probe, kFrame);
  b.m.SignalFrameStart();
  EXPECT_EQ(probe.outs, (std::vector<std::pair<uint32_t, uint32_t>>{{0x110, 0}}));
}

TEST(Machine, BootFilesThatCannotBeRead) {
  std::vector<uint8_t> boot(pc88test::ProjectBoot().begin(), pc88test::ProjectBoot().end());
  {
    ErrorState::Set(ErrorState::kNone);
    MachineBench b(std::span<const uint8_t>{});
    EXPECT_FALSE(b.ok) << "no BOOT resource";
    EXPECT_EQ(ErrorState::Get(), ErrorState::kGeneral);
  }
  for (size_t size : {size_t(100), size_t(0x8000), size_t(0x10000), size_t(100351)}) {
    ErrorState::Set(ErrorState::kNone);
    MachineBench b(std::span<const uint8_t>(boot.data(), size));
    EXPECT_FALSE(b.ok) << size;
    EXPECT_EQ(ErrorState::Get(), ErrorState::kGeneral) << size;
  }
  // Without bytes 5-6 only ROM 0 is needed; the rest reads as empty ROM.
  boot[5] = 0x00;
  MachineBench b(std::span<const uint8_t>(boot.data(), 0x8000));
  ASSERT_TRUE(b.ok);
  b.m.MainBus().Out(0x31, 0x04);
  EXPECT_EQ(b.m.MainMemoryManager().Read8(0x0010), 0xFFu);
}

TEST(Machine, WildGuestStaysInsideItsBuffers) {
  static const uint8_t kHostile[] = {
#include "hostile.inc"
  };
  MachineBench b(kHostile);
  ASSERT_TRUE(b.ok);
  std::vector<uint8_t> row(0x8000);
  for (int frame = 0; frame < 30; ++frame) {
    b.Frame();
    // A CRT controller would fetch rows now: every channel, every size.
    for (int ch = 0; ch < 4; ++ch) {
      b.m.Dma()->RequestRead(ch, row.data(), int(row.size()));
      b.m.Dma()->RequestWrite(ch, row.data(), int(row.size()));
    }
  }
  EXPECT_GT(b.m.GetCpuClock(), 30u * 1666 * 80 * 95 / 100);
  EXPECT_GE(b.m.GetTime(), 30 * 1666);
  EXPECT_LT(b.m.GetTime(), 30 * 1666 + 30);
  // The state block still saves and loads.
  std::vector<uint8_t> block(b.m.Registry().GetStatusSize());
  ASSERT_TRUE(b.m.Registry().SaveStatus(block.data(), block.size()));
  EXPECT_TRUE(b.m.Registry().LoadStatus(block.data(), block.size()));
}

}  // namespace
}  // namespace machine
