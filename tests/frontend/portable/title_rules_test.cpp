// The window's rules: file names next to the program, caption, commands,
// the steps of every apply, the toggle guard and the cursor clip.
#include "frontend/portable/title_rules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace frontend {
namespace {

// SnapshotPath replaces an extension or appends one, and a dot in a directory name such as
// "my.games" is not taken as an extension.
TEST(TitleRules, FileNamesNextToTheProgram) {
  EXPECT_EQ(SnapshotPath("C:\\coll\\arvel1\\arvel.exe"), "C:\\coll\\arvel1\\arvel.SV0");
  EXPECT_EQ(SnapshotPath("C:\\my.games\\osprey"), "C:\\my.games\\osprey.SV0");
  // "表" is 0x95 0x5C in CP932: its trail byte is no separator.
  EXPECT_EQ(ReplaceExtension("C:\\\x95\x5C.exe", ".ini", false), "C:\\\x95\x5C.ini");
  EXPECT_EQ(ReplaceExtension("C:\\a.b\\\x95\x5C", ".ini", false), "");

  machine::ConfigRecord record;
  // The SaveID is filled almost to its size with no short terminator, and the name takes 259 of
  // its characters before ".sav".
  std::memset(record.SaveID, 'S', machine::kSaveIdSize - 1);  // far over 27 characters
  EXPECT_EQ(DifferenceFileName(record), std::string(259, 'S') + ".sav");
}

TEST(TitleRules, CaptionIsTheWholeTitle) {
  machine::ConfigRecord record;
  // Title is filled to kTitleLength with no terminator, so Caption must stop at that length.
  std::memset(record.Title, 'T', machine::kTitleLength);  // 64 characters, the most CONF gives
  EXPECT_EQ(Caption(record), std::string(64, 'T'));
  record.Pause = 1;
  EXPECT_EQ(Caption(record), std::string(64, 'T') + " [PAUSE]");
}

TEST(TitleRules, SpeedAndBasicCommands) {
  const std::pair<int, int32_t> speeds[] = {
      {40230, 500}, {40231, 1000}, {40232, 2000}, {40235, 5000}, {40229, -1}, {40236, -1}};
  for (auto [id, speed] : speeds) EXPECT_EQ(SpeedForCommand(id), speed) << id;
  // CheckedBasicCommand maps a mode back to its command, and 0 stands for a mode with no command.
  const std::pair<int, int32_t> modes[] = {{40007, 0x31}, {40009, 0x20}, {40010, 0x00}, {40145, 0x21}, {40008, -1}};
  for (auto [id, basic] : modes) {
    EXPECT_EQ(BasicForCommand(id), basic) << id;
    if (basic >= 0) {
      EXPECT_EQ(CheckedBasicCommand(basic), id);
    }
  }
  EXPECT_EQ(CheckedBasicCommand(0x11), 0);
}

TEST(TitleRules, EveryApplySetsTheBoardBitsAndTheSpeedClass) {
  struct Case {
    int32_t opn_type;
    int32_t clock;
    uint32_t flags;
    bool board1_opna, board1_by_port;
    int32_t cpu_class;
  };
  const Case cases[] = {
      {0, 80, 0, false, true, 2},
      {1, 59, 0, false, false, 1},
      {2, 60, 0, true, false, 2},
      {3, 40, machine::kFlagUnpacedAdaptive, true, true, 2},  // unknown type: bits as they were
  };
  // Each case starts with both board bits set, so it shows whether PrepareConfig clears them. A
  // clock of 59 gives class 1, while 40, 60 and 80 give 2.
  for (const Case& c : cases) {
    machine::ConfigRecord r;
    r.OPNType = c.opn_type;
    r.Clock = c.clock;
    r.Flags = c.flags | machine::kFlagOpnaBoard1;
    r.Flag2 = machine::kFlag2Board1ByPort;
    PrepareConfig(&r);
    EXPECT_EQ((r.Flags & machine::kFlagOpnaBoard1) != 0, c.board1_opna) << c.opn_type;
    EXPECT_EQ((r.Flag2 & machine::kFlag2Board1ByPort) != 0, c.board1_by_port) << c.opn_type;
    EXPECT_EQ(r.CpuClockMode, c.cpu_class) << c.opn_type;
  }
  machine::ConfigRecord r;
  // A default record leaves Logo unset, so the no-logo bit is set; Logo = 1 leaves it clear.
  ApplyLogoBit(&r);
  EXPECT_TRUE(r.Flag2 & machine::kFlag2NoLogo);
  r = {};
  r.Logo = 1;
  ApplyLogoBit(&r);
  EXPECT_FALSE(r.Flag2 & machine::kFlag2NoLogo);
}

TEST(TitleRules, AppliedRecordsAndTheFullScreenToggle) {
  machine::ConfigRecord in_use, sheet;
  bool toggle = true;
  // With no sheet, or one equal to the record in use, there is nothing to apply. Otherwise the
  // toggle flag is true only when FullScreen differs.
  EXPECT_FALSE(ShouldApply(nullptr, in_use, &toggle));
  EXPECT_FALSE(ShouldApply(&sheet, in_use, &toggle));  // identical: nothing to do
  sheet.SoundBuffer = 300;
  EXPECT_TRUE(ShouldApply(&sheet, in_use, &toggle));
  EXPECT_FALSE(toggle);
  sheet.FullScreen = 1;
  EXPECT_TRUE(ShouldApply(&sheet, in_use, &toggle));
  EXPECT_TRUE(toggle);

  // The toggle inside its second is ignored, so the record keeps the window.
  ToggleGuard guard(0xFFFFFE00u);
  EXPECT_FALSE(guard.Allow(0xFFFFFE00u + 999));
  // MergeApplied takes the sheet's fields but keeps the FullScreen value passed in.
  machine::ConfigRecord merged = MergeApplied(sheet, in_use.FullScreen);
  EXPECT_EQ(merged.FullScreen, 0);
  EXPECT_EQ(merged.SoundBuffer, 300);
  EXPECT_TRUE(guard.Allow(0xFFFFFE00u + 1000));  // across the tick wrap
  EXPECT_FALSE(guard.Allow(0xFFFFFE00u + 1500));
  EXPECT_TRUE(guard.Allow(0xFFFFFE00u + 2000));
}

TEST(TitleRules, CursorClip) {
  int flags = 0;
  // A positive argument ORs bits in and a negative one clears them, so these checks give full
  // screen 2, capture box 1 and inactive 4.
  flags = ChangeClipFlags(flags, kClipFullScreen);
  flags = ChangeClipFlags(flags, kClipCaptureBox);
  EXPECT_EQ(flags, 3);
  flags = ChangeClipFlags(flags, -kClipFullScreen);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(ChangeClipFlags(7, -(kClipFullScreen | kClipInactive)), 1);

  const ScreenRect window{100, 50, 750, 520};
  // The clip region is none when there are no flags or the window is inactive, and the whole
  // window in full screen. The capture box is a centred 360-pixel square: the centre is (425,
  // 285), giving 245..605 and 105..465.
  EXPECT_FALSE(ClipRegion(0, window));
  EXPECT_FALSE(ClipRegion(kClipFullScreen | kClipInactive, window));
  EXPECT_EQ(ClipRegion(kClipFullScreen, window), window);
  EXPECT_EQ(ClipRegion(kClipCaptureBox | kClipFullScreen, window), (ScreenRect{245, 105, 605, 465}));
}

}  // namespace
}  // namespace frontend
