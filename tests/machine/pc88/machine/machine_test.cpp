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
                      MakeDeviceID("INTC"), MakeDeviceID("SUB "), MakeDeviceID("OPN1"), MakeDeviceID("OPN2"),
                      MakeDeviceID("CPU2"), MakeDeviceID("FDC ")})
    EXPECT_NE(b.m.Registry().Find(id), nullptr) << IdName(id);
  // The state block holds the newest registration first.
  std::vector<uint8_t> block(b.m.Registry().GetStatusSize());
  ASSERT_TRUE(b.m.Registry().SaveStatus(block.data(), block.size()));
  std::vector<std::string> order;
  for (size_t p = 0; ReadLE32(&block[p]);) {
    order.push_back(IdName(ReadLE32(&block[p])));
    p += 8 + ((ReadLE32(&block[p + 4]) + 3) & ~3u);
  }
  // BASE keeps no record, nor OPN2 while its board is absent; SUB, connected
  // to both buses, has one.
  EXPECT_EQ(order, (std::vector<std::string>{"FDC ", "CPU2", "SIOM", "BEEP", "CALN", "OPN1", "SIO ", "SUB ", "INTC",
                                              "MEM1", "DMAC", "CPU1"}));
  // FDC 16468, CPU2 64, SIOM 36, BEEP 8, CALN 20, OPN1 518 (OPN mode, padded), SIO 36,
  // SUB 16400, INTC 12, MEM1 118807 + 4 banks (padded), DMAC 60, CPU1 64, the end.
  EXPECT_EQ(block.size(), (8u + 16468) + (8 + 64) + (8 + 36) + (8 + 8) + (8 + 20) + (8 + 520) + (8 + 36) + (8 + 16400) +
                              (8 + 12) + (8 + 118808 + 4 * 32768) + (8 + 60) + (8 + 64) + 8);
  EXPECT_TRUE(b.m.Registry().LoadStatus(block.data(), block.size()));

  // Damaged blocks change nothing: a record another machine could not have
  // (MEM1 from a machine with other extended RAM), a record its device
  // refuses (MEM1 of another version), a block cut short.
  std::vector<uint8_t> other_size = block;
  size_t mem1 = 0;
  while (IdName(ReadLE32(&block[mem1])) != "MEM1") mem1 += 8 + ((ReadLE32(&block[mem1 + 4]) + 3) & ~3u);
  ASSERT_EQ(IdName(ReadLE32(&block[mem1])), "MEM1");
  WriteLE32(&other_size[mem1 + 4], 118807 + 32768);
  std::vector<uint8_t> other_version = block;
  other_version[mem1 + 8] = 3;
  b.m.Memory()->MainRam()[0x9000] = 0x5A;
  EXPECT_FALSE(b.m.Registry().LoadStatus(other_size.data(), other_size.size()));
  EXPECT_FALSE(b.m.Registry().LoadStatus(other_version.data(), other_version.size()));
  EXPECT_FALSE(b.m.Registry().LoadStatus(block.data(), block.size() - 9));
  EXPECT_EQ(b.m.Memory()->MainRam()[0x9000], 0x5A);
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
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x108),
            (V{"CPU1", "SIOM", "CALN", "OPN2", "OPN1", "SIO ", "SUB ", "INTC", "MEM1", "DMAC", "BASE"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x32), (V{"MEM1", "OPN1"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0xAA), (V{"OPN2"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0x44), (V{"OPN1"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0xAD), (V{"OPN2"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x109), (V{"CPU1"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x10B), (V{"BASE", std::string(4, '\0'), "MEM1"}));  // the joystick port: ID 0
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x102), (V{"INTC"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x5E), (V{"MEM1"}));
  EXPECT_EQ(out_chain(b.m.MainBus(), 0x68), (V{"DMAC"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0x10A), (V{"INTC"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0x31), (V{"BASE"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0x68), (V{"DMAC"}));
  EXPECT_EQ(in_chain(b.m.MainBus(), 0xE2), (V{"MEM1"}));
  EXPECT_EQ(out_chain(b.m.SubBus(), 0x100), (V{"CPU2", "FDC "}));
  EXPECT_EQ(out_chain(b.m.SubBus(), 0x101), (V{"CPU2"}));
  EXPECT_EQ(in_chain(b.m.SubBus(), 0x102), (V{"SUB "}));
  // The 8255 ports are where the two CPUs meet, on both buses.
  for (uint32_t port : {0xFCu, 0xFDu, 0xFEu, 0xFFu}) {
    EXPECT_EQ(out_chain(b.m.MainBus(), port), (V{"SUB "})) << port;
    EXPECT_EQ(out_chain(b.m.SubBus(), port), (V{"SUB "})) << port;
    EXPECT_EQ(b.m.MainBus().SyncFlags()[port], 1) << port;
    EXPECT_EQ(b.m.SubBus().SyncFlags()[port], 1) << port;
  }
  EXPECT_EQ(b.m.MainBus().SyncFlags()[0xFB], 0);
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
  // A clock that does not divide the clocks executed carries the rest: time
  // keeps up with the clocks the CPUs ran (which also count the instructions
  // that open each slice).
  int32_t before = b.m.GetTime();
  uint32_t cpu_before = b.m.GetCpuClock();
  for (int i = 0; i < 50; ++i) b.m.Proceed(7, 3, 3);
  int32_t ticks = b.m.GetTime() - before;
  EXPECT_GE(ticks, 350);
  EXPECT_LT(ticks, 360);
  EXPECT_GE(int64_t(b.m.GetCpuClock() - cpu_before), int64_t(ticks) * 3 - 3);
}

TEST(Machine, SubCpuRunsAsTheModeSays) {
  // After the boot the disk unit sits in its command loop, polling port C.
  MachineBench b;
  ASSERT_TRUE(b.ok);
  b.Frames(20);
  ASSERT_FALSE(b.m.Sub()->IsBusy());
  auto sub_r = [&] { return b.m.Cpu2().GetRegisters().r & 0x7F; };
  auto steps = [&](int32_t ticks) {
    int before = sub_r();
    b.m.Proceed(ticks, 80, 80);
    return (sub_r() - before) & 0x7F;  // instructions CPU2 fetched
  };
  // Skipping the idle sub-system (the title's SubCPUMode): CPU2 stands still
  // but keeps pace.
  EXPECT_EQ(b.m.CpuMode(), Machine::kCpuModeSkipIdleSub | Machine::kCpuModeSubHalf);
  EXPECT_EQ(steps(5), 0);
  EXPECT_EQ(b.m.Cpu2().Clock(), b.m.Cpu1().Clock());
  // A main-side access wakes the board: both run, CPU2 at half rate.
  b.m.MainBus().Out(0xFD, 0);
  EXPECT_TRUE(b.m.Sub()->IsBusy());
  int half = steps(1);
  // Full rate without SubCPUMode, and with SubCpuSpeed 0.
  ConfigRecord c = b.config;
  c.Flags &= ~kFlagSkipIdleSubCpu;
  c.SubCpuSpeed = 0;
  b.m.ApplyConfig(c);
  EXPECT_EQ(b.m.CpuMode(), 0u);
  int full = steps(1);
  EXPECT_GT(half, 0);
  EXPECT_NEAR(full, 2 * half, 2) << half << " " << full;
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
