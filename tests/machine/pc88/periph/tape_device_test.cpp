// The cassette: the T88 reader against bad images, and the device playing an
// image into the serial port SIO at the tape's speed, with the motor, the
// carrier, early reads, seeking and the state record.
#include "machine/pc88/tape_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "machine/framework/device_registry.h"
#include "machine/framework/port_bus.h"
#include "machine/pc88/usart_device.h"
#include "periph_test_util.h"

namespace machine {
namespace {

using periphtest::PortLog;
using periphtest::T88Builder;
using periphtest::TempDir;
using periphtest::TestScheduler;

TEST(T88Image, RefusesBadImages) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    T88Error error;
  } cases[] = {
      {"empty", {}, T88Error::kBadHeader},
      {"short header", T88Builder(false).bytes, T88Error::kBadHeader},
      {"no tags", T88Builder(false).bytes, T88Error::kTruncated},
      {"blank first", T88Builder(false).Interval(kT88Blank, 0, 10).End().bytes, T88Error::kNoVersion},
      {"version 1.01", T88Builder(false).Tag(kT88Version, {0x01, 0x01}).End().bytes, T88Error::kNoVersion},
      {"version cut", T88Builder(false).Tag(kT88Version, {0x00}).End().bytes, T88Error::kNoVersion},
      {"no end tag", T88Builder().Interval(kT88Blank, 0, 10).bytes, T88Error::kTruncated},
      {"half a tag head", T88Builder().Interval(kT88Mark, 0, 10).Tag(kT88End, {}).bytes, T88Error::kNone},
      {"length past the end", T88Builder().Tag(kT88Blank, {0, 0, 0, 0, 9, 0, 0, 0}, 200).bytes,
       T88Error::kTruncated},
      {"short blank", T88Builder().Tag(kT88Space, {0, 0, 0, 0}).End().bytes, T88Error::kShortTag},
      {"short data", T88Builder().Tag(kT88Data, {0, 0, 0, 0, 9, 0, 0, 0}).End().bytes, T88Error::kShortTag},
      {"count past the tag", T88Builder().Data(0, 0x100, {1, 2, 3}, 4).End().bytes, T88Error::kCountPastTag},
      {"wild count", T88Builder().Data(0, 0x100, {1}, 0xFFFF).End().bytes, T88Error::kCountPastTag},
  };
  cases[1].bytes.pop_back();
  cases[7].bytes.resize(cases[7].bytes.size() - 2);
  cases[7].error = T88Error::kTruncated;
  for (Case& c : cases) {
    T88Image image;
    EXPECT_EQ(image.Parse(c.bytes), c.error) << c.what;
    EXPECT_TRUE(image.Empty()) << c.what;
  }
}

TEST(T88Image, ReadsTagsAndRefusesEveryCutOfAGoodImage) {
  std::vector<uint8_t> good = T88Builder()
                                  .Interval(kT88Blank, 0, 100)
                                  .Tag(0x0200, {9, 9, 9})  // unknown: dropped
                                  .Data(100, 0x100, {0xAA, 0xBB})
                                  .Interval(kT88Mark, 188, 50)
                                  .End()
                                  .bytes;
  T88Image image;
  ASSERT_EQ(image.Parse(good), T88Error::kNone);
  const std::vector<T88Tag>& tags = image.Tags();
  ASSERT_EQ(tags.size(), 5u);
  EXPECT_EQ(tags[0].id, kT88Version);
  EXPECT_EQ(tags[2].id, kT88Data);
  EXPECT_EQ(tags[2].count, 2);
  EXPECT_EQ(image.Bytes(tags[2])[1], 0xBB);
  EXPECT_EQ(tags[3].start, 188u);
  EXPECT_EQ(tags[4].id, kT88End);

  for (size_t n = 0; n < good.size(); ++n) {
    // Exactly n bytes, so a read past them is one past the allocation.
    EXPECT_NE(image.Parse(std::vector<uint8_t>(good.begin(), good.begin() + n)), T88Error::kNone) << n;
  }
}

class Tape : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Init(PortBus::kMainPorts, &registry));
    ASSERT_TRUE(bus.Connect(&sio, UsartDevice::kSioConnector));
    ASSERT_TRUE(sio.Init(&bus, 0x100, 0x10F));
    ASSERT_TRUE(bus.Connect(&tape, TapeDevice::kConnector));
    ASSERT_TRUE(tape.Init(&scheduler, &bus, 0x10E));
    static constexpr Connector kData[] = {{0x10E, kConnectOut, 0}, {0, 0, 0}};
    ASSERT_TRUE(bus.Connect(&received, kData));
  }
  std::string Write(const std::vector<uint8_t>& bytes) { return dir.Write("t.t88", bytes); }
  void Motor(bool on) { bus.Out(0x30, on ? 0x08 : 0x00); }
  // Runs until the given time.
  void RunTo(int32_t time) { scheduler.Proceed(time - scheduler.GetTime()); }

  TempDir dir;
  TestScheduler scheduler;
  DeviceRegistry registry;
  PortBus bus;
  UsartDevice sio{UsartDevice::kSioID};
  TapeDevice tape;
  PortLog received{&scheduler};
};

TEST_F(Tape, WithoutAnImageOnlyTheMotorBitAndNoCarrier) {
  EXPECT_EQ(bus.In(0x40), 0xFBu);
  Motor(true);
  EXPECT_TRUE(tape.Motor());
  RunTo(100000);
  EXPECT_EQ(scheduler.LastIndex(), -1);
  EXPECT_TRUE(received.writes.empty());
  EXPECT_FALSE(tape.Open(dir.Path("missing.t88").c_str()));
  EXPECT_EQ(tape.LastError(), T88Error::kNoFile);
  std::vector<uint8_t> cut = T88Builder().Data(0, 0, {1, 2, 3}).End().bytes;
  cut.resize(cut.size() - 6);
  EXPECT_FALSE(tape.Open(Write(cut).c_str()));
  EXPECT_EQ(tape.LastError(), T88Error::kTruncated);
  EXPECT_EQ(bus.In(0x40), 0xFBu);
}

// 96 units of carrier, three fast bytes, a space, two slow bytes.
std::vector<uint8_t> SampleTape() {
  return T88Builder()
      .Interval(kT88Mark, 0, 96)
      .Data(96, 0x100, {0x10, 0x20, 0x30})
      .Interval(kT88Space, 228, 88)
      .Data(316, 0x000, {0x40, 0x50})
      .End()
      .bytes;
}

TEST_F(Tape, PlaysAtTheTapesSpeedWithCarrierOnlyOnTheMark) {
  ASSERT_TRUE(tape.Open(Write(SampleTape()).c_str()));
  EXPECT_EQ(bus.In(0x40), 0xFFu);  // the mark: carrier
  RunTo(5000);
  EXPECT_TRUE(received.writes.empty());  // motor off
  Motor(true);
  RunTo(5000 + 1999);
  EXPECT_EQ(bus.In(0x40), 0xFFu);
  RunTo(20000);
  EXPECT_EQ(bus.In(0x40), 0xFBu);
  // 96 units = 2000 ticks; 44 units = 916 ticks; 88 = 1833.
  using W = std::vector<std::pair<int32_t, uint32_t>>;
  EXPECT_EQ(received.writes, (W{{7916, 0x10}, {8832, 0x20}, {9748, 0x30}, {13414, 0x40}, {15247, 0x50}}));
  EXPECT_EQ(tape.Kind(), kT88Blank);  // at the end
  EXPECT_EQ(scheduler.LastIndex(), -1);
}

TEST_F(Tape, ReadingTheByteBringsTheNextOneTickLater) {
  ASSERT_TRUE(tape.Open(Write(SampleTape()).c_str()));
  bus.Out(0x21, 0x4E);
  bus.Out(0x21, 0x04);
  Motor(true);
  RunTo(2916);
  ASSERT_EQ(received.writes.size(), 1u);
  EXPECT_EQ(bus.In(0x20), 0x10u);
  RunTo(2917);
  ASSERT_EQ(received.writes.size(), 2u);
  EXPECT_EQ(received.writes[1], std::make_pair(2917, 0x20u));
  RunTo(2917 + 916);  // not read: at the tape's own speed
  EXPECT_EQ(received.writes.size(), 3u);
  EXPECT_EQ(bus.In(0x20), 0x30u);  // the second byte was overrun
  EXPECT_TRUE(bus.In(0x21) & UsartDevice::kOverrun);
}

TEST_F(Tape, StoppedMotorKeepsAtLeastTenUnitsOfTheByte) {
  ASSERT_TRUE(tape.Open(Write(T88Builder().Data(0, 0x100, {1, 2}).End().bytes).c_str()));
  struct Case {
    int32_t stop_after;  // ticks into the 916-tick byte
    int64_t remaining;   // units
  } cases[] = {{709, 10}, {900, 10}, {100, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_after);
    ASSERT_TRUE(tape.Rewind(true));
    received.writes.clear();
    int32_t t0 = scheduler.GetTime();
    Motor(true);
    RunTo(t0 + c.stop_after);
    Motor(false);
    EXPECT_EQ(tape.GetPosition(), 44 - c.remaining);
    RunTo(t0 + 5000);
    EXPECT_TRUE(received.writes.empty());
    Motor(true);
    int32_t due = t0 + 5000 + int32_t(c.remaining * 125 / 6);
    RunTo(due - 1);
    EXPECT_TRUE(received.writes.empty());
    RunTo(due);
    ASSERT_EQ(received.writes.size(), 1u);
    EXPECT_EQ(received.writes[0].second, 1u);
    Motor(false);
  }
}

// Emulated time wraps after 2^31 ticks (about six hours); a byte that plays
// across it keeps its timing.
TEST_F(Tape, MotorTimingHoldsAcrossTheClocksWrap) {
  ASSERT_TRUE(tape.Open(Write(T88Builder().Data(0, 0x100, {1, 2}).End().bytes).c_str()));
  scheduler.Proceed(INT32_MAX - 300);  // the motor is off: the tape waits
  Motor(true);
  scheduler.Proceed(709);  // 34 units into the 44-unit byte, past the wrap
  EXPECT_LT(scheduler.GetTime(), 0);
  EXPECT_EQ(tape.GetPosition(), 34);
  Motor(false);
  EXPECT_EQ(tape.GetPosition(), 34);  // 10 units kept
  Motor(true);
  scheduler.Proceed(207);
  EXPECT_TRUE(received.writes.empty());
  scheduler.Proceed(1);
  ASSERT_EQ(received.writes.size(), 1u);
  EXPECT_EQ(received.writes[0].second, 1u);
}

TEST_F(Tape, RecordSeeksBackIntoTheTape) {
  const std::string path = Write(SampleTape());
  ASSERT_TRUE(tape.Open(path.c_str()));
  Motor(true);
  RunTo(3000);  // one byte of the first data tag delivered
  uint8_t record[TapeDevice::kStatusSize];
  ASSERT_TRUE(tape.SaveStatus(record));
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], 1);
  EXPECT_EQ(ReadLE32(record + 4), 140u + (3000 - 2916) * 6 / 125);
  EXPECT_EQ(ReadLE32(record + 8), 1u);

  // Another machine loads it: the next byte is the second one.
  TestScheduler other_time;
  DeviceRegistry other_registry;
  PortBus other_bus;
  ASSERT_TRUE(other_bus.Init(PortBus::kMainPorts, &other_registry));
  PortLog other_received(&other_time);
  static constexpr Connector kData[] = {{0x10E, kConnectOut, 0}, {0, 0, 0}};
  ASSERT_TRUE(other_bus.Connect(&other_received, kData));
  TapeDevice other;
  ASSERT_TRUE(other.Init(&other_time, &other_bus, 0x10E));
  ASSERT_TRUE(other.Open(path.c_str()));
  ASSERT_TRUE(other.LoadStatus(record));
  EXPECT_TRUE(other.Motor());
  other_time.Proceed(916);
  ASSERT_EQ(other_received.writes.size(), 1u);
  EXPECT_EQ(other_received.writes[0].second, 0x20u);

  // Into the mark: the carrier, and the rest of it before the first byte.
  WriteLE32(record + 4, 50);
  ASSERT_TRUE(other.LoadStatus(record));
  EXPECT_EQ(other_bus.In(0x40), 0xFFu);  // only the tape on this bus
  other_received.writes.clear();
  int32_t t0 = other_time.GetTime();
  other_time.Proceed(3000);
  ASSERT_FALSE(other_received.writes.empty());
  EXPECT_EQ(other_received.writes[0], std::make_pair(t0 + 958 + 916, 0x10u));

  // Beyond the end the tape stands at its end; a byte offset past its data
  // tag goes on after the tag.
  WriteLE32(record + 4, 5000);
  EXPECT_TRUE(other.LoadStatus(record));
  EXPECT_EQ(other.Kind(), kT88Blank);
  EXPECT_FALSE(other.SeekTo(5000, 0));
  EXPECT_TRUE(other.SeekTo(100, 70000));
  EXPECT_EQ(other.Kind(), kT88Space);
  record[0] = 0;
  EXPECT_FALSE(other.LoadStatus(record));

  TapeDevice empty;
  ASSERT_TRUE(empty.Init(&other_time, nullptr, 0));
  record[0] = 1;
  EXPECT_TRUE(empty.LoadStatus(record));
}

}  // namespace
}  // namespace machine
