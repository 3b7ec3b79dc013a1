// Both processors talking through a real board. The clock-order pair has
// the main side write a counter on a fixed beat and the sub side sample it on
// another: every sample is fixed by the two processors' clocks alone, so the
// samples match the clock model whatever the slices are exactly when every
// access is made in clock order. The command test runs the disk unit's own
// ROM against a main-side program, in every run mode.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "board_rig.h"

namespace boardtest {
namespace {

const uint8_t kSubRom[] = {
#include "sub_rom.inc"
};
const uint8_t kClockOrderMain[] = {
#include "clock_order_main.inc"
};
const uint8_t kClockOrderSub[] = {
#include "clock_order_sub.inc"
};
const uint8_t kCommandMain[] = {
#include "command_main.inc"
};

uint32_t Checksum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum = sum * 31 + b;
  return sum;
}

// Sample j is taken at clock 38 + 48j; value k is written at 39 + 36k.
std::vector<uint8_t> ExpectedSamples() {
  std::vector<uint8_t> out(512);
  for (uint32_t j = 0; j < out.size(); ++j) {
    uint32_t at = 38 + 48 * j;
    out[j] = at < 39 ? 0 : uint8_t((at - 39) / 36);
  }
  return out;
}

TEST(TwoProcessors, SamplesFollowTheClocksWhateverTheSlices) {
  const std::vector<uint8_t> expected = ExpectedSamples();
  struct Case {
    const char* what;
    Mode mode;
    std::vector<int32_t> slices;  // repeated
  } cases[] = {
      {"one clock", Mode::kDual, {1}},
      {"seven clocks", Mode::kDual, {7}},
      {"a frame's worth", Mode::kDual, {66667}},
      {"uneven", Mode::kDual, {5, 1200, 37, 1, 6667, 290, 3}},
      {"idle skipping allowed", Mode::kIdleSkipped, {6667, 13, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(kClockOrderSub);
    rig.LoadMain(kClockOrderMain);
    size_t turn = 0;
    int64_t total = 0;
    while (!rig.cpu2.Halted() && total < 100'000) total += rig.Slice(c.mode, c.slices[turn++ % c.slices.size()]);
    ASSERT_TRUE(rig.cpu2.Halted());
    std::vector<uint8_t> samples(rig.board.Ram(), rig.board.Ram() + 512);
    EXPECT_EQ(Checksum(samples), Checksum(expected));
    EXPECT_EQ(samples, expected);
  }
}

TEST(TwoProcessors, UnitRomAnswersTheCommandsInEveryMode) {
  std::vector<uint8_t> pattern(512);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 37 + (i >> 8));
  for (Mode mode : {Mode::kDual, Mode::kDualHalf, Mode::kIdleSkipped}) {
    SCOPED_TRACE(int(mode));
    Rig rig(kSubRom);
    rig.LoadMain(kCommandMain);
    std::copy(pattern.begin(), pattern.end(), rig.ram.begin() + 0x2000);
    rig.RunUntil(mode, 6667, 20'000'000, [&] { return rig.ram[0x3F05] == 0xAA; });
    ASSERT_EQ(rig.ram[0x3F05], 0xAA) << "the exchange did not finish";
    EXPECT_EQ(rig.ram[0x3F00], 0x00);  // no drive holds a disk
    EXPECT_EQ(rig.ram[0x3F01], 0x01);  // read: not ready
    EXPECT_EQ(rig.ram[0x3F02], 0x00);  // initialise: done
    EXPECT_EQ(rig.ram[0x3F03], 0x01);  // write: not ready
    EXPECT_EQ(rig.ram[0x3F04], 0x00);  // an unknown command left the loop running
    std::vector<uint8_t> back(rig.ram.begin() + 0x3000, rig.ram.begin() + 0x3200);
    std::vector<uint8_t> buffer(rig.board.Ram(), rig.board.Ram() + 512);
    EXPECT_EQ(Checksum(buffer), Checksum(pattern));
    EXPECT_EQ(Checksum(back), Checksum(pattern));
    EXPECT_EQ(back, pattern);
    const uint8_t* params = rig.board.Ram() + (0x7F00 - 0x4000);
    EXPECT_EQ(std::vector<uint8_t>(params, params + 4), (std::vector<uint8_t>{2, 1, 3, 5}));
    if (mode == Mode::kIdleSkipped) {
      EXPECT_GT(rig.main_only_slices, 0);
    }
  }
}

TEST(TwoProcessors, WithoutBootTheUnitHaltsAndTheMainSideRunsOn) {
  Rig rig({});
  rig.resources.Remove("BOOT");
  machine::ScopedResourceSource scope(rig.resources);
  EXPECT_FALSE(rig.board.LoadRom());
  rig.LoadMain(kCommandMain);
  int64_t ran = rig.RunUntil(Mode::kIdleSkipped, 6667, 400'000, [] { return false; });
  EXPECT_GE(ran, 400'000);
  EXPECT_TRUE(rig.cpu2.Halted());
  EXPECT_NE(rig.ram[0x3F05], 0xAA);
}

}  // namespace
}  // namespace boardtest
