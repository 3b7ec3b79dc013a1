// The console title's settings record: pad bindings from the INI file, fixed
// defaults for everything else.
#pragma once

#include <string>

#include "console/shell/portable/input.h"

namespace shell {

struct PacingSettings {
  int frameSkip = 0;
  int fps = 60;
  int autoSkip = 1;
  int pacingOn = 1;
};

struct DisplaySettings {
  uint8_t windowed = 1;
  int fullScreenScale = 3;
  int fullScreenWidth = 640;
  int fullScreenHeight = 480;
  int windowScale = 2;
  uint8_t stretch = 0;
  uint8_t waitVBlank = 0;
};

// The private-profile calls, so that the record's logic runs without Windows.
class Profile {
 public:
  virtual ~Profile() = default;
  virtual int GetInt(const char* file, const char* section, const char* key, int fallback) = 0;
  virtual void PutString(const char* file, const char* section, const char* key,
                         const char* value) = 0;
};

// Names of the twelve "key" entries: directions, then buttons ("SEECT" as the
// file has always spelled it).
extern const char* const kDirectionKeyNames[4];  // RIGHT, LEFT, DOWN, UP
extern const char* const kButtonKeyNames[8];     // A B X Y L R START SEECT

// Position of the folder separator in a CP932 path: the last backslash that is
// not the trail byte of a double-byte character; npos when there is none.
size_t LastPathSeparator(const std::string& path);

class Settings {
 public:
  // Reads the INI file named `iniName` (beginning with a backslash) in the
  // folder of `exePath`.
  Settings(const std::string& exePath, const char* iniName, Profile& profile);
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Writes pad 0's twelve bindings.
  void Save();

  std::string exePath;
  std::string exeDir;
  std::string iniPath;
  PadBinding buttonBindings[5][8];
  PadBinding directionBindings[5][4];
  PadBinding hotkeys[4] = {kUnbound, 0x13B, 0x13C, kUnbound};  // fast, save (F1), restore (F2), none
  PacingSettings normalPacing;
  PacingSettings fastPacing;
  uint8_t showFps = 0;
  int hotkeyCount = 4;
  uint8_t stateHotkeysOn = 0;
  DisplaySettings display;

 private:
  Profile& profile_;
};

}  // namespace shell
