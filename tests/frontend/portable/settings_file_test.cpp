// The INI file: text to record fields with defaults and clamps, a second
// read without defaults, and the nine keys written back.
#include "frontend/portable/settings_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace frontend {
namespace {

// An INI file in memory, read from text the way a program would see it.
class FakeStore : public ProfileStore {
 public:
  // Load fills `keys` from INI text: a line "[name]" starts a section, any other line with '='
  // stores a value under the current section, and lines before the first header go to the ""
  // section. It never clears `keys`, so a later Load overwrites matching keys and leaves the
  // others in place.
  void Load(const std::string& text) {
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
      // Dropping the trailing '\r' lets CRLF text parse; otherwise "[Game]\r" would not be taken
      // as a header and every value would end in '\r'.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The size check of 2 lets "[]" through as a header with an empty name, which the write test
      // relies on.
      if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        section = line.substr(1, line.size() - 2);
      } else if (size_t eq = line.find('='); eq != std::string::npos) {
        keys[section][line.substr(0, eq)] = line.substr(eq + 1);
      }
    }
  }
  // The path is logged but never used for lookup. A missing section or key returns false and
  // leaves *value untouched, which is how "absent" reaches SettingsFile.
  bool GetString(const char* path, const char* section, const char* key, std::string* value) override {
    paths.push_back(path);
    auto s = keys.find(section);
    if (s == keys.end()) return false;
    auto k = s->second.find(key);
    if (k == s->second.end()) return false;
    *value = k->second;
    return true;
  }
  // The order of `written` is what the write test compares against its list of nine names.
  bool PutString(const char* path, const char* section, const char* key, const char* value) override {
    keys[section][key] = value;
    written.push_back(key);
    return true;
  }
  // The directory change always succeeds; the test reads `directories` to see which paths were
  // asked for.
  bool ChangeDirectory(const char* path) override {
    directories.push_back(path);
    return true;
  }
  // Section name, then key, then the raw value text.
  std::map<std::string, std::map<std::string, std::string>> keys;
  std::vector<std::string> directories;
  std::vector<std::string> paths;
  std::vector<std::string> written;
};

// strncpy zero-pads a shorter title up to kTitleLength, and every other field keeps its default.
machine::ConfigRecord Titled(const char* title) {
  machine::ConfigRecord record;
  std::strncpy(record.Title, title, machine::kTitleLength);
  return record;
}

// Every GetString on an empty store fails, so Read with true leaves each field at its default, and
// section() comes from Title.
TEST(SettingsFile, DefaultsWithoutAFile) {
  FakeStore store;
  SettingsFile settings(store);
  machine::ConfigRecord r = Titled("Game");
  settings.Read(&r, true);
  EXPECT_EQ(r.Flags, 0x40400003u);
  EXPECT_EQ(r.Flag2, 0u);
  EXPECT_EQ(r.Clock, 80);
  EXPECT_EQ(r.Speed, 1000);
  EXPECT_EQ(r.RefreshTiming, 1);
  EXPECT_EQ(r.SoundQuality, 3);
  EXPECT_EQ(r.SoundEnable, 1);
  EXPECT_EQ(r.DipSwitch, 1829);
  EXPECT_EQ(r.SoundBuffer, 200);
  EXPECT_EQ(r.MouseSensibility, 4);
  EXPECT_EQ(r.LPFCutoff, 9000);
  EXPECT_EQ(r.LPFOrder, 4);
  EXPECT_EQ(r.FullScreen, 0);
  EXPECT_EQ(r.VolumeFM, 0);
  EXPECT_EQ(r.VolumeRIM, 0);
  EXPECT_EQ(settings.section(), "Game");
}

TEST(SettingsFile, ValuesAreClampedAndConverted) {
  struct Case {
    const char* line;
    // A pointer to member lets one table check different int32_t fields of the record.
    int32_t machine::ConfigRecord::*field;
    int32_t value;
  };
  using R = machine::ConfigRecord;
  const Case cases[] = {
      {"Clock=0", &R::Clock, 1},
      {"Clock=-5", &R::Clock, 1},
      {"Clock=-1", &R::Clock, 80},  // -1 reads as absent: the default
      {"Clock=2000", &R::Clock, 1000},
      {"Clock= 40x", &R::Clock, 40},
      {"Clock=abc", &R::Clock, 1},
      {"Clock=0x50", &R::Clock, 80},  // hexadecimal, as the Windows call reads it
      {"Clock=0X1f", &R::Clock, 31},
      {"Clock=  +0x2Ag", &R::Clock, 42},
      {"Clock=-0x10", &R::Clock, 1},
      {"Clock=0x", &R::Clock, 1},
      {"Clock=0xg5", &R::Clock, 1},
      {"Clock=050", &R::Clock, 50},   // a leading zero is still decimal
      {"Clock=x50", &R::Clock, 1},
      {"RefreshTiming=12", &R::RefreshTiming, 8},
      {"RefreshTiming=-3", &R::RefreshTiming, 0},
      {"SoundQuality=0", &R::SoundQuality, 1},
      {"SoundQuality=7", &R::SoundQuality, 3},
      {"SoundEnable=2", &R::SoundEnable, 1},
      {"SoundEnable=-2", &R::SoundEnable, 0},
      {"KeyboardType=77", &R::KeyboardType, 77},
      {"SoundBuffer=20", &R::SoundBuffer, 50},
      {"SoundBuffer=5000", &R::SoundBuffer, 1000},
      {"MouseSensibility=0", &R::MouseSensibility, 1},
      {"MouseSensibility=11", &R::MouseSensibility, 10},
      {"LPFCutoff=100", &R::LPFCutoff, 3000},
      {"LPFCutoff=30000", &R::LPFCutoff, 24000},
      {"LPFOrder=1", &R::LPFOrder, 2},
      {"LPFOrder=17", &R::LPFOrder, 16},
      {"VolumeFM=0", &R::VolumeFM, -100},
      {"VolumeSSG=61", &R::VolumeSSG, -39},
      {"VolumeRIM=150", &R::VolumeRIM, 50},
  };
  // Each case gets a fresh store, settings and record, so no value from one line can carry into
  // the next.
  for (const Case& c : cases) {
    FakeStore store;
    store.Load(std::string("[Game]\n") + c.line + "\n");
    SettingsFile settings(store);
    machine::ConfigRecord r = Titled("Game");
    settings.Read(&r, true);
    EXPECT_EQ(r.*c.field, c.value) << c.line;
  }
  FakeStore store;
  // CRLF endings check that the reader takes the values with the '\r' already stripped.
  store.Load("[Game]\r\nFlags=-1\r\nFlag2=31\r\nFullScreen=5\r\n");
  SettingsFile settings(store);
  machine::ConfigRecord r = Titled("Game");
  settings.Read(&r, true);
  EXPECT_EQ(r.Flags, 0x40400003u);  // -1 is absent even here
  EXPECT_EQ(r.Flag2, 0x3u);         // bits 2-4 cleared
  EXPECT_EQ(r.FullScreen, 1);
  // 4294967295 is 2^32 - 1. Setting Flags to 5 first and reading with false shows that a value
  // equal to -1 leaves the field untouched.
  store.Load("[Game]\nFlags=4294967295\n");  // wraps to -1: still absent
  r.Flags = 5;
  settings.Read(&r, false);
  EXPECT_EQ(r.Flags, 5u);
  store.Load("[Game]\nFlags=0xFFFFFFFF\n");  // -1 in hexadecimal: absent too
  settings.Read(&r, false);
  EXPECT_EQ(r.Flags, 5u);
  store.Load("[Game]\nFlags=0x40400001\n");
  settings.Read(&r, true);
  EXPECT_EQ(r.Flags, 0x40400001u);
  // -1073741824 read as 32-bit two's complement is 0xC0000000.
  store.Load("[Game]\nFlags=-1073741824\n");
  settings.Read(&r, true);
  EXPECT_EQ(r.Flags, 0xC0000000u);
  // 268435457 is 0x10000001, so clearing bit 28 leaves 1.
  store.Load("[Game]\nFlags=268435457\n");
  settings.Read(&r, true);
  EXPECT_EQ(r.Flags, 1u);  // bit 28 cleared
}

TEST(SettingsFile, TheSecondReadChangesOnlyWhatTheFileHolds) {
  FakeStore store;
  store.Load("[Game]\nFlags=1\nSoundBuffer=300\n");
  SettingsFile settings(store);
  machine::ConfigRecord r = Titled("Game");
  r.Clock = 40;  // from the title configuration
  r.Flags = 0x02000001;
  r.Speed = 3000;
  // Read's result follows the last key it looks up, so a file missing VolumeRIM returns false even
  // though Flags and SoundBuffer were read.
  EXPECT_FALSE(settings.Read(&r, false));  // the last key, VolumeRIM, is absent
  EXPECT_EQ(r.Flags, 1u);  // replaces the configuration's bits as a whole
  EXPECT_EQ(r.Clock, 40);
  EXPECT_EQ(r.SoundBuffer, 300);
  EXPECT_EQ(r.RefreshTiming, 0);
  EXPECT_EQ(r.Speed, 1000);  // set by every read
  EXPECT_EQ(r.DipSwitch, 1829);
}

// Write with force puts all nine keys, in a fixed order, into the title's section; without force
// it rewrites only keys the file already has. Clock is not one of the nine.
TEST(SettingsFile, WritesTheNineKeysInTheTitlesSection) {
  FakeStore store;
  SettingsFile settings(store);
  settings.set_path("C:\\osprey.ini");
  machine::ConfigRecord r = Titled("");  // no title: a section without a name
  settings.Read(&r, true);
  r.Flag2 = 0x440;
  r.KeyboardType = -3;
  r.Clock = 123;
  // The store is empty, so no key exists yet and nothing is written.
  EXPECT_FALSE(settings.Write(r, false));  // nothing in the file yet
  EXPECT_TRUE(store.written.empty());
  EXPECT_TRUE(settings.Write(r, true));
  EXPECT_EQ(store.written, (std::vector<std::string>{"Flags", "Flag2", "RefreshTiming", "SoundQuality",
                                                     "SoundEnable", "SoundBuffer", "LPFCutoff",
                                                     "KeyboardType", "FullScreen"}));
  const auto& keys = store.keys[""];
  EXPECT_EQ(keys.size(), 9u);
  // 1077936131 is the default 0x40400003 written in decimal; 0x440 is 1088.
  EXPECT_EQ(keys.at("Flags"), "1077936131");
  EXPECT_EQ(keys.at("Flag2"), "1088");
  EXPECT_EQ(keys.at("KeyboardType"), "-3");
  EXPECT_EQ(keys.count("Clock"), 0u);
  EXPECT_EQ(store.paths.back(), "C:\\osprey.ini");

  // Without force only keys already there are rewritten.
  store.keys.clear();
  store.written.clear();
  // "[]" names the empty section that the untitled record uses. Clock is present but is not one of
  // the nine keys, so only FullScreen is rewritten.
  store.Load("[]\nFullScreen=1\nClock=9\n");
  settings.Write(r, false);
  EXPECT_EQ(store.written, (std::vector<std::string>{"FullScreen"}));
}

// The directory changes only when the record's directory-key flag is set or force is true, and the
// value is neither empty nor begins with ';'. The return value tells whether a change was made.
TEST(SettingsFile, TheDirectoryKeyChangesTheCurrentDirectory) {
  struct Case {
    const char* file;
    bool flag, force;
    const char* changed;  // null: the directory stays
  } cases[] = {
      {"[Game]\nPath=D:\\data\n", true, false, "D:\\data"},
      {"[Game]\nPath=D:\\data\n", false, true, "D:\\data"},
      {"[Game]\nPath=D:\\data\n", false, false, nullptr},  // neither asked nor allowed
      {"[Game]\nPath=;D:\\data\n", true, true, nullptr},    // commented out
      {"[Game]\nPath=\n", true, true, nullptr},
      {"[Game]\nOther=x\n", true, true, nullptr},           // absent: ";"
  };
  for (const Case& c : cases) {
    FakeStore store;
    store.Load(c.file);
    SettingsFile settings(store);
    machine::ConfigRecord r = Titled("Game");
    settings.Read(&r, true);
    // Flags is set after Read, so the default read from the file cannot decide the case.
    r.Flags = c.flag ? uint32_t(machine::kFlagDirectoryKey) : 0u;
    EXPECT_EQ(settings.ReadDirectoryKey(r, "Path", c.force), c.changed != nullptr) << c.file;
    EXPECT_EQ(store.directories, c.changed ? std::vector<std::string>{c.changed} : std::vector<std::string>{})
        << c.file;
  }
}

// The extension is the part after the last dot of the final path component, so the dot in "v1.2"
// is skipped. A name with no extension fails and clears the path.
TEST(SettingsFile, MakePathReplacesTheProgramsExtension) {
  FakeStore store;
  SettingsFile settings(store);
  EXPECT_TRUE(settings.MakePath("C:\\Games\\arvel1\\arvel.exe"));
  EXPECT_EQ(settings.path(), "C:\\Games\\arvel1\\arvel.ini");
  EXPECT_TRUE(settings.MakePath("C:\\v1.2\\osprey.exe"));
  EXPECT_EQ(settings.path(), "C:\\v1.2\\osprey.ini");
  EXPECT_FALSE(settings.MakePath("C:\\v1.2\\osprey"));
  EXPECT_EQ(settings.path(), "");
}

}  // namespace
}  // namespace frontend
