// OPN port devices on a bus with emulated time: port decoding, the OPN
// restrictions, timers to the tick with their interrupt and its mask, the
// joystick lines, and the state record.
#include "machine/sound/opn_port.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "machine/sound/sound_mixer.h"
#include "sound_test_util.h"

namespace machine {
namespace {

// A board on a bus with emulated time and a listener on the interrupt port.
struct Board {
  Board() {
    bus.Init(PortBus::kMainPorts, nullptr);
    bus.Connect(&listener, listener.Table());
  }
  void Start(bool opna, bool present = true) {
    opn.SetPresent(present);
    opn.SetOpnaMode(opna);
    ASSERT_TRUE(opn.Init(&bus, 0x104, 0x10C, 0x80, &m));
    ASSERT_TRUE(bus.Connect(&opn, OpnPort::kOpn1Connectors));
    bus.Out(0x108, 0);  // machine reset
  }
  void W(uint32_t a, uint32_t v) {
    bus.Out(0x44, a);
    bus.Out(0x45, v);
  }
  void WEx(uint32_t a, uint32_t v) {
    bus.Out(0x46, a);
    bus.Out(0x47, v);
  }
  uint32_t R(uint32_t a) {
    bus.Out(0x44, a);
    return bus.In(0x45);
  }
  // Four bytes of ADPCM playing about a nibble a frame, so the first mix
  // that reaches them ends them; only the end-of-data flag interrupts.
  void PlayShortSample() {
    opn.SetRate(SoundMixer::kRenderRate);
    W(0x29, 0x05);     // timer A and end of data
    WEx(0x10, 0x00);   // every flag passes
    WEx(0x01, 0xC0);
    for (uint32_t a : {0x02u, 0x03u, 0x04u, 0x05u}) WEx(a, 0);
    WEx(0x00, 0x60);   // memory write: the fourth byte reaches the stop
    for (int i = 0; i < 4; ++i) WEx(0x08, 0x77);
    WEx(0x10, 0x80);   // clear that end flag
    WEx(0x00, 0x00);
    WEx(0x09, 0xFF);
    WEx(0x0A, 0xFF);
    WEx(0x0B, 0xFF);
    WEx(0x00, 0xA0);   // play
  }
  // Timer A of one count: its interrupt follows within two ticks.
  void FireTimerA() {
    W(0x24, 0xFF);
    W(0x25, 0x03);
    W(0x27, 0x05);
    m.Proceed(3);
  }
  std::vector<uint8_t> Record() {
    std::vector<uint8_t> r(opn.GetStatusSize());
    EXPECT_TRUE(opn.SaveStatus(r.data()));
    return r;
  }
  // Runs tick by tick; after each interrupt the program clears the flag.
  void RunUntilInterrupts(size_t count, uint32_t clear) {
    for (int guard = 0; listener.writes.size() < count && guard < 200000; ++guard) {
      size_t before = listener.writes.size();
      m.Proceed(1);
      if (listener.writes.size() != before) W(0x27, clear);
    }
  }

  soundtest::TimeOnlyMachine m;
  PortBus bus;
  soundtest::Listener listener{&m, 0x104, 0x10C};
  OpnPort opn{MakeDeviceID("OPN1")};
};

struct PortFixture : ::testing::Test, Board {};

constexpr double kCountA = 144 / 7.9872;   // 18.03 us
constexpr double kCountB = 2304 / 7.9872;  // 288.5 us

TEST_F(PortFixture, TimersInterruptToTheTick) {
  struct Case {
    const char* timer;
    uint32_t value;
    double period_us;  // the datasheet's: 144 (timer A) or 2304 (B) master clocks a count
  } cases[] = {
      {"A", 0, 1024 * kCountA}, {"A", 512, 512 * kCountA}, {"A", 1000, 24 * kCountA},
      {"B", 0, 256 * kCountB},  {"B", 200, 56 * kCountB},
  };
  for (const Case& c : cases) {
    Board f;
    f.Start(true);
    bool a = c.timer[0] == 'A';
    if (a) {
      f.W(0x24, c.value >> 2);
      f.W(0x25, c.value & 3);
    } else {
      f.W(0x26, c.value);
    }
    int32_t t0 = f.m.GetTime();
    f.W(0x27, a ? 0x05 : 0x0A);
    f.RunUntilInterrupts(8, a ? 0x15 : 0x2A);
    ASSERT_EQ(f.listener.writes.size(), 8u) << c.timer << c.value;
    for (int n = 1; n <= 8; ++n) {
      double expected = t0 + std::ceil(n * c.period_us / 10);
      EXPECT_NEAR(f.listener.writes[n - 1], expected, 1) << c.timer << c.value << " interrupt " << n;
    }
  }
}

TEST_F(PortFixture, WritingTimerControlArmsAnEventRoundedUpToWholeTicks) {
  Start(true);
  W(0x24, 0xFF);
  W(0x25, 0x03);  // one count: 18 us
  W(0x27, 0x01);
  ASSERT_GE(m.LastIndex(), 0);
  const ScheduledEvent& e = m.Record(m.LastIndex());
  EXPECT_EQ(e.instance, &opn);
  EXPECT_EQ(e.time - m.GetTime(), 2);
}

TEST_F(PortFixture, AnInterruptRaisedWhileMaskedIsSignalledWhenUnmasked) {
  Start(true);
  bus.Out(0x32, 0x80);  // masked
  W(0x24, 0xF0);
  W(0x27, 0x05);
  m.Proceed(500);
  EXPECT_TRUE(listener.writes.empty());
  EXPECT_EQ(bus.In(0x44) & 1, 1u);  // the flag is up all the same
  bus.Out(0x32, 0x00);
  ASSERT_EQ(listener.writes.size(), 1u);
  EXPECT_EQ(listener.writes[0], m.GetTime());
  bus.Out(0x32, 0x00);  // already signalled: nothing more
  EXPECT_EQ(listener.writes.size(), 1u);
}

// The sound feeder renders the chip on its own thread when the output runs
// low; what the chip raises there reaches the interrupt controller only from
// the emulation side.
TEST_F(PortFixture, AnEndRaisedOnTheFeederComesBeforeALaterLineChange) {
  struct Case {
    const char* change;
    std::function<void(Board&)> apply;
  } cases[] = {
      {"flags cleared", [](Board& f) { f.WEx(0x10, 0x80); }},
      {"machine reset", [](Board& f) { f.bus.Out(0x108, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Board f;
    f.Start(true);
    f.PlayShortSample();
    size_t before = f.listener.writes.size();
    std::thread([&] {
      std::vector<int32_t> frames(2 * 64);
      f.opn.Mix(frames.data(), 64);
    }).join();
    EXPECT_EQ(f.bus.In(0x46) & kStatusEndOfData, kStatusEndOfData);
    EXPECT_EQ(f.listener.writes.size(), before);  // nothing from the feeder's thread

    // The end came first, so it is signalled before the change takes effect,
    // and never again after it.
    c.apply(f);
    EXPECT_EQ(f.listener.writes.size(), before + 1);
    f.W(0x27, 0x00);
    EXPECT_EQ(f.listener.writes.size(), before + 1);
    // The line is down: the next interrupt is signalled.
    f.FireTimerA();
    EXPECT_EQ(f.listener.writes.size(), before + 2);
  }
}

TEST_F(PortFixture, AnEndRaisedOnTheFeederIsSignalledByTheNextUpdateCheck) {
  // Timers stopped and no register written: only the mixer's update check
  // runs on the emulation side.
  Start(true);
  SoundMixer mixer;
  ASSERT_TRUE(mixer.Init(&m, &m, 44100, 256));
  ASSERT_TRUE(opn.Connect(&mixer));
  PlayShortSample();
  size_t before = listener.writes.size();
  std::thread([&] {
    std::vector<int16_t> out(2 * 1000);
    mixer.Output()->Get(out.data(), 1000);  // past the ring's silence into the chip
  }).join();
  EXPECT_EQ(bus.In(0x46) & kStatusEndOfData, kStatusEndOfData);
  int32_t t0 = m.GetTime();
  m.Proceed(SoundMixer::kUpdatePeriod);
  ASSERT_EQ(listener.writes.size(), before + 1);
  EXPECT_LE(listener.writes.back() - t0, SoundMixer::kUpdatePeriod);
  opn.Connect(nullptr);
}

TEST_F(PortFixture, ARaiseOnTheEmulationThreadIsSignalledAtOnceWhoeverSyncedLast) {
  Start(true);
  W(0x29, 0x04);  // end of data only
  WEx(0x10, 0x00);
  for (uint32_t a : {0x02u, 0x03u, 0x04u, 0x05u}) WEx(a, 0);
  WEx(0x00, 0x60);
  // The user-interface thread, holding the machine, writes a register.
  std::thread([&] { W(0x07, 0x3F); }).join();
  for (int i = 0; i < 4; ++i) WEx(0x08, 0x77);  // the fourth reaches the stop
  ASSERT_EQ(listener.writes.size(), 1u);
  EXPECT_EQ(listener.writes[0], m.GetTime());
}

TEST_F(PortFixture, DataPortReadsTheJoystickLinesAndTheChipId) {
  listener.pad[0] = 0x3F;
  listener.pad[1] = 0xA5;
  Start(false);
  W(0x0E, 0x12);  // written to the chip, but reads come from the lines
  EXPECT_EQ(R(0x0E), 0x3Fu);
  EXPECT_EQ(R(0x0F), 0xA5u);
  W(0x00, 0x55);
  EXPECT_EQ(R(0x00), 0x55u);
  EXPECT_EQ(R(0xFF), 0u);  // OPN mode
  EXPECT_EQ(bus.In(0x46), 0xFFu);
  EXPECT_EQ(bus.In(0x47), 0xFFu);

  Board g;
  g.Start(true);
  EXPECT_EQ(g.R(0xFF), 1u);  // OPNA mode
  EXPECT_EQ(g.bus.In(0x46) & kStatusReady, 0u);  // masked until 0x110 is written
  g.WEx(0x10, 0x00);
  EXPECT_EQ(g.bus.In(0x46) & kStatusReady, kStatusReady);
}

TEST_F(PortFixture, AnAbsentBoardAnswersFFAndIgnoresWrites) {
  Start(false, false);
  for (uint32_t p : {0x44u, 0x45u, 0x46u, 0x47u}) EXPECT_EQ(bus.In(p), 0xFFu);
  W(0x27, 0x05);
  m.Proceed(5000);
  EXPECT_TRUE(listener.writes.empty());
  EXPECT_EQ(opn.GetStatusSize(), 0u);
}

TEST_F(PortFixture, OpnModeRestrictsWritesAndOpnaModeTakesThemAsWritten) {
  struct Case {
    uint32_t address, value, opn, opna;  // mirror after the write
  } cases[] = {
      {0x10, 0x3F, 0x00, 0x3F},  // rhythm: dropped
      {0x22, 0x0F, 0x00, 0x0F},  // no LFO
      {0x28, 0xF4, 0x00, 0xF4},  // channels 4-6: dropped
      {0x28, 0xF1, 0xF1, 0xF1},
      {0x29, 0x9F, 0x03, 0x9F},
      {0xB4, 0x37, 0xC0, 0x37},  // both outputs, no LFO sensitivity
      {0xB0, 0x3F, 0x3F, 0x3F},
      {0x30, 0x71, 0x71, 0x71},
  };
  for (bool opna : {false, true}) {
    for (const Case& c : cases) {
      Board f;
      f.Start(opna);
      f.W(c.address, c.value);
      EXPECT_EQ(f.Record()[6 + c.address], opna ? c.opna : c.opn)
          << (opna ? "OPNA " : "OPN ") << std::hex << c.address;
    }
  }
}

TEST_F(PortFixture, StateRecordSizesAndRoundTrip) {
  Start(false);
  EXPECT_EQ(opn.GetStatusSize(), 518u);

  Board f;
  f.Start(true);
  EXPECT_EQ(f.opn.GetStatusSize(), 262662u);
  f.W(0xA4, 0x22);
  f.W(0xA0, 0x90);
  f.W(0x07, 0x3E);
  f.W(0x08, 0x0F);
  f.WEx(0x01, 0xC0);
  f.WEx(0x00, 0x60);
  for (int i = 0; i < 100; ++i) f.WEx(0x08, uint32_t(i));
  f.WEx(0x0B, 0x80);
  f.bus.Out(0x32, 0x80);
  f.bus.Out(0x44, 0x2E);  // leave a prescaler address in the latch
  auto saved = f.Record();
  EXPECT_EQ(saved[0], 3);
  EXPECT_EQ(saved[1], 0x2E);
  EXPECT_EQ(saved[5], 0x00);  // line down, masked
  EXPECT_EQ(saved[518 + 50], 50);

  Board g;
  g.Start(true);
  EXPECT_TRUE(g.opn.LoadStatus(saved.data()));
  EXPECT_EQ(g.Record(), saved);

  saved[0] = 2;  // another version
  Board h;
  h.Start(true);
  EXPECT_FALSE(h.opn.LoadStatus(saved.data()));
}

}  // namespace
}  // namespace machine
