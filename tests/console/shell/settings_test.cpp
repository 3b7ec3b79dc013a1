// The settings record: defaults, the twelve "key" entries, the "d" flags and
// the folder cut of a CP932 path.
#include "console/shell/portable/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace shell {
namespace {

// Stores values under "section/key", records every file name it is asked about and counts writes.
// GetInt returns the fallback for an absent key, so an empty map stands for a missing ini file. A
// stored value must parse as an integer, since std::stoi throws otherwise.
class FakeProfile : public Profile {
 public:
  int GetInt(const char* file, const char* section, const char* key, int fallback) override {
    files.insert(file);
    auto it = values.find(std::string(section) + "/" + key);
    return it == values.end() ? fallback : std::stoi(it->second);
  }
  void PutString(const char* file, const char* section, const char* key, const char* value) override {
    files.insert(file);
    values[std::string(section) + "/" + key] = value;
    ++writes;
  }
  std::map<std::string, std::string> values;
  std::set<std::string> files;
  int writes = 0;
};

TEST(Settings, DefaultsWithoutAnIniFile) {
  FakeProfile profile;
  Settings s("C:\\Games\\kestrel.exe", "\\kestrel.ini", profile);
  EXPECT_EQ(s.exeDir, "C:\\Games");
  // The ini path is the executable's folder plus the suffix as given: "C:\\Games" +
  // "\\kestrel.ini".
  EXPECT_EQ(s.iniPath, "C:\\Games\\kestrel.ini");
  const int directions[4] = {461, 459, 464, 456};
  const int buttons[8] = {301, 300, 287, 286, 288, 302, 284, 313};
  for (int d = 0; d < 4; ++d) EXPECT_EQ(s.directionBindings[0][d], directions[d]);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(s.buttonBindings[0][b], buttons[b]);
  // Pads 1 to 4 start with every button and direction at 0x100; only pad 0 gets real defaults.
  for (int pad = 1; pad < 5; ++pad) {
    for (int b = 0; b < 8; ++b) EXPECT_EQ(s.buttonBindings[pad][b], 0x100);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(s.directionBindings[pad][d], 0x100);
  }
  EXPECT_EQ(s.hotkeys[0], 0x100);
  EXPECT_EQ(s.hotkeys[1], 0x13B);
  EXPECT_EQ(s.hotkeys[2], 0x13C);
  EXPECT_EQ(s.hotkeyCount, 4);
  for (const PacingSettings* p : {&s.normalPacing, &s.fastPacing}) {
    EXPECT_EQ(p->frameSkip, 0);
    EXPECT_EQ(p->fps, 60);
    EXPECT_EQ(p->autoSkip, 1);
    EXPECT_EQ(p->pacingOn, 1);
  }
  EXPECT_EQ(s.display.windowed, 1);
  EXPECT_EQ(s.display.fullScreenScale, 3);
  EXPECT_EQ(s.display.fullScreenWidth, 640);
  EXPECT_EQ(s.display.fullScreenHeight, 480);
  EXPECT_EQ(s.display.windowScale, 2);
  EXPECT_EQ(s.display.stretch, 0);
  EXPECT_EQ(s.display.waitVBlank, 0);
  EXPECT_EQ(s.showFps, 0);
  EXPECT_EQ(s.stateHotkeysOn, 0);
  // Every read during construction went to the one ini path, so the set holds exactly that name.
  EXPECT_EQ(profile.files, std::set<std::string>{"C:\\Games\\kestrel.ini"});
}

TEST(Settings, SaveWritesPadZerosTwelveKeysAndNeverSectionD) {
  FakeProfile profile;
  {
    Settings s("C:\\x\\merlin.exe", "\\ARVEL \x87\x57.ini", profile);
    s.buttonBindings[0][7] = 0x0102;
    s.Save();
    EXPECT_EQ(profile.writes, 12);
  }  // the destructor saves again
  // 24 = 12 from Save + 12 from the destructor. The map still holds 12 entries because the second
  // save rewrites the same keys.
  EXPECT_EQ(profile.writes, 24);
  EXPECT_EQ(profile.values.size(), 12u);
  EXPECT_EQ(profile.values["key/RIGHT"], "461");
  EXPECT_EQ(profile.values["key/UP"], "456");
  EXPECT_EQ(profile.values["key/A"], "301");
  // The changed binding 0x0102 is written in decimal as 258.
  EXPECT_EQ(profile.values["key/SEECT"], "258");
  EXPECT_EQ(profile.values.count("key/SELECT"), 0u);
  // The double-byte file name reaches the profile unchanged, and all 12 entries are under "key/",
  // so nothing is written under "d".
  EXPECT_EQ(profile.files, std::set<std::string>{"C:\\x\\ARVEL \x87\x57.ini"});
}

TEST(Settings, ReadsBindingsFlagsAndCutsWildValues) {
  FakeProfile profile;
  // "-1" and 70000 show that bindings keep only their low 16 bits: -1 becomes 0xFFFF and 70000
  // becomes 4464. The 7 under "d/2" still reads back as showFps 1.
  profile.values = {{"key/A", "512"},        {"key/LEFT", "-1"},  {"key/START", "70000"},
                    {"d/1", "1"},            {"d/2", "7"},        {"d/3", "1"}};
  Settings s("C:\\a.exe", "\\kestrel.ini", profile);
  EXPECT_EQ(s.buttonBindings[0][0], 512);     // type 2: a binding that is never active
  EXPECT_EQ(s.directionBindings[0][1], 0xFFFF);
  EXPECT_EQ(s.buttonBindings[0][6], 70000 & 0xFFFF);
  EXPECT_EQ(s.stateHotkeysOn, 1);
  EXPECT_EQ(s.showFps, 1);
  EXPECT_EQ(s.display.waitVBlank, 1);
}

// A CP932 lead byte takes the byte after it, so an 0x5C trail byte is not counted as a separator.
// In the first path the separators are at 2 and 9, with three double-byte characters at 3 to 8
// between them. In the second path the 0x5C at 10 is a trail byte, so 8 is the answer.
TEST(Settings, FolderCutKnowsDoubleByteCharacters) {
  // "ソ" is 83 5C in CP932: its trail byte is not a separator.
  const std::string so = "\x83\x5C";
  EXPECT_EQ(LastPathSeparator("C:\\" + so + "\x83\x74\x83\x67\\kestrel.exe"), 9u);
  EXPECT_EQ(LastPathSeparator("C:\\Games\\" + so), 8u);
  EXPECT_EQ(LastPathSeparator("kestrel.exe"), std::string::npos);
  FakeProfile profile;
  Settings s("D:\\" + so + "\\k.exe", "\\kestrel.ini", profile);
  // The folder keeps the whole double-byte character; only the real separator at index 5 is cut.
  EXPECT_EQ(s.exeDir, "D:\\" + so);
}

}  // namespace
}  // namespace shell
