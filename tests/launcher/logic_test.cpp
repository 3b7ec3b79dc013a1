// The launcher's platform-free logic: hit testing, the click blink, the
// pictures drawn per item, the action table, the CD search, the installer wait
// and the arena. Also checks the generated pictures against the image table.
#include "launcher/logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace harrier {
namespace {

// Each case pairs a point with the item the hit test must return, -1 meaning none. The points
// probe both inclusive edges of a rectangle and the pixel just past them: item 0 takes x 68 to 308
// and y 183 to 210, so (309,210) and (308,211) miss. Far points such as (65535,65535) must also
// miss.
TEST(HitTest, EdgesAreInclusiveAndGapsHitNothing) {
  struct Case {
    int x, y, item;
  };
  // Where rectangles touch, the lower-numbered item wins. (188,312) lies on the border of items 3
  // and 4 and gives 3, while (189,312) already gives 4.
  const Case cases[] = {
      {68, 183, 0},   {308, 210, 0},  {309, 210, -1}, {308, 211, -1}, {67, 183, -1},
      {68, 182, -1},  {100, 214, -1},                 // between read-me and install
      {68, 217, 1},   {308, 244, 1},  {150, 260, 2},
      {150, 290, -1},                                 // caption above the titles
      {188, 312, 3},                                  // shared edge: the first item wins
      {189, 312, 4},  {308, 339, 4},  {100, 350, 5},  {200, 350, 6},
      {68, 366, 5},                                   // title 3's bottom edge is title 5's top
      {68, 367, 7},   {308, 393, 7},  {68, 400, 8},   {308, 427, 8}, {308, 428, -1},
      {428, 386, 9},  {563, 410, 9},  {563, 411, 10}, {563, 434, 10}, {564, 420, -1},
      {563, 435, -1}, {0, 0, -1},     {-5, 200, -1},  {599, 449, -1}, {65535, 65535, -1},
  };
  // Streaming the point into the message makes a failing case report its own coordinates.
  for (const Case& c : cases)
    EXPECT_EQ(HitTestButton(c.x, c.y), c.item) << "at " << c.x << "," << c.y;
}

// These points come from the button table rather than fixed numbers, so an overlap that lets an
// earlier button claim another's centre or bottom edge fails here.
TEST(HitTest, EveryButtonIsHitInsideItsPicture) {
  for (int i = 0; i < kButtonCount; ++i) {
    const MenuButton& b = kMenuButtons[i];
    EXPECT_EQ(HitTestButton(b.x + b.width / 2, b.y + b.height / 2), i);
    // y + height is still inside because bottom edges are inclusive. x + 1 keeps off a left edge
    // that may be shared with the button before, which would win there.
    EXPECT_EQ(HitTestButton(b.x + 1, b.y + b.height), i);
  }
}

// Runs idle turns of dt seconds with the cursor at (x, y) until `seconds`
// have passed; returns the items whose action came due.
std::vector<int> RunTurns(MenuAnimation& m, float seconds, float dt, int x = 0, int y = 0) {
  std::vector<int> due;
  // The time is a float sum, so the number of turns can differ by one from seconds / dt.
  for (float t = 0; t < seconds; t += dt) {
    int item = UpdateMenuAnimation(m, x, y, dt);
    // A turn returns -1 unless an action came due on it.
    if (item >= 0) due.push_back(item);
  }
  return due;
}

// With no click pending, each turn sets hover to the item under the cursor, or -1 off the buttons,
// and returns no action.
TEST(Blink, HoverFollowsTheCursorWhenNoClickIsPending) {
  MenuAnimation m;
  EXPECT_EQ(UpdateMenuAnimation(m, 100, 190, 0.016f), -1);
  EXPECT_EQ(m.hover, 0);
  UpdateMenuAnimation(m, 500, 420, 0.016f);
  EXPECT_EQ(m.hover, 10);
  UpdateMenuAnimation(m, 10, 10, 0.016f);
  EXPECT_EQ(m.hover, -1);
}

// The expected table shows four 250 ms phases after a click: on, off, on, off. At 1 s the action
// comes due, whatever the cursor does meanwhile.
TEST(Blink, TwoFlashesThenTheActionOnceAndTheCursorIsIgnored) {
  MenuAnimation m;
  StartClick(m, 100, 320);  // title 1
  ASSERT_TRUE(m.clickPending);
  ASSERT_EQ(m.clickedItem, 3);
  // The cursor sits on another button all along: the blink ignores it. Turns
  // of 50 ms; the turns that land on a phase boundary are not checked.
  const int cx = 100, cy = 190;
  // Turn k ends at 50(k+1) ms. Turns 4, 9 and 14 end on a 250 ms boundary, where the float sum may
  // land on either side, so they are skipped.
  constexpr int kEdge = 99;
  const int expected[] = {3,  3,  3,  3,  kEdge, -1, -1, -1, -1, kEdge,
                          3,  3,  3,  3,  kEdge, -1, -1, -1, -1};
  // Nineteen turns reach 950 ms, still short of the action. The ASSERT stops at the first early
  // return.
  for (int k = 0; k < 19; ++k) {
    ASSERT_EQ(UpdateMenuAnimation(m, cx, cy, 0.05f), -1) << "turn " << k;
    if (expected[k] != kEdge) {
      EXPECT_EQ(m.hover, expected[k]) << "turn " << k;
    }
  }
  // Two more 50 ms turns pass 1 s. Exactly one of them must report item 3, and the click state is
  // cleared afterwards.
  std::vector<int> due = RunTurns(m, 0.1f, 0.05f, cx, cy);
  ASSERT_EQ(due, std::vector<int>{3});
  EXPECT_FALSE(m.clickPending);
  EXPECT_EQ(m.clickedItem, -1);
  // The due turn leaves the highlight off; the next turn reads the cursor.
  MenuAnimation fresh = m;
  fresh.hover = 5;
  UpdateMenuAnimation(fresh, cx, cy, 0.01f);
  EXPECT_EQ(fresh.hover, 0);
}

// A single 1.5 s turn jumps over every phase at once. It still returns the item, and it leaves the
// highlight off rather than on the item under the cursor.
TEST(Blink, DueTurnLeavesTheHighlightOff) {
  MenuAnimation m;
  StartClick(m, 100, 190);
  EXPECT_EQ(UpdateMenuAnimation(m, 100, 190, 1.5f), 0);  // one long turn
  EXPECT_EQ(m.hover, -1);
}

// A click made while another is pending does not replace it. After the remaining half second, only
// item 0 comes due, and item 8 never does.
TEST(Blink, SecondClickDuringTheBlinkIsIgnored) {
  MenuAnimation m;
  StartClick(m, 100, 190);
  RunTurns(m, 0.5f, 0.05f);
  StartClick(m, 100, 410);  // exit
  EXPECT_EQ(m.clickedItem, 0);
  std::vector<int> due = RunTurns(m, 1.0f, 0.05f);
  EXPECT_EQ(due, std::vector<int>{0});
}

// None of these points hits a button, so no click is pending and no turn returns an item.
TEST(Blink, ClicksOffTheButtonsStartNothing) {
  MenuAnimation m;
  StartClick(m, 150, 290);  // the caption
  StartClick(m, 10, 10);
  StartClick(m, 100, 214);  // gap
  EXPECT_FALSE(m.clickPending);
  EXPECT_TRUE(RunTurns(m, 2.0f, 0.1f).empty());
}

// A tolerance of five turns allows for error in adding 0.001 a thousand times in single precision.
TEST(Blink, ActionComesAfterOneSecondOfSmallSteps) {
  // A thousand 1 ms turns in single precision still give one action near 1 s.
  MenuAnimation m;
  StartClick(m, 500, 390);
  int turns = 0;
  int due = -1;
  while (due < 0 && turns < 2000) {
    due = UpdateMenuAnimation(m, 0, 0, 0.001f);
    ++turns;
  }
  EXPECT_EQ(due, 9);
  EXPECT_NEAR(turns, 1000, 5);
}

TEST(Pictures, GreyedItemsIgnoreTheHighlightUntilInstalled) {
  // When not installed, items 3 to 7 and the caption, item 11, show their greyed picture with or
  // without the highlight. Once installed, they use highlighted or normal like the rest.
  for (int item = 0; item < kItemCount; ++item) {
    const MenuButton& b = kMenuButtons[item];
    bool greyable = item >= 3 && item <= 7;
    if (greyable || item == 11) {
      EXPECT_EQ(PictureForItem(item, item, false), b.greyed) << item;
      EXPECT_EQ(PictureForItem(item, -1, false), b.greyed) << item;
    } else {
      EXPECT_EQ(PictureForItem(item, item, false), b.highlighted) << item;
      EXPECT_EQ(PictureForItem(item, -1, false), b.normal) << item;
    }
    if (item != 11) {
      EXPECT_EQ(PictureForItem(item, item, true), b.highlighted) << item;
    }
    // item == 0 ? 1 : 0 always names a different item, so the highlight is elsewhere and the
    // normal picture is expected.
    EXPECT_EQ(PictureForItem(item, item == 0 ? 1 : 0, true), b.normal) << item;
  }
  // The caption is left out of the check above and given its own expected record instead.
  EXPECT_EQ(PictureForItem(11, 11, true), 12);  // the caption has no highlight
}

// Record 0 is sized like the whole menu. Every other record must match the size of a button that
// uses it. The final count demands that every record in the table is used by record 0 or some
// button.
TEST(Pictures, EachItemsRecordsHaveTheItemsSizeAndIdsAreUnique) {
  std::set<int> ids;
  for (const ImageResource& r : kImageResources) EXPECT_TRUE(ids.insert(r.bitmapId).second);
  EXPECT_EQ(kImageResources[0].width, kMenuWidth);
  EXPECT_EQ(kImageResources[0].height, kMenuHeight);
  std::set<int> used{0};
  for (const MenuButton& b : kMenuButtons) {
    for (int rec : {b.normal, b.highlighted, b.greyed}) {
      // kNoPicture marks a button slot without a picture, which has no size to check.
      if (rec == kNoPicture) continue;
      ASSERT_GE(rec, 0);
      ASSERT_LT(rec, kImageCount);
      EXPECT_EQ(kImageResources[rec].width, b.width);
      EXPECT_EQ(kImageResources[rec].height, b.height);
      used.insert(rec);
    }
    EXPECT_LE(b.x + b.width, kMenuWidth);
    EXPECT_LE(b.y + b.height, kMenuHeight);
  }
  EXPECT_EQ(used.size(), static_cast<size_t>(kImageCount));
}

// Each byte is promoted to int. Shifting a byte of 0x80 or more left by 24 would not fit, so the
// top byte is widened to uint32 first.
std::uint32_t Le32(const std::vector<std::uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// The offsets follow the BMP layout: 'BM' at 0, the pixel data offset at 10, width at 18, height
// at 22, bits per pixel at 28, compression at 30 and colours used at 46. 54 bytes is the 14-byte
// file header plus the 40-byte info header.
TEST(Pictures, GeneratedBitmapsAreEightBitDibsOfTheTablesSizes) {
  for (const ImageResource& r : kImageResources) {
    std::string path = std::string(HARRIER_ART_DIR) + "/bmp" + std::to_string(r.bitmapId) + ".bmp";
    auto bytes = testsupport::ReadFileBytes(path);
    ASSERT_TRUE(bytes) << "missing " << path;
    const auto& d = *bytes;
    ASSERT_GE(d.size(), 54u);
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(static_cast<int>(Le32(d, 18)), r.width) << r.bitmapId;
    EXPECT_EQ(static_cast<int>(Le32(d, 22)), r.height) << r.bitmapId;
    EXPECT_EQ(d[28] | d[29] << 8, 8) << r.bitmapId;  // bits per pixel
    EXPECT_EQ(Le32(d, 30), 0u) << r.bitmapId;         // uncompressed
    std::uint32_t colours = Le32(d, 46);
    EXPECT_LE(colours, 256u);
    // Rows are padded to a multiple of four bytes, and at 8 bits a pixel is one byte, so a width
    // of 241 needs a stride of 244.
    std::uint32_t stride = (r.width + 3) & ~3u;
    EXPECT_GE(d.size(), Le32(d, 10) + stride * r.height) << r.bitmapId;
  }
}

// ---- actions ------------------------------------------------------------

const LauncherPages kPages{"https://home.example/", "https://family.example/"};

// Sets only the installed side, leaving the CD fields at their defaults.
InstallState Installed(const std::string& path) {
  InstallState s;
  s.installed = true;
  s.appPath = path;
  return s;
}

InstallState FromCd(const std::string& root) {
  InstallState s;
  s.cdFound = true;
  s.cdRoot = root;
  return s;
}

// With neither source, only install, exit and the two web pages act. From the CD, the read-me and
// manual open under its root, with the root as the folder. Once installed, paths join the app
// folder, and each title runs from its own subfolder. Items outside 0 to 11 do nothing.
TEST(Actions, TableOfCases) {
  const std::string app = "C:\\Lantern fall\\";
  struct Case {
    const char* what;
    InstallState state;
    int item;
    ActionKind kind;
    std::string target, folder;
  };
  const Case cases[] = {
      {"nothing: read-me", {}, 0, ActionKind::kNothing, "", ""},
      {"nothing: install", {}, 1, ActionKind::kInstall, "", ""},
      {"nothing: manual", {}, 2, ActionKind::kNothing, "", ""},
      {"nothing: title 1", {}, 3, ActionKind::kNothing, "", ""},
      {"nothing: title 5", {}, 7, ActionKind::kNothing, "", ""},
      {"nothing: exit", {}, 8, ActionKind::kClose, "", ""},
      {"nothing: home", {}, 9, ActionKind::kOpen, kPages.homePage, ""},
      {"nothing: family", {}, 10, ActionKind::kOpen, kPages.familyPage, ""},
      {"nothing: caption", {}, 11, ActionKind::kNothing, "", ""},
      {"cd: read-me", FromCd("e:\\"), 0, ActionKind::kOpen, "e:\\arvel\\manual\\orbnotes.txt", "e:\\"},
      {"cd: manual", FromCd("e:\\"), 2, ActionKind::kOpen, "e:\\arvel\\manual\\manual.pdf", "e:\\"},
      {"cd: install", FromCd("e:\\"), 1, ActionKind::kInstall, "", ""},
      {"cd: title", FromCd("e:\\"), 4, ActionKind::kNothing, "", ""},
      {"inst: read-me", Installed(app), 0, ActionKind::kOpen, app + "manual\\orbnotes.txt", app},
      {"inst: manual", Installed(app), 2, ActionKind::kOpen, app + "manual\\manual.pdf", app},
      {"inst: uninstall", Installed(app), 1, ActionKind::kUninstall, "", ""},
      {"inst: title 1", Installed(app), 3, ActionKind::kRunTitle, app + "arvel1\\arvel.exe", app + "arvel1\\"},
      {"inst: title 2", Installed(app), 4, ActionKind::kRunTitle, app + "arvel2\\arvel2.exe", app + "arvel2\\"},
      {"inst: title 3", Installed(app), 5, ActionKind::kRunTitle, app + "arvel3\\arvel3.exe", app + "arvel3\\"},
      {"inst: title 4", Installed(app), 6, ActionKind::kRunTitle, app + "arvel4\\merlin.exe", app + "arvel4\\"},
      {"inst: title 5", Installed(app), 7, ActionKind::kRunTitle, app + "arvel5\\kestrel.exe", app + "arvel5\\"},
      {"inst: home", Installed(app), 9, ActionKind::kOpen, kPages.homePage, app},
      {"inst: family", Installed(app), 10, ActionKind::kOpen, kPages.familyPage, app},
      {"inst: exit", Installed(app), 8, ActionKind::kClose, "", ""},
      {"out of range", Installed(app), 12, ActionKind::kNothing, "", ""},
      {"negative", Installed(app), -1, ActionKind::kNothing, "", ""},
  };
  // Both sources are set so that the check after the loop can show which one is chosen.
  InstallState both = Installed(app);
  both.cdFound = true;
  both.cdRoot = "d:\\";
  for (const Case& c : cases) {
    MenuAction a = PlanMenuAction(c.item, c.state, kPages);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    EXPECT_EQ(a.target, c.target) << c.what;
    EXPECT_EQ(a.folder, c.folder) << c.what;
  }
  // The installation wins over the CD.
  EXPECT_EQ(PlanMenuAction(0, both, kPages).target, app + "manual\\orbnotes.txt");
}

// The limit is 259 characters. 242 + 17 = 259 fits, but 242 + 19 = 261 does not. For the CD, the
// 243-character root plus the marker's relative path is far over.
TEST(Actions, PathsThatWouldNotFitDoNothing) {
  // 242 characters: "manual\manual.pdf" (17) and "arvel1\arvel.exe" (16) still fit
  // in 259; "manual\orbnotes.txt" (19) and "arvel5\kestrel.exe" (18) do not.
  std::string app = "C:\\" + std::string(238, 'x') + "\\";
  ASSERT_EQ(app.size(), 242u);
  EXPECT_EQ(PlanMenuAction(0, Installed(app), kPages).kind, ActionKind::kNothing);
  EXPECT_EQ(PlanMenuAction(2, Installed(app), kPages).kind, ActionKind::kOpen);
  EXPECT_EQ(PlanMenuAction(2, Installed(app), kPages).target.size(), 259u);
  EXPECT_EQ(PlanMenuAction(3, Installed(app), kPages).kind, ActionKind::kRunTitle);
  EXPECT_EQ(PlanMenuAction(7, Installed(app), kPages).kind, ActionKind::kNothing);
  std::string cd = "e:\\" + std::string(240, 'c');
  EXPECT_EQ(PlanMenuAction(0, FromCd(cd), kPages).kind, ActionKind::kNothing);
}

// 200 + 59 = 259 is accepted. One character more is refused, and the output string is left as it
// was.
TEST(Actions, JoinPathKeepsWithinTheCapacity) {
  std::string out = "untouched";
  EXPECT_TRUE(JoinPath(std::string(200, 'a'), std::string(59, 'b'), out));
  EXPECT_EQ(out.size(), 259u);
  out = "untouched";
  EXPECT_FALSE(JoinPath(std::string(200, 'a'), std::string(60, 'b'), out));
  EXPECT_EQ(out, "untouched");
}

// A folder without a trailing backslash gets one, unless the result would exceed 259 characters,
// in which case it comes back empty. An empty value stays empty.
TEST(Actions, InstallFolderFromTheRegistry) {
  EXPECT_EQ(InstallFolderFromRegistry(""), "");
  EXPECT_EQ(InstallFolderFromRegistry("C:\\Games\\"), "C:\\Games\\");
  EXPECT_EQ(InstallFolderFromRegistry("C:\\Games"), "C:\\Games\\");
  EXPECT_EQ(InstallFolderFromRegistry(std::string(259, 'a')), "");  // no room for the separator
  EXPECT_EQ(InstallFolderFromRegistry(std::string(258, 'a')).size(), 259u);
}

// Quoting keeps the space in the folder name from splitting the program path into two arguments.
TEST(Actions, ProgramPathsAreOneCommandWord) {
  EXPECT_EQ(QuoteCommandWord("C:\\Lantern fall\\arvel1\\arvel.exe"),
            "\"C:\\Lantern fall\\arvel1\\arvel.exe\"");
}

// ---- CD search ------------------------------------------------------------

struct FakeDrives {
  // Letters missing from the map count as not being CD drives.
  std::map<char, bool> cd;          // letter -> is a CD drive
  std::set<char> holding;           // drives with the collection's marker
  std::vector<std::string> asked;   // drive names given to the CD test

  // The first lambda tests whether a drive such as "c:" is a CD; d[0] is its letter. The second
  // tests for the marker. Both run against the fake state.
  std::string Find() {
    return FindCollectionCd(
        [this](const std::string& d) {
          asked.push_back(d);
          auto it = cd.find(d[0]);
          return it != cd.end() && it->second;
        },
        [this](const std::string& d) { return holding.count(d[0]) > 0; });
  }
};

// d: is a CD without the marker and f: has the marker but is not a CD, so e: wins. The search
// starts at c: and stops as soon as e: matches.
TEST(CdSearch, LowestCdLetterHoldingTheCollectionWins) {
  FakeDrives f;
  f.cd = {{'d', true}, {'e', true}, {'f', false}, {'g', true}};
  f.holding = {'e', 'f', 'g'};  // d: is an empty CD, f: a hard disk
  EXPECT_EQ(f.Find(), "e:\\");
  EXPECT_EQ(f.asked.front(), "c:");
  EXPECT_EQ(f.asked.back(), "e:");
}

// Drives a: and b: are never asked even though they would match, so the search finds nothing. c:
// to z: makes 24 questions, and z: itself is still searched.
TEST(CdSearch, FloppyLettersAreNeverSearchedAndNoneGivesEmpty) {
  FakeDrives f;
  f.cd = {{'a', true}, {'b', true}};
  f.holding = {'a', 'b'};
  EXPECT_EQ(f.Find(), "");
  EXPECT_EQ(f.asked.size(), 24u);
  EXPECT_EQ(f.asked.back(), "z:");
  FakeDrives last;
  last.cd = {{'z', true}};
  last.holding = {'z'};
  EXPECT_EQ(last.Find(), "z:\\");
  EXPECT_EQ(CdMarkerPath("d:"), "d:\\arvel\\manual\\orbnotes.txt");
}

// ---- installer wait ----------------------------------------------------------

struct FakeInstaller {
  // Time is simulated: sleepMs only advances now, so long waits run instantly.
  std::uint32_t now = 0;
  // The window counts as present when appears <= now < goes.
  std::uint32_t appears = 0, goes = 0;  // window present in [appears, goes)
  int dropped = 0;
  WindowWaitHooks Hooks() {
    WindowWaitHooks h;
    h.dropOneMessage = [this] { ++dropped; };
    h.windowPresent = [this] { return now >= appears && now < goes; };
    h.sleepMs = [this](unsigned ms) { now += ms; };
    h.nowMs = [this] { return now; };
    return h;
  }
};

// Finishing between 5000 and 5400 ms bounds how far the wait may overrun the window's closing.
// More than 20 drops shows that messages are drained while polling.
TEST(InstallerWait, WaitsForTheWindowToComeAndGo) {
  FakeInstaller f;
  f.appears = 1000;
  f.goes = 5000;
  EXPECT_EQ(WaitForWindowCycle(f.Hooks(), 30000), WindowCycle::kCompleted);
  EXPECT_GE(f.now, 5000u);
  EXPECT_LE(f.now, 5400u);
  EXPECT_GT(f.dropped, 20);  // the queue is drained on every poll
}

// The 30 s limit applies only to waiting for the window to appear. Once it is up, the wait lasts
// as long as the window does.
TEST(InstallerWait, AWindowThatStaysLongerThanTheTimeOutIsStillAwaited) {
  FakeInstaller f;
  f.appears = 400;
  f.goes = 3600000;  // an hour of installing
  EXPECT_EQ(WaitForWindowCycle(f.Hooks(), 30000), WindowCycle::kCompleted);
  EXPECT_GE(f.now, 3600000u);
}

// With appears at the largest uint32, now never reaches it, so the wait ends between 30000 and
// 30400 ms.
TEST(InstallerWait, GivesUpWhenTheWindowNeverAppears) {
  FakeInstaller f;
  f.appears = f.goes = 0xFFFFFFFFu;
  EXPECT_EQ(WaitForWindowCycle(f.Hooks(), 30000), WindowCycle::kNeverAppeared);
  EXPECT_GE(f.now, 30000u);
  EXPECT_LE(f.now, 30400u);
}

// The clock starts 4096 ms before the uint32 wrap. The check measures elapsed time as an unsigned
// difference, so it demands a full 30 s even though now passes zero.
TEST(InstallerWait, ClockWrapDoesNotEndTheWaitEarly) {
  FakeInstaller f;
  f.now = 0xFFFFF000u;  // the tick counter wraps during the wait
  f.appears = f.goes = 0;  // never
  EXPECT_EQ(WaitForWindowCycle(f.Hooks(), 30000), WindowCycle::kNeverAppeared);
  EXPECT_GE(static_cast<std::uint32_t>(f.now - 0xFFFFF000u), 30000u);
}

// ---- arena ----------------------------------------------------------------

TEST(ArenaTest, CreateOnceWithAPositiveSize) {
  // Create returns 1 for a zero size or an arena already made, and 0 on success. Destroy resets
  // base so a new create is accepted.
  Arena a;
  EXPECT_EQ(ArenaCreate(a, 0), 1);
  EXPECT_EQ(ArenaCreate(a, 64), 0);
  EXPECT_EQ(ArenaCreate(a, 64), 1);
  ArenaDestroy(a);
  EXPECT_EQ(a.base, nullptr);
  EXPECT_EQ(ArenaCreate(a, 32), 0);
  ArenaDestroy(a);
}

// In these numbers, a request of n bytes takes (n + 4) rounded down to a multiple of four, plus a
// four-byte size word: 1 takes 8 and 1032 takes 1040.
TEST(ArenaTest, BlocksAreRoundedLastInFirstOutAndZeroed) {
  Arena a;
  ASSERT_EQ(ArenaCreate(a, 2048), 0);
  auto* p1 = static_cast<std::uint8_t*>(ArenaAlloc(a, 1));  // 4 + size word
  EXPECT_EQ(a.used, 8u);
  auto* p2 = static_cast<std::uint8_t*>(ArenaAlloc(a, 1032));  // a 256-entry palette
  EXPECT_EQ(a.used, 8u + 1036u + 4u);
  EXPECT_EQ(p2, p1 + 8);
  std::memset(p2, 0xAB, 1032);
  // Freeing anything but the top block returns 2 and leaves used unchanged.
  EXPECT_EQ(ArenaFreeTop(a, p1), 2);  // not the top block: nothing moves
  EXPECT_EQ(a.used, 1048u);
  EXPECT_EQ(ArenaFreeTop(a, p2), 0);
  EXPECT_EQ(a.used, 8u);
  // The same space is handed out again, and it must read as zeros even though it held 0xAB.
  auto* p3 = static_cast<std::uint8_t*>(ArenaAlloc(a, 1032));
  ASSERT_EQ(p3, p2);
  for (int i = 0; i < 1032; ++i) ASSERT_EQ(p3[i], 0) << i;
  EXPECT_EQ(ArenaFreeTop(a, p3), 0);
  EXPECT_EQ(ArenaFreeTop(a, p1), 0);
  EXPECT_EQ(a.used, 0u);
  // Freeing both blocks in reverse order empties the arena and brings top back to base.
  EXPECT_EQ(a.top, a.base);
  ArenaDestroy(a);
}

TEST(ArenaTest, FullArenaAndStrayFreesLeaveItIntact) {
  Arena a;
  // With no arena created, allocation fails and a free returns 2.
  EXPECT_EQ(ArenaAlloc(a, 4), nullptr);    // no arena
  EXPECT_EQ(ArenaFreeTop(a, nullptr), 2);
  ASSERT_EQ(ArenaCreate(a, 64), 0);
  EXPECT_EQ(ArenaFreeTop(a, nullptr), 2);  // empty: no underflow
  EXPECT_EQ(a.used, 0u);
  void* p = ArenaAlloc(a, 40);             // 44 + 4
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ArenaAlloc(a, 16), nullptr);   // 48 + 20 > 64
  // A size of SIZE_MAX must fail rather than wrap during rounding.
  EXPECT_EQ(ArenaAlloc(a, SIZE_MAX), nullptr);
  // Freeing the null result of a failed allocation must not pop p.
  EXPECT_EQ(ArenaFreeTop(a, nullptr), 2);  // freeing a failed block keeps p
  EXPECT_EQ(a.used, 48u);
  // 48 + 16 fills the 64 bytes exactly, so a block that just fits is accepted.
  EXPECT_NE(ArenaAlloc(a, 8), nullptr);    // 12 + 4 fits exactly: 64
  EXPECT_EQ(a.used, 64u);
  ArenaDestroy(a);
}

}  // namespace
}  // namespace harrier
