// The launcher's platform-free parts: the picture and item tables, hit testing,
// the click blink, the action each button takes, the CD search order, the
// installer wait and the scratch arena. The Win32 program around them lives in
// harrier.cpp and install.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace harrier {

constexpr int kMenuWidth = 600;
constexpr int kMenuHeight = 450;

// Longest path the launcher builds, terminator included (the system's MAX_PATH).
constexpr std::size_t kPathCapacity = 260;

// ---- pictures and items ---------------------------------------------------

constexpr int kImageCount = 30;
struct ImageResource {
  int bitmapId;
  int width;
  int height;
};
// Record i of the image table is loaded from bitmap resource kImageResources[i].
extern const ImageResource kImageResources[kImageCount];

constexpr int kItemCount = 12;   // 0-10 buttons, 11 the caption above the titles
constexpr int kButtonCount = 11;
constexpr int kNoPicture = -1;

struct MenuButton {
  int x, y, width, height;
  int normal, highlighted, greyed;  // image records, kNoPicture where none
};
extern const MenuButton kMenuButtons[kItemCount];

// The items greyed while the collection is not installed: the five titles and
// their caption.
bool GreyedWhenNotInstalled(int item);

// First button (0-10) whose picture covers (x, y), right and bottom edges
// inclusive; -1 when none. The caption (11) is never hit.
int HitTestButton(int x, int y);

// The image record drawn for an item.
int PictureForItem(int item, int hover, bool installed);

// ---- hover and click blink ------------------------------------------------

constexpr float kBlinkSeconds = 1.0f;

struct MenuAnimation {
  int hover = -1;
  bool clickPending = false;
  int clickedItem = -1;
  float clickTime = 0.0f;
};

// A click at (x, y); ignored while a click is blinking or off the buttons.
void StartClick(MenuAnimation& menu, int x, int y);

// One idle turn: dt seconds since the last one, the cursor in client
// coordinates. Returns the item whose action is due now (the blink has ended),
// else -1. After that the highlight is -1 until the next turn.
int UpdateMenuAnimation(MenuAnimation& menu, int cursorX, int cursorY, float dt);

// ---- install folder and CD --------------------------------------------------

// Install layout under the install folder: the five title programs.
struct TitleProgram {
  const char* folder;
  const char* program;
};
constexpr int kTitleCount = 5;
extern const TitleProgram kTitlePrograms[kTitleCount];

// "a" + "b" when the result fits in kPathCapacity (terminator included);
// false and `out` untouched otherwise.
bool JoinPath(const std::string& a, const std::string& b, std::string& out);

// The install folder as the launcher uses it: a value too long to join
// anything to counts as none, and a missing trailing separator is added.
std::string InstallFolderFromRegistry(const std::string& value);

// Searches the drive letters c to z in order; the first one that is a CD
// drive holding the collection wins. Both tests get the drive name ("d:").
// Returns the drive's root ("d:\") or "" when there is none.
std::string FindCollectionCd(const std::function<bool(const std::string&)>& isCdDrive,
                             const std::function<bool(const std::string&)>& holdsCollection);

// The file whose presence marks the collection's CD, under the drive name.
std::string CdMarkerPath(const std::string& drive);

// ---- menu actions -----------------------------------------------------------

struct InstallState {
  bool installed = false;
  std::string appPath;  // ends with a separator when set
  bool cdFound = false;
  std::string cdRoot;   // "d:\" style
};

struct LauncherPages {
  std::string homePage;    // the maker's home page
  std::string familyPage;  // the product family's page
};

enum class ActionKind {
  kNothing,
  kOpen,       // ShellExecute "open" of target in folder
  kRunTitle,   // make folder current, run target, close the launcher
  kInstall,    // run the installer from the current directory
  kUninstall,  // run the installer's uninstall command
  kClose,      // close the launcher
};

struct MenuAction {
  ActionKind kind = ActionKind::kNothing;
  std::string target;
  std::string folder;
};

MenuAction PlanMenuAction(int item, const InstallState& state, const LauncherPages& pages);

// The installer's path relative to the directory the launcher starts in.
inline constexpr const char* kInstallerRelativePath = "arvel\\inst\\setup.exe";

// A program path as one command-line word, so a folder with blanks in its name
// cannot be read as a shorter program plus arguments.
std::string QuoteCommandWord(const std::string& path);

// ---- waiting for the installer ------------------------------------------------

struct WindowWaitHooks {
  std::function<void()> dropOneMessage;   // keep the launcher's queue from filling
  std::function<bool()> windowPresent;    // the installer's window exists
  std::function<void(unsigned)> sleepMs;
  std::function<std::uint32_t()> nowMs;
};

enum class WindowCycle { kCompleted, kNeverAppeared };

// Polls every 200 ms until the window has appeared and gone again. Gives up
// when it has not appeared within appearTimeoutMs; once it is there, waits for
// as long as it stays.
WindowCycle WaitForWindowCycle(const WindowWaitHooks& hooks, std::uint32_t appearTimeoutMs);

// ---- scratch arena ------------------------------------------------------------

// One block taken once; blocks are taken and returned last-in first-out, each
// followed by a 32-bit word holding its size.
struct Arena {
  std::uint8_t* base = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::uint8_t* top = nullptr;
};

int ArenaCreate(Arena& arena, std::size_t bytes);  // 0 created, 1 not
void ArenaDestroy(Arena& arena);
void* ArenaAlloc(Arena& arena, std::size_t bytes);  // zeroed block or null
int ArenaFreeTop(Arena& arena, void* block);         // 0 freed, 2 not the top block

}  // namespace harrier
