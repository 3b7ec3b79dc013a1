// The whole machine boots the project's ROM set: the self-check's pass codes
// in the mailbox, and with no disk the text screen that says so.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine_fixture.h"

namespace machine {
namespace {

using pc88test::MachineBench;
using pc88test::RetraceSource;

// The ROM's mailbox (main RAM).
constexpr uint32_t kMailbox = 0x8400;
enum MailboxSlot : uint32_t { kRan = 0, kBanks = 2, kAlu = 4, kWaits = 6, kVrtc = 8, kTimer = 10, kLink = 12,
                              kDone = 14, kLoopRam = 16, kLoopGvram = 18 };
constexpr uint8_t kPass = 'P', kNothing = 'N';
// The no-disk message: row 11, column 30 of the text rows at 0xF300.
constexpr uint32_t kMessage = 0x300 + 11 * 120 + 30;
constexpr uint32_t kSecondLine = 0x300 + 13 * 120 + 26;

struct Booted {
  explicit Booted(ConfigRecord config) : bench(pc88test::ProjectBoot(), config) {}
  // Runs frames until the no-disk screen is up (or the limit passes).
  bool RunToNoDisk(int limit) {
    for (int i = 0; i < limit; ++i) {
      bench.Frame();
      if (NoDiskShown()) return true;
    }
    return false;
  }
  // Both lines of the message (the second is written last).
  bool NoDiskShown() {
    const char* text = reinterpret_cast<const char*>(bench.m.Memory()->TextRam());
    return std::strncmp(text + kMessage, "No disk in drive 1", 18) == 0 &&
           std::strncmp(text + kSecondLine, "Insert a disk and reset.", 24) == 0;
  }
  uint8_t Status(uint32_t slot) { return bench.Ram()[kMailbox + slot]; }
  uint8_t Detail(uint32_t slot) { return bench.Ram()[kMailbox + slot + 1]; }
  uint16_t Word(uint32_t slot) { return uint16_t(Status(slot) | Detail(slot) << 8); }

  MachineBench bench;
};

ConfigRecord SelfCheck(bool memory_wait = true, int32_t clock = 80) {
  ConfigRecord c = pc88test::TitleConfig();
  c.DipSwitch |= pc88test::kSelfCheckSwitch;
  if (!memory_wait) c.Flags &= ~kFlagMemoryWait;
  c.Clock = clock;
  c.CpuClockMode = clock >= 60 ? 2 : 1;
  return c;
}

class ProjectRomAt : public ::testing::TestWithParam<int32_t> {};

TEST_P(ProjectRomAt, SelfCheckPassesAndNoDiskIsShown) {
  Booted b(SelfCheck(true, GetParam()));
  ASSERT_TRUE(b.bench.ok);
  RetraceSource retrace(b.bench.m);
  ASSERT_TRUE(b.RunToNoDisk(600));
  EXPECT_EQ(b.Status(kRan), 'C');
  EXPECT_EQ(b.Detail(kRan), 'K');
  EXPECT_EQ(b.Status(kBanks), kPass) << "step " << int(b.Detail(kBanks));
  EXPECT_EQ(b.Detail(kBanks), 4) << "extended RAM banks found";
  EXPECT_EQ(b.Status(kAlu), kPass) << "step " << int(b.Detail(kAlu));
  EXPECT_EQ(b.Status(kWaits), kPass) << "step " << int(b.Detail(kWaits));
  EXPECT_LT(b.Word(kLoopGvram), b.Word(kLoopRam));
  EXPECT_EQ(b.Status(kVrtc), kPass) << "detail " << int(b.Detail(kVrtc));
  EXPECT_NEAR(b.Detail(kVrtc), 50, 1) << "timer ticks in five frames";
  EXPECT_EQ(b.Status(kTimer), kPass) << "detail " << int(b.Detail(kTimer));
  EXPECT_EQ(b.Status(kDone), 0xA5);
  EXPECT_EQ(b.Detail(kDone), 0x5A);
  EXPECT_TRUE(b.NoDiskShown());
  // Blank rows with their attribute pairs around the message.
  const uint8_t* text = b.bench.m.Memory()->TextRam();
  EXPECT_EQ(text[0x300], ' ');
  EXPECT_EQ(text[0x300 + 80], 0x00);
  EXPECT_EQ(text[0x300 + 81], 0xE8);
}

// 8 MHz and 4 MHz: the two groups of memory waits.
INSTANTIATE_TEST_SUITE_P(Clocks, ProjectRomAt, ::testing::Values(80, 40));

TEST(ProjectRom, WithoutMemoryWaitsBothLoopsRunAlike) {
  Booted b(SelfCheck(false));
  ASSERT_TRUE(b.bench.ok);
  RetraceSource retrace(b.bench.m);
  ASSERT_TRUE(b.RunToNoDisk(600));
  EXPECT_EQ(b.Status(kWaits), kNothing) << "loops " << b.Word(kLoopRam) << " " << b.Word(kLoopGvram);
}

TEST(ProjectRom, NoSelfCheckWithoutTheSwitch) {
  Booted b(pc88test::TitleConfig());
  ASSERT_TRUE(b.bench.ok);
  ASSERT_TRUE(b.RunToNoDisk(300));
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(b.bench.Ram()[kMailbox + i], 0) << i;
  // The machine idles with its interrupts on: CPU1 halts between them.
  uint32_t time = uint32_t(b.bench.m.GetTime());
  b.bench.Frames(2);
  EXPECT_EQ(uint32_t(b.bench.m.GetTime()) - time, 2u * 1666);
  EXPECT_TRUE(b.bench.m.Cpu1().Halted() || b.bench.m.Cpu1().GetRegisters().iff1);
}

TEST(ProjectRom, DiskUnitHandshake) {
  Booted b(SelfCheck());
  ASSERT_TRUE(b.bench.ok);
  if (!b.bench.m.Registry().Find(MakeDeviceID("SUB ")))
    GTEST_SKIP() << "the disk sub-system board is not wired into the machine yet";
  RetraceSource retrace(b.bench.m);
  ASSERT_TRUE(b.RunToNoDisk(600));
  EXPECT_EQ(b.Status(kLink), kPass) << "step " << int(b.Detail(kLink));
}

}  // namespace
}  // namespace machine
