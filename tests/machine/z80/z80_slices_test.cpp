// The two-processor slices: the opening instructions and the slice's count,
// half rate, the main-only mode, HALT, Wait and GetClock, synchronised ports
// met in clock order, and the two traps found by fuzzing (a run at half rate
// on a synchronised port, a reset in the middle of a run).
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "flat_machine.h"
#include "machine/framework/event_scheduler.h"

namespace z80test {
namespace {

using machine::Z80Core;
using machine::Z80Cpu;
using machine::Z80Registers;

// Answers ports 0xFC and 0xFD on both buses, synchronised: one shared latch,
// and a record of every access with the accessing processor's present moment.
class SyncProbe : public machine::ChipDevice {
 public:
  struct Access {
    const Z80Core* cpu;
    uint32_t moment;
    bool out;
  };

  SyncProbe() : ChipDevice(machine::MakeDeviceID("SYNC")) {}
  const machine::DeviceDesc* GetDesc() const override { return &kDesc; }

  // Clocks an IN A,(n) or OUT (n),A has counted when it reaches the port:
  // the present moment there is the moment the instruction began plus these.
  static constexpr uint32_t kPortInstructionClocks = 11;

  uint8_t latch = 0;
  std::vector<Access> log;
  std::function<void(uint32_t port, uint8_t data)> on_out;

 private:
  static Access Record(bool out) {
    const Z80Core* cpu = Z80Core::Running();
    return {cpu, cpu ? cpu->PresentClock() : 0, out};
  }
  static uint32_t In(machine::ChipDevice* d, uint32_t) {
    auto* self = static_cast<SyncProbe*>(d);
    self->log.push_back(Record(false));
    return self->latch;
  }
  static void Out(machine::ChipDevice* d, uint32_t port, uint32_t data) {
    auto* self = static_cast<SyncProbe*>(d);
    self->latch = uint8_t(data);
    self->log.push_back(Record(true));
    if (self->on_out) self->on_out(port, uint8_t(data));
  }
  static constexpr machine::PortInHandler kIn[] = {&In};
  static constexpr machine::PortOutHandler kOut[] = {&Out};
  static constexpr machine::DeviceDesc kDesc = {kIn, kOut};
};

constexpr machine::Connector kSyncPorts[] = {
    {0xFC, machine::kConnectIn | machine::kConnectSync, 0},
    {0xFC, machine::kConnectOut | machine::kConnectSync, 0},
    {0xFD, machine::kConnectIn | machine::kConnectSync, 0},
    {0xFD, machine::kConnectOut | machine::kConnectSync, 0},
    {0, 0, 0}};

struct Slices : ::testing::Test {
  Slices() {
    main.bus.Connect(&probe, kSyncPorts);
    sub.bus.Connect(&probe, kSyncPorts);
  }
  static void Load(FlatMachine& m, uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) m.ram[at++] = b;
  }
  static void Fill(FlatMachine& m, uint8_t byte) { std::fill(m.ram.begin(), m.ram.end(), byte); }
  template <typename F>
  static void Set(FlatMachine& m, F&& f) {
    Z80Registers r = m.cpu.GetRegisters();
    f(r);
    m.cpu.SetRegisters(r);
  }
  Z80Cpu* c1() { return &main.cpu; }
  Z80Cpu* c2() { return &sub.cpu; }

  FlatMachine main;
  FlatMachine sub;
  SyncProbe probe;
};

TEST_F(Slices, DualSliceCountsFromTheEarlierClockAfterTheOpenings) {
  struct Case {
    const char* what;
    uint32_t clock1, clock2;
    uint32_t end1, end2;
  } cases[] = {
      // Openings of 7 (LD A,n) and 4 (NOP) clocks: start 1004, target 1104.
      {"both at 1000", 1000, 1000, 1107, 1104},
      // CPU1 is past the target after its opening and runs no further.
      {"CPU1 ahead at 1200", 1200, 1000, 1207, 1104},
      // Clock counts wrap: the same slice across the 32-bit boundary.
      {"across the wrap", 0xFFFFFFC0u, 0xFFFFFFC0u, 0xFFFFFFC0u + 107, 0xFFFFFFC0u + 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(main, 0x00);
    Fill(sub, 0x00);
    Load(main, 0, {0x3E, 0x12});  // LD A,12h, then NOPs
    Set(main, [](Z80Registers& r) { r = {}; });
    Set(sub, [](Z80Registers& r) { r = {}; });
    main.cpu.SetClock(c.clock1);
    sub.cpu.SetClock(c.clock2);
    EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), 100), 100);
    EXPECT_EQ(main.cpu.Clock(), c.end1);
    EXPECT_EQ(sub.cpu.Clock(), c.end2);
    EXPECT_EQ(Z80Core::Running(), nullptr);
  }
}

TEST_F(Slices, HalfRateCountsEveryOwnClockTwice) {
  Fill(main, 0x00);
  Fill(sub, 0x00);
  EXPECT_EQ(Z80Cpu::ExecDualHalf(c1(), c2(), 100), 100);
  // CPU2's opening NOP takes it to 8, CPU1's to 4: start 4, target 104.
  EXPECT_EQ(main.cpu.Clock(), 104u);
  EXPECT_EQ(sub.cpu.Clock(), 104u);
  EXPECT_EQ(main.cpu.GetRegisters().r, 1 + 25);
  EXPECT_EQ(sub.cpu.GetRegisters().r, 1 + 12);

  // An odd distance spends its odd clock idle: 99 clocks are one idle clock
  // and 49 own clocks, five LD BC,nn of 10, ending at 1 + 5 x 20.
  for (int a = 0; a < 0x100; a += 3) Load(sub, uint16_t(a), {0x01, 0x00, 0x00});
  Slices::Set(sub, [](Z80Registers& r) { r = {}; });
  sub.cpu.SetClock(0);
  sub.cpu.SetClockShift(1);
  EXPECT_EQ(sub.cpu.Run(99), 101);
  EXPECT_EQ(sub.cpu.GetRegisters().r, 5);
  sub.cpu.SetClockShift(0);
}

TEST_F(Slices, RunAtHalfRateOnASynchronisedPortNeverGoesBackwards) {
  Load(sub, 0, {0x00, 0x00, 0xDB, 0xFC, 0x76});  // NOP NOP IN A,(FCh) HALT
  sub.cpu.SetClockShift(1);
  sub.cpu.SetSyncLimit(5);
  EXPECT_EQ(sub.cpu.Run(100), 16);  // stopped where the IN began
  EXPECT_EQ(sub.cpu.Clock(), 16u);
  EXPECT_EQ(sub.cpu.GetRegisters().pc, 2);
  sub.cpu.SetSyncLimit(16);
  EXPECT_EQ(sub.cpu.Run(30), 30);  // the IN (22), then HALT to the end
  EXPECT_EQ(sub.cpu.Clock(), 46u);
  EXPECT_TRUE(sub.cpu.Halted());

  // An odd run whose first instruction stops at once: the idle odd clock,
  // never a clock before the processor's own.
  Slices::Set(sub, [](Z80Registers& r) { r.pc = 2; });
  sub.cpu.SetClock(1000);
  sub.cpu.SetSyncLimit(990);
  EXPECT_EQ(sub.cpu.Run(99), 1);
  EXPECT_EQ(sub.cpu.Clock(), 1001u);
  EXPECT_EQ(sub.cpu.GetRegisters().pc, 2);
}

TEST_F(Slices, BothHaltedTakeOneInstructionEachAndJumpToTheTarget) {
  Fill(main, 0x76);
  Fill(sub, 0x76);
  main.cpu.SetClock(500);
  sub.cpu.SetClock(480);
  EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), 1000), 1000);
  EXPECT_EQ(main.cpu.Clock(), 1480u);
  EXPECT_EQ(sub.cpu.Clock(), 1480u);
  EXPECT_EQ(main.cpu.GetRegisters().r, 2);  // the opening HALT and one in the run
}

TEST_F(Slices, InterruptIsTakenAfterTheOpeningInstruction) {
  Fill(main, 0x76);  // HALT everywhere
  Set(main, [](Z80Registers& r) {
    r.pc = 0x100;
    r.sp = 0x8000;
    r.im = 1;
    r.iff1 = r.iff2 = 1;
  });
  Fill(sub, 0x76);
  EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), 40), 40);
  EXPECT_TRUE(main.cpu.Halted());
  main.bus.Out(0x109, 1);  // raised between slices
  uint32_t before = main.cpu.Clock();
  Z80Cpu::ExecDual(c1(), c2(), 0);
  EXPECT_FALSE(main.cpu.Halted());
  EXPECT_EQ(main.cpu.GetRegisters().pc, 0x38);
  EXPECT_EQ(main.ram[0x7FFE] | main.ram[0x7FFF] << 8, 0x101);  // past the HALT
  EXPECT_EQ(main.cpu.Clock() - before, 48u + 13);
}

TEST_F(Slices, EmptyAndNegativeSlicesCountNothingAndKeepTime) {
  for (int32_t n : {0, -1, -100000}) {
    SCOPED_TRACE(n);
    uint32_t t1 = main.cpu.Clock(), t2 = sub.cpu.Clock();
    EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), n), 0);
    EXPECT_EQ(Z80Cpu::ExecDualHalf(c1(), c2(), n), 0);
    EXPECT_EQ(Z80Cpu::ExecMain(c1(), c2(), n), 0);
    // Only the opening instructions ran.
    EXPECT_EQ(main.cpu.Clock() - t1, 3 * 4u);
    EXPECT_EQ(sub.cpu.Clock(), main.cpu.Clock());  // ExecMain drags CPU2 along
    EXPECT_GT(sub.cpu.Clock() - t2, 0u);
    EXPECT_EQ(main.cpu.Run(n), 0);
  }
}

TEST_F(Slices, MainOnlySliceStopsAtTheFirstSynchronisedAccess) {
  // LD A,5Ah; NOP x3; OUT (FCh),A; HALT
  Load(main, 0, {0x3E, 0x5A, 0x00, 0x00, 0x00, 0xD3, 0xFC, 0x76});
  sub.cpu.SetClock(12345);
  int32_t done = Z80Cpu::ExecMain(c1(), c2(), 1000);
  // The opening (7) counts in CPU1's clock; the slice starts after it and
  // ends where the OUT began.
  EXPECT_EQ(done, 12);
  EXPECT_EQ(main.cpu.Clock(), 7u + 12);
  EXPECT_EQ(main.cpu.GetRegisters().pc, 5);
  EXPECT_TRUE(probe.log.empty());
  EXPECT_EQ(sub.cpu.Clock(), main.cpu.Clock());
  // The next slice opens with the OUT, which passes at its own moment.
  done = Z80Cpu::ExecMain(c1(), c2(), 1000);
  ASSERT_EQ(probe.log.size(), 1u);
  EXPECT_EQ(probe.latch, 0x5A);
  EXPECT_EQ(probe.log[0].moment, 19u + SyncProbe::kPortInstructionClocks);
  EXPECT_EQ(done, 1000);  // then HALT to the end
  EXPECT_EQ(main.cpu.Clock(), 30u + 1000);
  EXPECT_EQ(sub.cpu.Clock(), main.cpu.Clock());
}

// Both processors hammer the synchronised ports with instructions of
// different lengths: every access is made in clock order, and each IN reads
// what the latest OUT before its moment wrote.
TEST_F(Slices, SynchronisedAccessesHappenInClockOrder) {
  // CPU1: loop: OUT (FCh),A; INC A; EX (SP),HL; JR loop   (11 + 4 + 19 + 12)
  Load(main, 0, {0xD3, 0xFC, 0x3C, 0xE3, 0x18, 0xFA});
  Set(main, [](Z80Registers& r) { r.sp = 0x8000; });
  // CPU2: loop: IN A,(FCh); LD (HL),A; INC HL; NOP; IN A,(FDh); JR loop
  Load(sub, 0, {0xDB, 0xFC, 0x77, 0x23, 0x00, 0xDB, 0xFD, 0x18, 0xF7});
  Set(sub, [](Z80Registers& r) { r.hl = 0x4000; });
  for (bool half : {false, true}) {
    SCOPED_TRACE(half ? "half rate" : "same rate");
    probe.log.clear();
    for (int32_t n : {37, 1, 500, 3, 2000, 64, 7, 1500})
      half ? Z80Cpu::ExecDualHalf(c1(), c2(), n) : Z80Cpu::ExecDual(c1(), c2(), n);
    size_t outs = 0, ins = 0, out_of_order = 0;
    uint32_t last = 0;
    for (size_t i = 0; i < probe.log.size(); ++i) {
      const SyncProbe::Access& a = probe.log[i];
      bool sub_cpu = a.cpu == &sub.cpu;
      uint32_t begun = a.moment - (SyncProbe::kPortInstructionClocks << (sub_cpu && half ? 1 : 0));
      if (i && int32_t(begun - last) < 0) ++out_of_order;
      last = begun;
      (a.out ? outs : ins)++;
    }
    EXPECT_EQ(out_of_order, 0u);
    EXPECT_GT(outs, 40u);
    EXPECT_GT(ins, 40u);
  }
}

// A port handler that resets its own processor: the instruction ends, the
// run ends there, and the slice's count stays the clocks up to that moment.
TEST_F(Slices, ResetInTheMiddleOfARunEndsTheRunAtThatMoment) {
  main.ports.out = [&](uint32_t port, uint8_t) {
    if (port == 0x20) main.bus.Out(0x108, 0);
  };
  // At 0x100: NOP x4; OUT (20h),A; INC A x2. DI HALT at 0, where the reset
  // sends it.
  Load(main, 0, {0xF3, 0x76});
  Load(main, 0x100, {0x00, 0x00, 0x00, 0x00, 0xD3, 0x20, 0x3C, 0x3C});
  Set(main, [](Z80Registers& r) {
    r.pc = 0x100;
    r.a = 0x77;
  });
  Fill(sub, 0x00);
  main.cpu.SetClock(5000);
  sub.cpu.SetClock(5000);
  // Openings: NOP each (start 5004); the OUT begins at 5016 and ends at 5027.
  int32_t done = Z80Cpu::ExecDual(c1(), c2(), 1000);
  EXPECT_EQ(done, 5027 - 5004);
  EXPECT_EQ(main.cpu.Clock(), 5027u);
  EXPECT_EQ(sub.cpu.Clock(), 5028u);  // up to the moved target, NOP by NOP
  Z80Registers r = main.cpu.GetRegisters();
  EXPECT_EQ(r.pc, 0);
  EXPECT_EQ(r.a, 0);
  // The next slice goes on from address 0 at the processor's own time.
  EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), 100), 100);
  EXPECT_TRUE(main.cpu.Halted());

  // The same through Run, at half rate too.
  for (uint8_t shift : {0, 1}) {
    SCOPED_TRACE(int(shift));
    Set(main, [](Z80Registers& r) { r.pc = 0x100; });
    main.cpu.SetClock(100);
    main.cpu.SetClockShift(shift);
    EXPECT_EQ(main.cpu.Run(1000), (4 * 4 + 11) << shift);
    EXPECT_EQ(main.cpu.GetRegisters().pc, 0);
    main.cpu.SetClockShift(0);
  }
  // Outside a slice a reset restarts the clock.
  main.bus.Out(0x108, 0);
  EXPECT_EQ(main.cpu.Clock(), 0u);
}

TEST_F(Slices, ResetOfTheOtherProcessorKeepsItsTime) {
  main.ports.out = [&](uint32_t port, uint8_t) {
    if (port == 0x20) sub.bus.Out(0x108, 0);
  };
  Load(main, 0x100, {0x00, 0xD3, 0x20, 0x76});
  Set(main, [](Z80Registers& r) { r.pc = 0x100; });
  Fill(sub, 0x00);
  Set(sub, [](Z80Registers& r) { r.pc = 0x4000; });
  main.cpu.SetClock(90000);
  sub.cpu.SetClock(90000);
  EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), 400), 400);
  EXPECT_EQ(main.cpu.Clock(), 90404u);
  EXPECT_EQ(sub.cpu.Clock(), 90404u);
  EXPECT_LT(sub.cpu.GetRegisters().pc, 0x4000);  // restarted from 0
}

TEST_F(Slices, ResetDuringTheOpeningInstruction) {
  main.ports.out = [&](uint32_t port, uint8_t) {
    if (port == 0x20) main.bus.Out(0x108, 0);
  };
  Fill(main, 0x00);
  Load(main, 0x100, {0xD3, 0x20});
  Set(main, [](Z80Registers& r) {
    r.pc = 0x100;
    r.iff1 = r.iff2 = 1;
    r.im = 1;
  });
  main.bus.Out(0x109, 1);
  main.cpu.SetClock(700);
  sub.cpu.SetClock(700);
  EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), 100), 100);
  // No interrupt accepted after the reset; NOPs from 0 to the target.
  EXPECT_EQ(main.cpu.GetRegisters().iff1, 0);
  EXPECT_EQ(main.cpu.Clock(), 704u + 100 + 3);
  EXPECT_EQ(main.cpu.GetRegisters().pc, (704 + 100 + 3 - 711) / 4);
}

// Wait and GetClock from a port handler, and outside any slice.
TEST_F(Slices, WaitEndsTheRunAndMovesTheTarget) {
  // The slice starts at 4 (the opening NOPs); the OUT at address 8 begins at
  // 32 and reaches its port at 43, 39 clocks into the slice.
  struct Case {
    const char* what;
    int32_t wait;
    int32_t result;
  } cases[] = {
      {"Wait(0) changes nothing", 0, 1000},
      {"a few clocks", 100, 900},
      {"exactly what is left", 1000 - 39, 39},
      {"more than is left ends at the present", 5000, 39},
      {"a negative wait is ignored", -50, 1000},
  };
  std::vector<int32_t> seen;
  int32_t wait = 0;
  main.ports.out = [&](uint32_t port, uint8_t) {
    seen.push_back(Z80Core::GetClock());
    Z80Core::Wait(wait);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(main, 0x00);
    Load(main, 8, {0xD3, 0x20});  // OUT (20h),A
    Set(main, [](Z80Registers& r) { r = {}; });
    Fill(sub, 0x00);
    main.cpu.SetClock(0);
    sub.cpu.SetClock(0);
    wait = c.wait;
    seen.clear();
    EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), 1000), c.result);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 39);
    // CPU2 ran up to the moved target (NOP by NOP).
    int32_t sub_ran = int32_t(sub.cpu.Clock() - 4);
    EXPECT_GE(sub_ran, c.result);
    EXPECT_LT(sub_ran, c.result + 4);
  }
  EXPECT_EQ(Z80Core::GetClock(), 0);
  Z80Core::Wait(100);  // nothing runs: nothing happens

  // In an opening instruction GetClock reads 0, and a Wait shortens the
  // slice before it runs (an event added there fires on time).
  wait = 500;
  seen.clear();
  Fill(main, 0x00);
  Load(main, 0, {0xD3, 0x20});
  Set(main, [](Z80Registers& r) { r = {}; });
  EXPECT_EQ(Z80Cpu::ExecDual(c1(), c2(), 1000), 500);
  EXPECT_EQ(seen, std::vector<int32_t>{0});
  EXPECT_EQ(Z80Cpu::ExecMain(c1(), c2(), 1000), 1000);  // nothing carried over
}

// The slices under an event scheduler, as the machine drives them: the time
// that devices read never steps back, and events fire exactly when due.
template <bool kHalf>
struct PairScheduler : machine::EventScheduler {
  PairScheduler(Z80Cpu* a, Z80Cpu* b, int32_t rate) : c1(a), c2(b), clock(rate) {}
  int32_t Execute(int32_t ticks) override {
    int32_t n = ticks * clock;
    int32_t done = (kHalf ? Z80Cpu::ExecDualHalf(c1, c2, n) : Z80Cpu::ExecDual(c1, c2, n)) + remainder;
    remainder = done % clock;
    return done / clock;
  }
  void Shorten(int32_t ticks) override { Z80Core::Wait(ticks * clock); }
  int32_t GetTicks() override { return (Z80Core::GetClock() + remainder) / clock; }

  Z80Cpu* c1;
  Z80Cpu* c2;
  int32_t clock;
  int32_t remainder = 0;
};

template <bool kHalf>
void SchedulerSeesSteadyTime(Slices& t) {
  PairScheduler<kHalf> machine(t.c1(), t.c2(), 40);
  struct Reading {
    const Z80Core* cpu;
    int32_t time;
  };
  std::vector<Reading> times;
  static PairScheduler<kHalf>* current;
  static int fired, late;
  current = &machine;
  fired = late = 0;
  int count = 0;
  t.probe.on_out = [&](uint32_t, uint8_t) {
    times.push_back({Z80Core::Running(), machine.GetTime()});
    if (++count % 5 == 0) {
      int32_t ticks = count % 3;
      machine.AddEvent(ticks, &machine, [](void*, int32_t due) {
        ++fired;
        if (current->GetTime() != due) ++late;
      }, machine.GetTime() + ticks, false);
    }
  };
  // CPU1 writes its port every 35 clocks, CPU2 every 27 own clocks.
  Slices::Load(t.main, 0, {0xD3, 0xFC, 0x3C, 0x00, 0x00, 0x18, 0xF9});
  Slices::Load(t.sub, 0, {0xD3, 0xFD, 0x00, 0x18, 0xFB});
  for (int frame = 0; frame < 20; ++frame) machine.Proceed(1666);
  t.probe.on_out = nullptr;
  EXPECT_EQ(machine.Now(), 20 * 1666);
  ASSERT_GT(times.size(), 1000u);
  // Each processor's readings never step back, across slices too; at the
  // same rate the two processors' readings together do not either (the
  // present moment at half rate runs the port instruction's own clocks
  // twice, so across processors it may lead by a few clocks).
  size_t back = 0, back_across = 0;
  int32_t last[2] = {times[0].time, times[0].time};
  for (size_t i = 1; i < times.size(); ++i) {
    int side = times[i].cpu == t.c2() ? 1 : 0;
    if (times[i].time < last[side]) ++back;
    if (times[i].time < times[i - 1].time) ++back_across;
    last[side] = times[i].time;
  }
  EXPECT_EQ(back, 0u);
  if (!kHalf) {
    EXPECT_EQ(back_across, 0u);
  }
  EXPECT_GT(fired, 100);
  EXPECT_EQ(late, 0);
}

TEST_F(Slices, SchedulerTimeNeverStepsBackAndEventsFireOnTime) {
  SchedulerSeesSteadyTime<false>(*this);
  main.cpu.SetClock(0);
  sub.cpu.SetClock(0);
  SchedulerSeesSteadyTime<true>(*this);
}

}  // namespace
}  // namespace z80test
