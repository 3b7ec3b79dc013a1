// The settings pages' rules: the buttons a record checks and enables, what a
// click changes, and the sheet's edited and reference copies.
#include "frontend/portable/sheet_pages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace frontend {
namespace {

using machine::ConfigRecord;

// A missing id records a failure and returns an unchecked, disabled placeholder, so the test never
// dereferences end().
ControlState Find(const std::vector<ControlState>& controls, int id) {
  auto it = std::find_if(controls.begin(), controls.end(), [&](const ControlState& c) { return c.id == id; });
  EXPECT_NE(it, controls.end()) << id;
  return it == controls.end() ? ControlState{id, false, false} : *it;
}

TEST(SheetPages, FrameButtonsFollowRefreshTimingBothWays) {
  const std::pair<int, int32_t> buttons[] = {
      {ctl::kRefreshAuto, 1}, {ctl::kRefreshLow, 8}, {ctl::kRefreshMiddle, 2}, {ctl::kRefreshHigh, 0}};
  // Each button is clicked on a fresh record, and then exactly that button must read as checked.
  for (auto [id, timing] : buttons) {
    ConfigRecord r;
    bool refresh;
    ASSERT_TRUE(PageCommand(SheetPage::kScreen, id, &r, &refresh));
    EXPECT_EQ(r.RefreshTiming, timing);
    auto controls = PageControls(SheetPage::kScreen, r);
    for (auto [other, t] : buttons) EXPECT_EQ(Find(controls, other).checked, other == id) << other;
  }
  // A value no button stands for checks none of them.
  ConfigRecord odd;
  // 5 is none of 1, 8, 2 or 0.
  odd.RefreshTiming = 5;
  for (auto [id, t] : buttons) EXPECT_FALSE(Find(PageControls(SheetPage::kScreen, odd), id).checked);
}

TEST(SheetPages, ClicksChangeTheirFields) {
  struct Case {
    SheetPage page;
    int id;
    void (*expect)(const ConfigRecord&);
    bool refresh;
  } cases[] = {
      {SheetPage::kScreen, ctl::kFull, [](const ConfigRecord& r) { EXPECT_EQ(r.FullScreen, 1); }, false},
      {SheetPage::kScreen, ctl::kFillLines,
       [](const ConfigRecord& r) { EXPECT_EQ(r.Flags, machine::kFlagSkipLineFill | machine::kFlagMouse); }, false},
      {SheetPage::kSound, ctl::kSoundOff, [](const ConfigRecord& r) { EXPECT_EQ(r.SoundEnable, 0); }, true},
      {SheetPage::kSound, ctl::kQualityMiddle, [](const ConfigRecord& r) { EXPECT_EQ(r.SoundQuality, 2); }, false},
      {SheetPage::kSound, ctl::kNoDirectSound, [](const ConfigRecord& r) { EXPECT_EQ(r.Flag2, machine::kFlag2WaveOut); },
       false},
      {SheetPage::kOther, ctl::kConfirm,
       [](const ConfigRecord& r) { EXPECT_EQ(r.Flags, machine::kFlagConfirmExit | machine::kFlagMouse); }, false},
      // The joystick and the mouse exclude each other; the mouse also takes
      // the system keys' translation off.
      {SheetPage::kOther, ctl::kJoystick, [](const ConfigRecord& r) { EXPECT_EQ(r.Flags, machine::kFlagJoystick); }, true},
      {SheetPage::kOther, ctl::kMouse, [](const ConfigRecord& r) { EXPECT_EQ(r.Flags, 0u); }, true},
      {SheetPage::kOther, ctl::kKeyboardType, [](const ConfigRecord& r) { EXPECT_EQ(r.KeyboardType, 1); }, false},
  };
  for (const Case& c : cases) {
    ConfigRecord r;
    r.Flags = machine::kFlagMouse;
    r.SoundEnable = 1;
    // refresh starts opposite to the expected value, so the check proves PageCommand wrote it.
    bool refresh = !c.refresh;
    ASSERT_TRUE(PageCommand(c.page, c.id, &r, &refresh)) << c.id;
    c.expect(r);
    EXPECT_EQ(refresh, c.refresh) << c.id;
  }

  // The mouse click clears both the joystick bit and the system-key bit, leaving only the mouse
  // bit.
  ConfigRecord r;
  r.Flags = machine::kFlagJoystick | machine::kFlagNoSysKeyTranslate;
  bool refresh;
  ASSERT_TRUE(PageCommand(SheetPage::kOther, ctl::kMouse, &r, &refresh));
  EXPECT_EQ(r.Flags, machine::kFlagMouse);
  // A control of another page is not this page's.
  EXPECT_FALSE(PageCommand(SheetPage::kScreen, ctl::kSoundOn, &r, &refresh));
  EXPECT_FALSE(PageCommand(SheetPage::kOther, ctl::kFull, &r, &refresh));
}

// With sound off, the quality buttons are disabled but still show the stored 9, clamped to high.
// The ten-key option is disabled once MapCurNum is set.
TEST(SheetPages, QualityOnlyWhileSoundIsOnAndTenKeyOnlyWithoutTitleMapping) {
  ConfigRecord r;
  r.SoundEnable = 0;
  r.SoundQuality = 9;  // out of range: shown clamped
  auto sound = PageControls(SheetPage::kSound, r);
  EXPECT_TRUE(Find(sound, ctl::kSoundOff).checked);
  EXPECT_FALSE(Find(sound, ctl::kQualityHigh).enabled);
  EXPECT_TRUE(Find(sound, ctl::kQualityHigh).checked);
  r.SoundEnable = 1;
  EXPECT_TRUE(Find(PageControls(SheetPage::kSound, r), ctl::kQualityLow).enabled);

  EXPECT_TRUE(Find(PageControls(SheetPage::kOther, r), ctl::kCursorAsTenKey).enabled);
  r.MapCurNum = 1;
  EXPECT_FALSE(Find(PageControls(SheetPage::kOther, r), ctl::kCursorAsTenKey).enabled);
}

// Apply copies the edited record into the reference copy. Preview(true) returns the edited copy
// and Preview(false) returns the last applied one, which is what Open set until the first Apply.
TEST(SheetCopies, CancelReturnsToTheLastApply) {
  ConfigRecord start;
  start.RefreshTiming = 1;
  SheetCopies sheet;
  sheet.Open(start);
  // Cancel with nothing changed previews the record as it was.
  EXPECT_EQ(*sheet.Preview(false), start);

  sheet.edited().RefreshTiming = 8;
  const ConfigRecord* applied = sheet.Apply();
  EXPECT_EQ(applied->RefreshTiming, 8);
  sheet.edited().RefreshTiming = 2;
  EXPECT_EQ(sheet.Preview(true)->RefreshTiming, 2);
  EXPECT_EQ(sheet.Preview(false)->RefreshTiming, 8);
}

}  // namespace
}  // namespace frontend
