/*
 * Builds the Settings record. It splits the executable path at its last CP932-aware backslash,
 * then reads pad 0's twelve bindings and three flags from the INI file through Profile. Save
 * writes the bindings back, and the destructor calls it.
 */
#include "console/shell/portable/settings.h"

#include <cstdio>

namespace shell {
namespace {

// The CP932 lead-byte ranges; the byte after a lead byte belongs to the same character.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Values are packed bindings of 16 bits; anything else in the file is cut to them.
PadBinding FromFile(int value) { return value & 0xFFFF; }

}  // namespace

const char* const kDirectionKeyNames[4] = {"RIGHT", "LEFT", "DOWN", "UP"};
const char* const kButtonKeyNames[8] = {"A", "B", "X", "Y", "L", "R", "START", "SEECT"};

// Scans forward because a backslash byte can only be judged by what precedes it; a lead byte in
// the last position is treated as an ordinary byte.
size_t LastPathSeparator(const std::string& path) {
  size_t found = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLeadByte(c) && i + 1 < path.size()) {
      ++i;  // skip the trail byte, which may be 0x5C
    } else if (c == '\\') {
      found = i;
    }
  }
  return found;
}

Settings::Settings(const std::string& exePathIn, const char* iniName, Profile& profile)
    : exePath(exePathIn), profile_(profile) {
  size_t cut = LastPathSeparator(exePath);
  exeDir = cut == std::string::npos ? std::string() : exePath.substr(0, cut);
  // iniName brings its own backslash; with no separator in exePath, exeDir is empty and iniPath is
  // iniName alone.
  iniPath = exeDir + iniName;

  for (int d = 0; d < 4; ++d)
    directionBindings[0][d] = FromFile(profile_.GetInt(iniPath.c_str(), "key", kDirectionKeyNames[d],
                                                       DefaultDirectionKeys[d] | 0x100));
  for (int b = 0; b < 8; ++b)
    buttonBindings[0][b] = FromFile(
        profile_.GetInt(iniPath.c_str(), "key", kButtonKeyNames[b], DefaultButtonKeys[b] | 0x100));
  // Pads 1 to 4 start unbound and are neither read from nor written to the file.
  for (int pad = 1; pad < 5; ++pad) {
    for (PadBinding& b : buttonBindings[pad]) b = kUnbound;
    for (PadBinding& d : directionBindings[pad]) d = kUnbound;
  }
  stateHotkeysOn = profile_.GetInt(iniPath.c_str(), "d", "1", 0) != 0;
  showFps = profile_.GetInt(iniPath.c_str(), "d", "2", 0) != 0;
  display.waitVBlank = profile_.GetInt(iniPath.c_str(), "d", "3", 0) != 0;
}

// Writes pad 0's bindings back even when none changed.
Settings::~Settings() { Save(); }

void Settings::Save() {
  char value[16];
  for (int d = 0; d < 4; ++d) {
    std::snprintf(value, sizeof value, "%d", directionBindings[0][d]);
    profile_.PutString(iniPath.c_str(), "key", kDirectionKeyNames[d], value);
  }
  for (int b = 0; b < 8; ++b) {
    std::snprintf(value, sizeof value, "%d", buttonBindings[0][b]);
    profile_.PutString(iniPath.c_str(), "key", kButtonKeyNames[b], value);
  }
}

}  // namespace shell
