// The application window's rules that need no window: command and message
// numbers, the file names next to the program, the caption, speed and BASIC
// commands, the configuration steps of every apply, the full-screen toggle
// guard and the cursor clip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/framework/config_record.h"

namespace frontend {

// Menu 106 and accelerator table 107.
namespace cmd {
inline constexpr int kSetting = 0;
inline constexpr int kDrive0Menu = 40001;
inline constexpr int kRestart = 40003;
inline constexpr int kDrive1Menu = 40005;
inline constexpr int kExit = 40006;
inline constexpr int kBasic31 = 40007;
inline constexpr int kBasic20 = 40009;
inline constexpr int kBasic00 = 40010;
inline constexpr int kDrive0First = 40015;
inline constexpr int kDrive1First = 40080;
inline constexpr int kDriveCommands = 64;  // ids reserved per drive
inline constexpr int kBasic21 = 40145;
inline constexpr int kToggleFullScreen = 40149;
inline constexpr int kPause = 40226;
inline constexpr int kLoadSnapshot = 40227;
inline constexpr int kSaveSnapshot = 40228;
inline constexpr int kSpeedHalf = 40230;
inline constexpr int kSpeedNormal = 40231;
inline constexpr int kSpeedFive = 40235;
}  // namespace cmd

// Private window messages.
inline constexpr uint32_t UM_GETKEYSTATE = 0x600;
inline constexpr uint32_t UM_DISPLAYMODE = 0x602;
inline constexpr uint32_t UM_APPLYCONFIG = 0x603;
inline constexpr uint32_t UM_PREVIEWCONFIG = 0x604;
inline constexpr uint32_t UM_CLIPCURSOR = 0x605;

// `path` with the extension of its file name replaced by `extension`; a name
// without one gets `extension` appended when `append`, else the result is
// empty. Paths are CP932: a trail byte 0x5C is not a separator.
std::string ReplaceExtension(const std::string& path, const char* extension, bool append);
// The snapshot next to the program: its name with ".SV0".
std::string SnapshotPath(const std::string& program_path);
// The difference file of the title's disks: SaveID followed by ".sav".
std::string DifferenceFileName(const machine::ConfigRecord& record);
// The window caption: the title, with " [PAUSE]" while paused.
std::string Caption(const machine::ConfigRecord& record);

// `Speed` (per mille) for a speed command; -1 for other commands.
int32_t SpeedForCommand(int id);
// The BASIC mode a command selects; -1 for other commands.
int32_t BasicForCommand(int id);
// The BASIC mode command that gets the menu's check mark (0 for none).
int CheckedBasicCommand(int32_t basic);

// The steps every apply takes before the record reaches the machine: the
// sound board bits from `OPNType` and the CPU speed class.
void PrepareConfig(machine::ConfigRecord* record);
// Steps at start-up after the INI file with defaults.
void ApplyLogoBit(machine::ConfigRecord* record);
// A settings-sheet record is applied only when it differs from the one in
// use; `toggle` is then whether the display mode must change first.
bool ShouldApply(const machine::ConfigRecord* incoming, const machine::ConfigRecord& in_use, bool* toggle);
// The record in use after an apply: the sheet's copy, but the display mode
// the toggle actually left (a toggle inside its guard time changes nothing).
machine::ConfigRecord MergeApplied(const machine::ConfigRecord& incoming, uint8_t full_screen_now);

// Alt+Enter presses less than a second apart toggle once.
class ToggleGuard {
 public:
  static constexpr uint32_t kMinimumMs = 1000;
  explicit ToggleGuard(uint32_t now) : last_(now) {}
  // True (and the time remembered) when a toggle may happen at `now`.
  bool Allow(uint32_t now);

 private:
  uint32_t last_;
};

struct ScreenRect {
  int32_t left, top, right, bottom;
  bool operator==(const ScreenRect&) const = default;
};

// Why the cursor is confined: bit values of the clip flags.
enum ClipFlags : int {
  kClipCaptureBox = 1,  // the mouse is captured: a 360 x 360 box
  kClipFullScreen = 2,  // full screen: the window
  kClipInactive = 4,    // the window is inactive: no clip at all
};
// A positive change sets its bits, a negative one clears the bits of -d.
int ChangeClipFlags(int flags, int change);
// The clip rectangle for the flags, or none.
std::optional<ScreenRect> ClipRegion(int flags, const ScreenRect& window);

}  // namespace frontend
