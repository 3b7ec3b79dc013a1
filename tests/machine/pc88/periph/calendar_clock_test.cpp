// The calendar clock driven through its ports as a guest drives it: commands
// strobed on port 0x40 bit 1, bits shifted with bit 2 and read on bit 4,
// against a host clock the test holds still.
#include "machine/pc88/calendar_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"
#include "periph_test_util.h"

namespace machine {
namespace {

using periphtest::FixedClock;

constexpr int kHold = 0, kShift = 1, kTimeSet = 2, kTimeRead = 3, kExtended = 7;

class Calendar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Init(PortBus::kMainPorts, &registry));
    ASSERT_TRUE(bus.Connect(&cal, CalendarClock::kConnector));
  }

  void Strobe() {
    bus.Out(0x40, 0x02);
    bus.Out(0x40, 0x00);
  }
  void ShiftClock() {
    bus.Out(0x40, 0x04);
    bus.Out(0x40, 0x00);
  }
  void Command(int bits) {
    bus.Out(0x10, bits);
    Strobe();
  }
  // The uPD4990A's own commands go through its 4-bit register, least
  // significant bit first, then command 7 runs it.
  void Extended(int command) {
    for (int i = 0; i < 4; ++i) {
      bus.Out(0x10, kExtended | ((command >> i) & 1) << 3);
      ShiftClock();
    }
    bus.Out(0x10, kExtended);
    Strobe();
  }
  std::vector<uint8_t> Read(int bytes) {
    std::vector<uint8_t> out(bytes);
    for (int i = 0; i < bytes * 8; ++i) {
      if (bus.In(0x40) & 0x10) out[i / 8] |= uint8_t(1 << i % 8);
      ShiftClock();
    }
    return out;
  }
  void Write(int command_bits, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
      for (int i = 0; i < 8; ++i) {
        bus.Out(0x10, command_bits | ((b >> i) & 1) << 3);
        ShiftClock();
      }
  }
  std::vector<uint8_t> ReadTime() {
    Command(kTimeRead);
    Command(kShift);
    return Read(5);
  }

  FixedClock clock{FixedClock::At(1986, 3, 15, 13, 45, 30)};
  DeviceRegistry registry;
  PortBus bus;
  CalendarClock cal{&clock};
};

TEST_F(Calendar, TimeReadGivesTheHostTimeInBcdWithBinaryMonthAndWeekday) {
  EXPECT_EQ(bus.In(0x40), 0xEFu);  // no data output yet
  // seconds, minutes, hours, day, month << 4 | weekday (Saturday)
  EXPECT_EQ(ReadTime(), (std::vector<uint8_t>{0x30, 0x45, 0x13, 0x15, 0x36}));
  clock.Advance(7 * 86400 + 3600);
  EXPECT_EQ(ReadTime(), (std::vector<uint8_t>{0x30, 0x45, 0x14, 0x22, 0x36}));
  clock.Advance(270 * 86400);  // December is month 0xC, not BCD 0x12
  EXPECT_EQ(ReadTime()[4] >> 4, 0x0C);
}

TEST_F(Calendar, HoldStopsTheShiftAndTimeSetMovesTheOffset) {
  Command(kTimeRead);
  Command(kHold);
  ShiftClock();
  ShiftClock();
  EXPECT_EQ(cal.Reg(CalendarClock::kSeconds), 0x30);  // held

  // Shift in 1986-12-24 23:59:58 (a Wednesday is given but ignored), set.
  Command(kShift);
  Write(kShift, {0x58, 0x59, 0x23, 0x24, 0xC5});
  Command(kTimeSet);
  EXPECT_EQ(cal.Offset(), FixedClock::At(1986, 12, 24, 23, 59, 58) - clock.Now());
  clock.Advance(3);
  EXPECT_EQ(ReadTime(), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x25, 0xC4}));

  // The offset outlives a reset.
  bus.Out(0x108, 0);
  EXPECT_EQ(bus.In(0x40), 0xEFu);
  EXPECT_EQ(ReadTime(), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x25, 0xC4}));
}

TEST_F(Calendar, ExtendedCommandsReadAndSetTheYear) {
  Extended(kTimeRead);
  Extended(kShift);
  EXPECT_EQ(Read(6), (std::vector<uint8_t>{0x30, 0x45, 0x13, 0x15, 0x36, 0x86}));

  struct Case {
    uint8_t year;
    int full_year;
  } cases[] = {{0x99, 1999}, {0x05, 2005}, {0x69, 2069}, {0x70, 1970}};
  for (const Case& c : cases) {
    // 48 data bits, then the 4 bits of the next command: the chip's register
    // is 52 bits long.
    Extended(kShift);
    Write(kExtended, {0x00, 0x30, 0x12, 0x01, 0x60, c.year});
    Extended(kTimeSet);
    EXPECT_EQ(cal.Offset(), FixedClock::At(c.full_year, 6, 1, 12, 30, 0) - clock.Now()) << c.full_year;
  }
}

TEST_F(Calendar, SnapshotKeepsTheEmulatedTimeAbsoluteBeyond2038) {
  Extended(kShift);
  Write(kExtended, {0x00, 0x00, 0x00, 0x31, 0xC6, 0x50});  // 2050-12-31
  Extended(kTimeSet);
  std::vector<uint8_t> record(cal.GetStatusSize());
  ASSERT_EQ(record.size(), 20u);
  ASSERT_TRUE(cal.SaveStatus(record.data()));
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(ReadLE32(&record[16]), uint32_t(FixedClock::At(2050, 12, 31)));

  // Loaded a day of host time later, the clock goes on from the saved time.
  FixedClock later(clock.Now() + 86400);
  CalendarClock restored(&later);
  ASSERT_TRUE(restored.LoadStatus(record.data()));
  EXPECT_EQ(later.Now() + restored.Offset(), FixedClock::At(2050, 12, 31));

  record[0] = 2;
  EXPECT_FALSE(restored.LoadStatus(record.data()));
}

// The run time's clock under a zone with summer time: a time set in July
// reads back as set, not an hour off.
TEST(SystemHostClock, LocalTimeFollowsSummerTime) {
#ifdef _WIN32
  _putenv_s("TZ", "CET-1CEST");
  _tzset();
#else
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
#endif
  HostClock& host = SystemHostClock();
  int64_t winter = 0, summer = 0;
  ASSERT_TRUE(host.FromLocal({2024, 1, 1, 12, 0, 0, 0}, &winter));
  ASSERT_TRUE(host.FromLocal({2024, 7, 1, 12, 0, 0, 0}, &summer));
#ifdef _WIN32
  if (winter != FixedClock::At(2024, 1, 1, 11)) GTEST_SKIP() << "the run time ignores TZ here";
#endif
  EXPECT_EQ(winter, FixedClock::At(2024, 1, 1, 11));
  EXPECT_EQ(summer, FixedClock::At(2024, 7, 1, 10));
  LocalTime back = {};
  ASSERT_TRUE(host.ToLocal(summer, &back));
  EXPECT_EQ(back.hour, 12);
  EXPECT_EQ(back.weekday, 1);
}

}  // namespace
}  // namespace machine
