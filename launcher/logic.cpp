/*
 * Holds the launcher's tables and the decisions behind its buttons, with no window calls: which
 * picture each menu item shows, which item a point hits, the click blink, what a click on each
 * item does, path building within kPathCapacity, the CD search, waiting for an outside window
 * through injected hooks, and a stack-like arena. harrier.cpp calls UpdateMenuAnimation on idle
 * turns and draws with PictureForItem; install.cpp turns PlanMenuAction's result into shell calls.
 * The arena hands out blocks in order and takes back only the newest one.
 */
#include "launcher/logic.h"

#include <cstdlib>
#include <cstring>

namespace harrier {

// Each entry is a resource id, width and height; index 0 is the 600 x 450 background, then normal,
// highlighted and greyed pictures, which kMenuButtons names by index.
const ImageResource kImageResources[kImageCount] = {
    {101, 600, 450},                                   // 0 background
    {337, 240, 27}, {339, 240, 27}, {341, 240, 27},    // 1-3 items 0-2
    {346, 120, 27}, {349, 120, 27}, {352, 120, 27}, {355, 120, 27},  // 4-7 items 3-6
    {358, 240, 27}, {360, 240, 27},                    // 8-9 items 7-8
    {366, 135, 24}, {362, 135, 24},                    // 10-11 items 9-10
    {344, 240, 27},                                    // 12 item 11
    {338, 240, 27}, {340, 240, 27}, {342, 240, 27},    // 13-15 items 0-2 highlighted
    {345, 120, 27}, {348, 120, 27}, {351, 120, 27}, {354, 120, 27},  // 16-19 items 3-6
    {357, 240, 27}, {361, 240, 27},                    // 20-21 items 7-8
    {367, 135, 24}, {363, 135, 24},                    // 22-23 items 9-10
    {347, 120, 27}, {350, 120, 27}, {353, 120, 27}, {356, 120, 27},  // 24-27 items 3-6 greyed
    {359, 240, 27},                                    // 28 item 7 greyed
    {343, 240, 27},                                    // 29 item 11 greyed
};

// Position and size of each button, then the indices of its normal, highlighted and greyed
// pictures; each size matches its normal picture's.
const MenuButton kMenuButtons[kItemCount] = {
    {68, 183, 240, 27, 1, 13, kNoPicture},   // 0 read-me
    {68, 217, 240, 27, 2, 14, kNoPicture},   // 1 install or uninstall
    {68, 251, 240, 27, 3, 15, kNoPicture},   // 2 manual
    {68, 312, 120, 27, 4, 16, 24},           // 3 title 1
    {188, 312, 120, 27, 5, 17, 25},          // 4 title 2
    {68, 339, 120, 27, 6, 18, 26},           // 5 title 3
    {188, 339, 120, 27, 7, 19, 27},          // 6 title 4
    {68, 366, 240, 27, 8, 20, 28},           // 7 title 5
    {68, 400, 240, 27, 9, 21, kNoPicture},   // 8 exit
    {428, 386, 135, 24, 10, 22, kNoPicture}, // 9 the maker's home page
    {428, 410, 135, 24, 11, 23, kNoPicture}, // 10 the product family's page
    {68, 285, 240, 27, 12, kNoPicture, 29},  // 11 caption above the titles
};

// Folder and program, both relative to the install folder; PlanMenuAction indexes this by item
// minus 3.
const TitleProgram kTitlePrograms[kTitleCount] = {
    {"arvel1\\", "arvel1\\arvel.exe"},
    {"arvel2\\", "arvel2\\arvel2.exe"},
    {"arvel3\\", "arvel3\\arvel3.exe"},
    {"arvel4\\", "arvel4\\merlin.exe"},
    {"arvel5\\", "arvel5\\kestrel.exe"},
};

bool GreyedWhenNotInstalled(int item) {
  return (item >= 3 && item <= 7) || item == 11;
}

// Edges are inclusive and the first match wins, so at x = 188, y = 320 both items 3 and 4 match
// and 3 is returned.
int HitTestButton(int x, int y) {
  for (int i = 0; i < kButtonCount; ++i) {
    const MenuButton& b = kMenuButtons[i];
    if (x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height) return i;
  }
  return -1;
}

// Greying beats hovering: item 5 when not installed gives 26 whatever the hover; installed and
// hovered gives 18. Item 11 has no highlight, so hovering it still gives 12.
int PictureForItem(int item, int hover, bool installed) {
  if (item < 0 || item >= kItemCount) return kNoPicture;
  const MenuButton& b = kMenuButtons[item];
  if (!installed && GreyedWhenNotInstalled(item)) return b.greyed;
  if (hover == item && b.highlighted != kNoPicture) return b.highlighted;
  return b.normal;
}

// A click during a running blink is ignored, so a double click runs its action only once.
void StartClick(MenuAnimation& menu, int x, int y) {
  if (menu.clickPending) return;
  int i = HitTestButton(x, y);
  if (i < 0 || i >= kButtonCount) return;
  menu.clickPending = true;
  menu.clickedItem = i;
  menu.clickTime = 0.0f;
}

// While no click is pending the hover follows the cursor; during the blink it is forced on and
// off, and the item is returned on the single turn when clickTime reaches kBlinkSeconds.
int UpdateMenuAnimation(MenuAnimation& menu, int cursorX, int cursorY, float dt) {
  if (!menu.clickPending) {
    menu.hover = HitTestButton(cursorX, cursorY);
    return -1;
  }
  menu.clickTime += dt;
  // Two flashes: on for a quarter second, off for a quarter, twice.
  if (menu.clickTime < 0.25f) {
    menu.hover = menu.clickedItem;
  } else if (menu.clickTime < 0.5f) {
    menu.hover = -1;
  } else if (menu.clickTime < 0.75f) {
    menu.hover = menu.clickedItem;
  } else if (menu.clickTime < kBlinkSeconds) {
    menu.hover = -1;
  } else {
    // With hover set to -1 and nothing pending, the next turn takes the hover from the cursor
    // again.
    int due = menu.clickedItem;
    menu.clickPending = false;
    menu.clickedItem = -1;
    menu.hover = -1;
    return due;
  }
  return -1;
}

bool JoinPath(const std::string& a, const std::string& b, std::string& out) {
  // The extra byte leaves room for a terminator; on failure out is left untouched.
  if (a.size() + b.size() + 1 > kPathCapacity) return false;
  out = a + b;
  return true;
}

// An empty value stays empty, which install.cpp reads as not installed; "C:\Games" becomes
// "C:\Games\".
std::string InstallFolderFromRegistry(const std::string& value) {
  std::string folder = value;
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  // The longest name joined to it must still fit.
  if (folder.size() + 1 > kPathCapacity) return std::string();
  return folder;
}

std::string CdMarkerPath(const std::string& drive) {
  // For "d:" this gives "d:\arvel\manual\orbnotes.txt".
  return drive + "\\arvel\\manual\\orbnotes.txt";
}

// Drives a and b are skipped; each drive is tested as "e:" but returned as "e:\".
std::string FindCollectionCd(const std::function<bool(const std::string&)>& isCdDrive,
                             const std::function<bool(const std::string&)>& holdsCollection) {
  for (char letter = 'c'; letter <= 'z'; ++letter) {
    std::string drive{letter, ':'};
    if (isCdDrive(drive) && holdsCollection(drive)) return drive + "\\";
  }
  return std::string();
}

std::string QuoteCommandWord(const std::string& path) {
  // The quotes keep a path with spaces as one word on the command line.
  return "\"" + path + "\"";
}

namespace {

// Read-me and manual: from the installation when there is one, else from the CD.
MenuAction OpenDocument(const InstallState& state, const char* name) {
  // The kind stays as default-constructed when there is neither an installation nor a CD, or when
  // the path would not fit.
  MenuAction a;
  if (state.installed) {
    if (JoinPath(state.appPath, name, a.target)) {
      a.kind = ActionKind::kOpen;
      a.folder = state.appPath;
    }
  } else if (state.cdFound) {
    // With cdRoot "e:\" the read-me is "e:\arvel\manual\orbnotes.txt", the same file CdMarkerPath
    // checks for.
    if (JoinPath(state.cdRoot, std::string("arvel\\") + name, a.target)) {
      a.kind = ActionKind::kOpen;
      a.folder = state.cdRoot;
    }
  }
  return a;
}

MenuAction OpenPage(const InstallState& state, const std::string& url) {
  MenuAction a;
  a.kind = ActionKind::kOpen;
  a.target = url;
  // The folder may be empty; OpenWithShell then passes no folder.
  a.folder = state.appPath;
  return a;
}

}  // namespace

// Items with no case, such as 11, get the default-constructed action.
MenuAction PlanMenuAction(int item, const InstallState& state, const LauncherPages& pages) {
  MenuAction a;
  switch (item) {
    case 0:
      return OpenDocument(state, "manual\\orbnotes.txt");
    case 1:
      a.kind = state.installed ? ActionKind::kUninstall : ActionKind::kInstall;
      return a;
    case 2:
      return OpenDocument(state, "manual\\manual.pdf");
    case 3: case 4: case 5: case 6: case 7: {
      // Titles run only from an installation, and both folder and program must fit.
      if (!state.installed) return a;
      const TitleProgram& t = kTitlePrograms[item - 3];
      MenuAction run;
      if (JoinPath(state.appPath, t.folder, run.folder) &&
          JoinPath(state.appPath, t.program, run.target)) {
        run.kind = ActionKind::kRunTitle;
        return run;
      }
      return a;
    }
    case 8:
      a.kind = ActionKind::kClose;
      return a;
    case 9:
      return OpenPage(state, pages.homePage);
    case 10:
      return OpenPage(state, pages.familyPage);
    default:
      return a;
  }
}

// Polls every 200 ms, dropping one message each time; the sleep comes before the check, so even a
// found window costs one more sleep.
WindowCycle WaitForWindowCycle(const WindowWaitHooks& hooks, std::uint32_t appearTimeoutMs) {
  const std::uint32_t start = hooks.nowMs();
  for (;;) {
    hooks.dropOneMessage();
    bool present = hooks.windowPresent();
    hooks.sleepMs(200);
    if (present) break;
    // Unsigned subtraction keeps this right across a wrap of the millisecond counter. The second
    // loop has no limit and waits as long as the window stays.
    if (hooks.nowMs() - start >= appearTimeoutMs) return WindowCycle::kNeverAppeared;
  }
  for (;;) {
    hooks.dropOneMessage();
    bool present = hooks.windowPresent();
    hooks.sleepMs(200);
    if (!present) return WindowCycle::kCompleted;
  }
}

// Returns 0 on success and 1 for a zero size, an arena already made, or a failed allocation.
int ArenaCreate(Arena& arena, std::size_t bytes) {
  if (bytes == 0 || arena.base) return 1;
  auto* block = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (!block) return 1;
  arena.base = block;
  arena.capacity = bytes;
  arena.used = 0;
  arena.top = block;
  return 0;
}

void ArenaDestroy(Arena& arena) {
  std::free(arena.base);
  arena = Arena{};
}

void* ArenaAlloc(Arena& arena, std::size_t bytes) {
  if (!arena.base || bytes > arena.capacity) return nullptr;
  // Rounds up past the request to a multiple of 4: 10 bytes become 12, and 12 become 16.
  std::size_t size = ((bytes + 4) / 4) * 4;
  if (arena.used + size + 4 > arena.capacity) return nullptr;
  std::uint8_t* block = arena.top;
  std::uint32_t word = static_cast<std::uint32_t>(size);
  // A 4-byte size word sits after each block, so the top block's size can be read back from just
  // below top.
  std::memcpy(block + size, &word, sizeof word);
  std::memset(block, 0, size);
  arena.top += size + 4;
  arena.used += size + 4;
  return block;
}

int ArenaFreeTop(Arena& arena, void* block) {
  // Only the top block is returned; anything else (a null from a failed
  // allocation, an empty arena) leaves the arena as it is.
  if (!arena.base || arena.used < 4) return 2;
  std::uint32_t size;
  std::memcpy(&size, arena.top - 4, sizeof size);
  std::uint8_t* topBlock = arena.top - 4 - size;
  if (block != topBlock) return 2;
  arena.top = topBlock;
  arena.used -= size + 4;
  return 0;
}

}  // namespace harrier
