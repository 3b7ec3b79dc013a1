// The scanline scheduler driven by stand-in instructions of known cost, so
// that every event time can be checked to the clock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "console/core/registers.h"
#include "console/system/scheduler.h"
#include "../core/core_fixtures.h"

using namespace console;
using coretest::CartBus;
using coretest::FixedCostSound;
using coretest::SpyPicture;

namespace {

constexpr MasterClock kLine = kLineClocks;

struct SchedulerFixture : ::testing::Test {
  CartBus cart;
  Bus& bus = *cart.bus;
  SpyPicture picture;
  FixedCostSound sound{84};
  Scheduler scheduler{nullptr, &sound, &picture, bus, cart.mapper.get()};

  // Tests that raise this must keep their tolerance windows, written as "+ cost", in step with it.
  int cost = 6;                           // master clocks per stand-in instruction
  // May touch the bus; port reads and DMA starts made here add stall clocks that are not counted
  // in stepped.
  std::function<void()> onStep;           // runs before each instruction
  // Only instruction cost is summed here, so comparing it with the frame length isolates the
  // clocks spent in stalls.
  MasterClock stepped = 0;                // sum of the instructions' costs

  // Register writes made through the bus reach the spy; the HDMA test swaps in its own spy and
  // swaps this one back.
  SchedulerFixture() { bus.SetPpu(&picture); }

  void RunFrames(int frames) {
    for (int f = 0; f < frames; ++f)
      scheduler.RunFrameWith([this] {
        if (onStep) onStep();
        stepped += cost;
        return cost;
      });
  }
  // The current line is stored as a little-endian 16-bit value in the register image.
  int Line() const { return Le16(&bus.registers[reg::kCurrentLine]); }
  // Bit 0 of the lines latch is the NMI line and bit 1 is the IRQ line.
  bool NmiLine() const { return bus.latches[latch::kLines] & 1; }
  bool IrqLine() const { return bus.latches[latch::kLines] & 2; }
  // Frame-relative clock of the instruction about to run.
  MasterClock Now() const { return scheduler.Clock(); }
};

TEST_F(SchedulerFixture, FrameIs357368ClocksIncludingStallsAndPortAccesses) {
  int steps = 0;
  MasterClock extra = 0;
  onStep = [&] {
    if (++steps % 1000 == 0) {
      // Both reads are made every 1000 steps, so extra adds 38 clocks each time.
      bus.ReadIo8(0x2140);  // 32 clocks
      bus.ReadIo8(0x4016);  // 6 clocks
      extra += 38;
    }
    // 100 bytes at 8 clocks each gives the 800 clocks added below.
    if (steps == 20000) {  // one general DMA of 100 bytes
      bus.WriteIo8(0x4305, 100);
      bus.WriteIo8(0x4306, 0);
      bus.WriteIo8(0x4304, 0x7E);
      bus.WriteIo8(0x420B, 0x01);
      extra += 800;
    }
  };
  const MasterClock start = scheduler.Clock();
  RunFrames(3);
  const MasterClock total = stepped + extra;
  // Clock is frame-relative, so whatever was spent past the third frame's end shows up as the
  // final Clock minus the starting one.
  EXPECT_EQ(total, 3 * MasterClock(kFrameClocks) + scheduler.Clock() - start);
  EXPECT_GE(scheduler.Clock(), 0);
  // The overshoot is less than one instruction plus the largest access cost that can come with it.
  EXPECT_LT(scheduler.Clock(), 6 + 38);
  EXPECT_EQ(scheduler.LineStart(), 0);
  // Two sound units per master clock, all of it spent but the last instruction's rest.
  EXPECT_EQ(int64_t(sound.consumed) + scheduler.SoundBudget(), 2 * total);
  // Sound runs in 84-unit calls until the budget is no longer positive, so it ends at most one
  // call short of zero.
  EXPECT_LE(scheduler.SoundBudget(), 0);
  EXPECT_GT(scheduler.SoundBudget(), -84);
}

TEST_F(SchedulerFixture, LinesRunAndVisibleLinesAreDrawnAtTheirEnds) {
  RunFrames(1);
  std::vector<int> want;
  for (int l = 1; l <= 224; ++l) want.push_back(l);
  EXPECT_EQ(picture.renderedLines, want);
  EXPECT_EQ(Line(), 0);
  EXPECT_EQ(bus.registers[reg::kStat78] & 0x80, 0x80);

  picture.renderedLines.clear();
  // With bit 2 set the next frame draws 240 lines.
  bus.WriteIo8(0x2133, 0x04);  // overscan
  RunFrames(1);
  want.clear();
  for (int l = 1; l <= 240; ++l) want.push_back(l);
  EXPECT_EQ(picture.renderedLines, want);
  EXPECT_EQ(bus.registers[reg::kStat78] & 0x80, 0);
}

TEST_F(SchedulerFixture, FrameStartClearsLatchesAndReloadsTheOamAddress) {
  // Sets the OAM reload address to 0x40 before the frame starts.
  bus.WriteIo8(0x2102, 0x40);
  onStep = [&] {
    if (Line() == 100) {
      bus.WriteIo8(0x2104, 1);  // moves the running address
      bus.registers[reg::kStat77] = 0xC0;
      bus.ReadIo8(0x2137);
    }
  };
  RunFrames(1);
  onStep = nullptr;
  // At the end of this frame the running address still differs from the reload value.
  EXPECT_NE(Le16(&bus.latches[latch::kOamAddress]), 0x40);
  // Line 1 of the next frame reloads it and clears the picture status.
  onStep = [&] {
    if (Line() == 2 && onStep) {
      EXPECT_EQ(Le16(&bus.latches[latch::kOamAddress]), 0x40);
      EXPECT_EQ(bus.latches[latch::kOamFlipFlop], 0);
      EXPECT_EQ(bus.registers[reg::kStat77], 0);
      EXPECT_EQ(Le16(&bus.latches[latch::kVCounter]), 0);
      EXPECT_EQ(bus.latches[latch::kVblank], 0);
    }
  };
  RunFrames(1);
}

TEST_F(SchedulerFixture, NmiRisesAtLine225Plus100AndFallsAtLine1) {
  bus.WriteIo8(0x4200, kNmitimenNmi);
  MasterClock rose = -1, fell = -1;
  int flagLine = -1;
  bool wasUp = false;
  onStep = [&] {
    // Records the line on which bit 7 of the $4210 flag first appears; the line itself rises
    // kNmiDelay clocks later.
    if (flagLine < 0 && (bus.latches[latch::kNmiFlag] & 0x80)) flagLine = Line();
    // Now() is sampled before each instruction, so a rise is observed up to one cost after it
    // happens.
    if (NmiLine() && !wasUp && rose < 0) rose = Now();
    if (!NmiLine() && wasUp && fell < 0) fell = Now();
    wasUp = NmiLine();
  };
  RunFrames(2);
  const MasterClock at = 225 * kLine + Scheduler::kNmiDelay;
  EXPECT_GE(rose, at);
  EXPECT_LT(rose, at + cost);
  EXPECT_EQ(flagLine, 225);
  EXPECT_GE(fell, kLine);  // line 1 of the second frame
  EXPECT_LT(fell, kLine + cost);
}

TEST_F(SchedulerFixture, NmiEnabledLateInVblankRisesAfterTheDelay) {
  MasterClock enabledAt = -1, rose = -1;
  onStep = [&] {
    if (Line() == 230 && enabledAt < 0) {
      bus.WriteIo8(0x4200, kNmitimenNmi);
      enabledAt = Now();
    }
    if (NmiLine() && rose < 0) rose = Now();
  };
  RunFrames(1);
  // 100 clocks take 17 instructions of 6 clocks (16 would give only 96), so the rise is seen at
  // 102.
  EXPECT_EQ(rose, enabledAt + 102);  // 100 clocks, rounded up to the next instruction

  // With the flag read away first, enabling raises nothing.
  bus.WriteIo8(0x4200, 0);
  bus.WriteIo8(0x2100, 0);
  enabledAt = rose = -1;
  onStep = [&] {
    if (Line() == 230 && enabledAt < 0) {
      // Reading $4210 clears the flag, so the enable that follows has nothing to raise.
      bus.ReadIo8(0x4210);
      bus.WriteIo8(0x4200, kNmitimenNmi);
      enabledAt = Now();
    }
    if (NmiLine() && rose < 0 && Line() >= 230) rose = Now();
  };
  RunFrames(1);
  EXPECT_EQ(rose, -1);
}

// An IRQ handler stand-in: counts rising IRQ lines with their position and
// acknowledges through $4211.
struct IrqLog {
  std::vector<std::pair<int, MasterClock>> rises;  // line, H position
  // Logs a sample only while the IRQ line is up, then reads $4211, which must show bit 7 and
  // acknowledges, so each rise is logged once.
  void Step(Bus& bus, Scheduler& s) {
    if (!(bus.latches[latch::kLines] & 2)) return;
    rises.push_back({Le16(&bus.registers[reg::kCurrentLine]), s.HPosition()});
    EXPECT_EQ(bus.ReadIo8(0x4211) & 0x80, 0x80);
  }
};

TEST_F(SchedulerFixture, VIrqAtTheStartOfVtimeLine) {
  // VTIME 100 through $4209, then 0x20 in $4200 enables the V-IRQ alone.
  bus.WriteIo8(0x4209, 100);
  bus.WriteIo8(0x4200, 0x20);
  IrqLog log;
  onStep = [&] { log.Step(bus, scheduler); };
  RunFrames(2);
  ASSERT_EQ(log.rises.size(), 2u);
  for (auto& [line, h] : log.rises) {
    EXPECT_EQ(line, 100);
    EXPECT_GE(h, 0);
    // A V-IRQ fires at the start of its line, inside the first instruction.
    EXPECT_LT(h, cost);
  }
  EXPECT_FALSE(IrqLine());
}

TEST_F(SchedulerFixture, HIrqEveryLineAtHtime) {
  struct Case {
    int htime;
    size_t perFrame;
    bool beforeHdmaPoint;
  };
  // HTIME 100 and 0 fire before the HDMA point, 300 after it, and 400 never fires in the frame.
  const Case cases[] = {{100, 262, true}, {300, 262, false}, {0, 262, true}, {400, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.htime);
    // IRQs are disabled while the 9-bit HTIME is written low byte then high, then 0x10 enables
    // only the H-IRQ.
    bus.WriteIo8(0x4200, 0);
    bus.WriteIo8(0x4207, uint8_t(c.htime));
    bus.WriteIo8(0x4208, uint8_t(c.htime >> 8));
    bus.WriteIo8(0x4200, 0x10);
    RunFrames(1);  // settle: the enabling frame may start mid-line
    // Acknowledges any rise left over from the settle frame, so the measured frame starts with the
    // line down.
    bus.ReadIo8(0x4211);
    IrqLog log;
    bool hblankAtRise = false;
    onStep = [&] {
      // The hblank latch is set at the HDMA point, so seeing it while the IRQ is up tells which
      // side of that point the rise falls on.
      if (IrqLine()) hblankAtRise = hblankAtRise || bus.latches[latch::kHblank];
      log.Step(bus, scheduler);
    };
    RunFrames(1);
    onStep = nullptr;
    EXPECT_EQ(log.rises.size(), c.perFrame);
    // HTIME counts dots, which become master clocks by multiplying by 1364 and dividing by 342:
    // htime 100 gives 136400 / 342 = 398 and htime 300 gives 1196.
    const MasterClock at = MasterClock(c.htime) * 1364 / 342;
    for (size_t i = 0; i < log.rises.size(); ++i) {
      EXPECT_EQ(log.rises[i].first, int((i + 0) % 262));
      EXPECT_GE(log.rises[i].second, at);
      EXPECT_LT(log.rises[i].second, at + cost);
    }
    if (c.perFrame) {
      EXPECT_EQ(hblankAtRise, !c.beforeHdmaPoint);
    }
  }
}

TEST_F(SchedulerFixture, HAndVIrqOnlyOnTheVtimeLineAndNotAgainWhileTheLineIsUp) {
  bus.WriteIo8(0x4207, 50);
  bus.WriteIo8(0x4209, 7);
  bus.WriteIo8(0x4200, 0x30);
  IrqLog log;
  onStep = [&] { log.Step(bus, scheduler); };
  RunFrames(2);
  ASSERT_EQ(log.rises.size(), 2u);
  EXPECT_EQ(log.rises[0].first, 7);
  EXPECT_GE(log.rises[0].second, 50 * 1364 / 342);

  // H-IRQ every line, never acknowledged: the line rises once and stays up.
  bus.WriteIo8(0x4200, 0x00);
  // Only the H-IRQ is enabled now, and this test's onStep never reads $4211.
  bus.WriteIo8(0x4200, 0x10);
  int rises = 0;
  // Starts from the line's present state, so a line already up does not count as a rise.
  bool was = IrqLine();
  onStep = [&] {
    if (IrqLine() && !was) ++rises;
    was = IrqLine();
  };
  RunFrames(2);
  EXPECT_EQ(rises, 1);
  EXPECT_TRUE(IrqLine());
  // Timer is the source keeping the shared IRQ line up.
  EXPECT_EQ(scheduler.TestInterruptSource(Scheduler::kSourceTimer), Scheduler::kSourceTimer);
  bus.WriteIo8(0x4200, 0x00);  // IRQ off lowers it
  EXPECT_FALSE(IrqLine());
}

TEST_F(SchedulerFixture, VIrqModeWrittenOnTheVtimeLineFiresAtOnce) {
  bus.WriteIo8(0x4209, 50);
  MasterClock wrote = -1, rose = -1;
  onStep = [&] {
    if (Line() == 50 && wrote < 0 && scheduler.HPosition() > 600) {
      bus.WriteIo8(0x4200, 0x20);
      wrote = Now();
    }
    if (IrqLine() && rose < 0) rose = Now();
  };
  RunFrames(1);
  EXPECT_EQ(rose, wrote + cost);  // asserted right after the writing instruction
}

TEST_F(SchedulerFixture, InterruptSourcesShareTheIrqLine) {
  scheduler.SetInterruptSource(Scheduler::kSourceTimer, true);
  // Setting a source only marks the IRQ as pending and plans an IrqAssert event; the line goes up
  // when the frame runs that event.
  EXPECT_TRUE(scheduler.IrqPending());
  EXPECT_EQ(scheduler.NextEvent(), EventIrqAssert);
  scheduler.SetInterruptSource(Scheduler::kSourceOther, true);
  RunFrames(1);
  EXPECT_TRUE(IrqLine());
  scheduler.SetInterruptSource(Scheduler::kSourceTimer, false);
  EXPECT_TRUE(IrqLine());
  // Only the set sources within the mask asked for are returned, so after timer is cleared only
  // the other source is left.
  EXPECT_EQ(scheduler.TestInterruptSource(6), Scheduler::kSourceOther);
  scheduler.SetInterruptSource(Scheduler::kSourceOther, false);
  EXPECT_FALSE(IrqLine());
  // A value that is not a known source is ignored and leaves nothing pending.
  scheduler.SetInterruptSource(8, true);  // no such source
  EXPECT_FALSE(scheduler.IrqPending());
  EXPECT_EQ(scheduler.TestInterruptSource(0xFF), 0);
}

TEST_F(SchedulerFixture, PlannerPicksTheEarliestEvent) {
  // A fresh scheduler at clock 0 plans the HDMA point first.
  EXPECT_EQ(scheduler.NextEvent(), EventHdmaPoint);
  scheduler.PlanNextEvent();
  EXPECT_EQ(scheduler.NextEventTime(), Scheduler::kHdmaPoint);
  // With the hblank latch already set, the planner skips the HDMA point and plans the line end at
  // kLine.
  bus.latches[latch::kHblank] = 1;
  scheduler.PlanNextEvent();
  EXPECT_EQ(scheduler.NextEvent(), EventLineEnd);
  EXPECT_EQ(scheduler.NextEventTime(), kLine);

  // After 50 clocks, raising the NMI source plans its rise kNmiDelay later, at 150.
  scheduler.AddClocks(50);
  scheduler.SetInterruptSource(Scheduler::kSourceNmi, true);
  EXPECT_EQ(scheduler.NextEvent(), EventNmiAssert);
  EXPECT_EQ(scheduler.NextEventTime(), 150);

  scheduler.Stall(40);  // ends at 90, before the NMI
  scheduler.PlanNextEvent();
  EXPECT_EQ(scheduler.NextEvent(), EventStallEnd);
  EXPECT_EQ(scheduler.NextEventTime(), 90);
  // A second stall adds its length to the first one's end, 90 + 100 = 190, and Clock reads that
  // end; the stall now outlasts the NMI at 150.
  scheduler.Stall(100);  // a second stall extends the first
  scheduler.PlanNextEvent();
  EXPECT_EQ(scheduler.NextEvent(), EventNmiAssert);
  EXPECT_EQ(scheduler.StallEnd(), 190);
  EXPECT_EQ(scheduler.Clock(), 190);
  scheduler.Stall(0);
  EXPECT_EQ(scheduler.Clock(), 190);

  // HTIME writes replan: an H-IRQ before the line end wins over it.
  CartBus other;
  Scheduler fresh(nullptr, nullptr, nullptr, *other.bus, nullptr);
  other.bus->WriteIo8(0x4207, 200);
  other.bus->WriteIo8(0x4200, 0x10);
  EXPECT_EQ(fresh.NextEvent(), EventHIrq);
  // 200 * 1364 / 342 = 797 comes before the line end, so the H-IRQ is planned first.
  EXPECT_EQ(fresh.NextEventTime(), 200 * 1364 / 342);
}

TEST_F(SchedulerFixture, HPositionAfterALineEndIsTheOvershoot) {
  // An odd cost means instructions do not land exactly on line ends, so every line start has an
  // overshoot.
  cost = 7;
  int lastLine = -1;
  std::vector<MasterClock> firsts;
  onStep = [&] {
    if (Line() != lastLine) {
      lastLine = Line();
      // The first H position seen on each new line is the clock by which the last instruction ran
      // past the line end.
      firsts.push_back(scheduler.HPosition());
    }
  };
  RunFrames(1);
  ASSERT_EQ(firsts.size(), 262u);
  for (MasterClock h : firsts) {
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 7);
  }
  // The frame ends with the same overshoot carried over.
  EXPECT_EQ(scheduler.Clock(), firsts.empty() ? 0 : (kFrameClocks + 6) / 7 * 7 - kFrameClocks);
}

// Sets channel 0 to mode 0 toward the work-RAM port, from $7F:0000, with the byte count in
// $4305/$4306, where 0 means 65536; writing bit 0 of $420B starts the transfer at 8 clocks a byte.
void StartDma(Bus& bus, uint16_t bytes) {
  bus.WriteIo8(0x4300, 0x00);
  bus.WriteIo8(0x4301, 0x80);  // work-RAM port
  bus.WriteIo8(0x4302, 0x00);
  bus.WriteIo8(0x4303, 0x00);
  bus.WriteIo8(0x4304, 0x7F);
  bus.WriteIo8(0x4305, uint8_t(bytes));
  bus.WriteIo8(0x4306, uint8_t(bytes >> 8));
  bus.WriteIo8(0x420B, 0x01);
}

TEST_F(SchedulerFixture, StallAcrossVblankDefersTheNmiToItsEnd) {
  bus.WriteIo8(0x4200, kNmitimenNmi);
  MasterClock stallEnd = -1, rose = -1;
  bool flagDuringStall = false;
  onStep = [&] {
    if (Line() == 224 && stallEnd < 0 && scheduler.HPosition() > 1100) {
      StartDma(bus, 4000);  // 32000 clocks: past the start of line 225
      stallEnd = scheduler.StallEnd();
    }
    if (NmiLine() && rose < 0) {
      rose = Now();
      flagDuringStall = bus.latches[latch::kNmiFlag] & 0x80;
    }
  };
  RunFrames(1);
  // Without this the stall would not cover the NMI and the checks below would prove nothing.
  ASSERT_GT(stallEnd, 225 * kLine + Scheduler::kNmiDelay);
  EXPECT_GE(rose, stallEnd);
  EXPECT_LE(rose, stallEnd + cost);  // the stall began inside an instruction
  EXPECT_TRUE(flagDuringStall);
  EXPECT_FALSE(scheduler.NmiDeferred());

  // A stall that ends before V-blank leaves the NMI where it was.
  stallEnd = rose = -1;
  onStep = [&] {
    if (Line() == 200 && stallEnd < 0) {
      StartDma(bus, 100);
      stallEnd = scheduler.StallEnd();
    }
    if (NmiLine() && rose < 0 && Line() >= 225) rose = Now();
  };
  RunFrames(1);
  EXPECT_GE(rose, 225 * kLine + Scheduler::kNmiDelay);
  EXPECT_LT(rose, 225 * kLine + Scheduler::kNmiDelay + cost);
}

TEST_F(SchedulerFixture, StallAcrossTheFrameEndIsRebased) {
  bool started = false;
  MasterClock endBefore = 0;
  onStep = [&] {
    if (Line() == 261 && !started) {
      started = true;
      // 65536 bytes at 8 clocks each is 524288 clocks, more than the rest of the frame.
      StartDma(bus, 0);  // 65536 bytes: 524288 clocks, about a frame and a half
      endBefore = scheduler.StallEnd();
    }
  };
  RunFrames(1);
  ASSERT_TRUE(started);
  EXPECT_TRUE(scheduler.StallActive());
  // The frame end subtracts one frame length from the stall end so that it stays frame-relative.
  EXPECT_EQ(scheduler.StallEnd(), endBefore - kFrameClocks);
  EXPECT_EQ(scheduler.LineStart(), 0);
  EXPECT_GT(scheduler.Clock(), kFrameClocks / 2);  // still inside the stall

  // The next frame runs its lines without instructions until the stall ends.
  stepped = 0;
  const MasterClock start = scheduler.Clock();
  onStep = nullptr;
  RunFrames(1);
  // Instructions run only from the stall's end to the frame's end, so their cost equals the span
  // from start to the final clock.
  EXPECT_EQ(stepped, kFrameClocks + scheduler.Clock() - start);
  // Lines are still drawn while the processor is stalled, 224 in each of the two frames.
  EXPECT_EQ(picture.renderedLines.size(), 2u * 224);
}

TEST_F(SchedulerFixture, HdmaRunsAtTheHdmaPointOfLines0To224) {
  // Logs the line and H position of each register write that reaches the picture unit.
  struct LineSpy : SpyPicture {
    Bus* bus = nullptr;
    Scheduler* s = nullptr;
    std::vector<std::pair<int, MasterClock>> at;
    void WriteRegister(uint16_t address, uint8_t value) override {
      at.push_back({Le16(&bus->registers[reg::kCurrentLine]), s->HPosition()});
      SpyPicture::WriteRegister(address, value);
    }
  } spy;
  spy.bus = &bus;
  spy.s = &scheduler;
  // One repeat entry of 127 lines and one of 127 more, mode 0 to $2110.
  for (int i = 0; i < 300; ++i) bus.workRam[0x4000 + i] = uint8_t(i);
  // 0xFF is a header: bit 7 repeats for a count of 127 lines, one data byte per line; a second
  // header after those 127 bytes covers 127 more.
  bus.workRam[0x4000] = 0xFF;
  bus.workRam[0x4000 + 128] = 0xFF;
  bus.WriteIo8(0x4300, 0x00);
  // Mode 0 from $7E:4000 into $2110; 0x01 in $420C enables HDMA on channel 0.
  bus.WriteIo8(0x4301, 0x10);
  bus.WriteIo8(0x4302, 0x00);
  bus.WriteIo8(0x4303, 0x40);
  bus.WriteIo8(0x4304, 0x7E);
  bus.WriteIo8(0x420C, 0x01);
  bus.SetPpu(&spy);
  const MasterClock before = stepped;
  RunFrames(1);
  ASSERT_EQ(spy.at.size(), 225u);
  for (int l = 0; l < 225; ++l) {
    EXPECT_EQ(spy.at[l].first, l);
    EXPECT_GE(spy.at[l].second, Scheduler::kHdmaPoint);
    EXPECT_LT(spy.at[l].second, Scheduler::kHdmaPoint + cost);
  }
  // Each line's byte stalls 8 clocks: the processor ran that much less.
  EXPECT_EQ(kFrameClocks - (stepped - before), 225 * 8 - scheduler.Clock());
  // Puts the fixture's picture back before the local spy goes out of scope.
  bus.SetPpu(&picture);
}

}  // namespace

namespace {

// Register and latch images from a damaged state: every frame still ends.
TEST_F(SchedulerFixture, WildLineRegistersStillEndEveryFrame) {
  // Each pattern is written over all register, latch and HDMA images to check that time still
  // advances to each frame's end.
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
    SCOPED_TRACE(int(fill));
    bus.registers.fill(fill);
    bus.latches.fill(fill);
    bus.hdma.fill(fill);
    // Acknowledges IRQs on every step so that an IRQ raised by the garbage does not stay up across
    // the frames.
    onStep = [&] { bus.ReadIo8(0x4211); };
    RunFrames(3);
    EXPECT_EQ(scheduler.LineStart(), 0);
    // The bound allows eight of the 524288-clock stalls that a 65536-byte transfer costs, plus one
    // frame.
    EXPECT_LT(scheduler.Clock(), 8 * 524288 + kFrameClocks);
    for (int line : picture.renderedLines) EXPECT_LT(line, kLinesPerFrame);
  }
}

TEST_F(SchedulerFixture, CarryOverRoundTripAndDamagedBlocks) {
  bus.WriteIo8(0x4200, 0x20);
  bus.WriteIo8(0x4209, 0);  // V-IRQ at line 0: pending across the frame end
  RunFrames(1);
  uint8_t clock[Scheduler::kCarryClockSize], carry[Scheduler::kCarryStateSize];
  scheduler.SaveCarryOver(clock, carry);
  ASSERT_TRUE(scheduler.IrqPending());
  const MasterClock at = scheduler.Clock();

  {
    // Building a scheduler on the same bus links it to that bus; loading must restore the clock,
    // the pending IRQ and the plan.
    Scheduler other(nullptr, nullptr, nullptr, bus, nullptr);
    other.LoadCarryOver(clock, carry);
    EXPECT_EQ(other.Clock(), at);
    EXPECT_TRUE(other.IrqPending());
    EXPECT_EQ(other.NextEvent(), EventIrqAssert);
    uint8_t clock2[Scheduler::kCarryClockSize], carry2[Scheduler::kCarryStateSize];
    // Saving again must give the same bytes, so nothing is lost or rebuilt differently on load.
    other.SaveCarryOver(clock2, carry2);
    EXPECT_EQ(std::memcmp(clock, clock2, sizeof clock), 0);
    EXPECT_EQ(std::memcmp(carry, carry2, sizeof carry), 0);
  }
  // Destroying the copy cleared the bus's timing link, so the fixture's scheduler is linked again
  // before further use.
  EXPECT_EQ(bus.Timing(), nullptr);  // the other one unlinked itself
  bus.SetScheduler(&scheduler);

  // Wild blocks are bounded: a frame still ends and time stays in range.
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x80)}) {
    std::memset(clock, fill, sizeof clock);
    std::memset(carry, fill, sizeof carry);
    scheduler.LoadCarryOver(clock, carry);
    // Loaded values are clamped into range whatever the bytes hold.
    EXPECT_GE(scheduler.Clock(), 0);
    EXPECT_LE(scheduler.Clock(), 8 * 524288 + kFrameClocks);
    onStep = nullptr;
    RunFrames(2);
    EXPECT_EQ(scheduler.LineStart(), 0);
  }
}

}  // namespace
