/*
 * Checks that ConfigRecord::Start fills in the expected start values, that equality compares every
 * byte of the record, that the flag constants sit at fixed bit positions, and that ErrorState maps
 * its codes to messages.
 */
#include "machine/framework/config_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine/framework/error_state.h"

namespace machine {
namespace {

TEST(ConfigRecord, StartValuesAndWholeRecordComparison) {
  ConfigRecord r = ConfigRecord::Start();
  EXPECT_EQ(r.Flags, 0u);
  EXPECT_EQ(r.SubCpuSpeed, 2);
  EXPECT_EQ(r.EnableSave, 1);
  EXPECT_EQ(r.N88BASVer, 9);
  EXPECT_EQ(r.Title[0], 0);
  EXPECT_EQ(r.Drive1[0].index, 0);

  ConfigRecord copy = r;
  EXPECT_EQ(copy, r);
  // A byte deep inside the Drive2 name arrays must still count in the comparison.
  copy.Drive2[23].name[29] = 'x';
  EXPECT_NE(copy, r);
  copy = r;
  // Fills all 64 bytes of Title with no terminator.
  std::memcpy(copy.Title, "0123456789012345678901234567890123456789012345678901234567890123", 64);
  EXPECT_NE(copy, r);
}

TEST(ConfigRecord, BitsSitWhereTheFilesExpectThem) {
  EXPECT_EQ(kFlagSkipIdleSubCpu | kFlagDirectoryKey | kFlagSkipLineFill | kFlagShortMixInterval,
            0x40400003u);  // the INI default of "Flags"
  EXPECT_EQ(kFlagMemoryWait, 1u << 25);
  EXPECT_EQ(kFlag2NoFddWait, 1u << 11);
  EXPECT_EQ(kFlag2ScreenOptionMask, 0x1Cu);
}

TEST(ErrorState, MessagesOfTheTwoCodes) {
  // ErrorState is process-wide, so the test starts and ends at kNone to keep other tests from
  // seeing kOutOfMemory.
  ErrorState::Set(ErrorState::kNone);
  EXPECT_EQ(ErrorState::GetMessage(), nullptr);
  ErrorState::Set(ErrorState::kOutOfMemory);
  EXPECT_STREQ(ErrorState::GetMessage(), "メモリが不足しています");
  // An explicit index picks a message without changing the current code; index 2 has no message
  // and gives nullptr.
  EXPECT_STREQ(ErrorState::GetMessage(0), "エラーです");
  EXPECT_EQ(ErrorState::GetMessage(2), nullptr);
  ErrorState::Set(ErrorState::kNone);
}

}  // namespace
}  // namespace machine
