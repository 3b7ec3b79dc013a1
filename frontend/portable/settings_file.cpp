// INI keys of the configuration record, in the order they are read.
#include "frontend/portable/settings_file.h"

#include <cstdio>
#include <cstring>

#include "frontend/portable/title_rules.h"

namespace frontend {

// Example: "  -12abc" skips the blanks, reads 12, stops at 'a' and returns -12. "0x1F" returns 31,
// and "0x" alone returns 0.
int32_t ParseProfileInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A hand-edited "0x50" reads as hexadecimal, as the Windows call takes it.
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
    else break;
    // The unsigned arithmetic wraps on overflow instead of failing.
    value = value * base + digit;
  }
  // Negating in unsigned form avoids signed overflow: "-2147483648" yields 0x80000000, which
  // becomes INT32_MIN.
  return int32_t(negative ? 0u - value : value);
}

bool SettingsFile::MakePath(const std::string& program_path) {
  path_ = ReplaceExtension(program_path, ".ini", false);
  // An empty path is the only failure signal.
  return !path_.empty();
}

bool SettingsFile::ReadKey(const char* key, int32_t* value, int32_t fallback, bool with_defaults) {
  std::string text;
  int32_t read = kAbsent;
  if (store_.GetString(path_.c_str(), section_.c_str(), key, &text)) read = ParseProfileInt(text);
  // A stored text that parses to -1 counts the same as a missing key. Example: with defaults,
  // "Clock=-1" takes the default of 80; without defaults, Read leaves the field untouched.
  if (read != kAbsent) {
    *value = read;
    return true;
  }
  if (with_defaults && fallback != kAbsent) {
    *value = fallback;
    return true;
  }
  return false;
}

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

bool SettingsFile::Read(machine::ConfigRecord* r, bool with_defaults) {
  // strnlen caps the section name at kTitleLength, so a Title that fills the field without a
  // terminator still gives a bounded name.
  section_.assign(r->Title, strnlen(r->Title, machine::kTitleLength));
  int32_t v = 0;
  bool found;
  // Every read shares v and overwrites found, so Read's result is that of the last volume key
  // only.
  auto read = [&](const char* key, int32_t fallback) { return found = ReadKey(key, &v, fallback, with_defaults); };

  if (read("Flags", 0x40400003)) r->Flags = uint32_t(v) & ~machine::kFlagScreenOption;
  if (read("Flag2", 0)) r->Flag2 = uint32_t(v) & ~machine::kFlag2ScreenOptionMask;
  // Clock: 0 or below reads as 1 (a value of -1 is simply absent).
  if (read("Clock", 80)) r->Clock = v <= 0 ? 1 : v > 1000 ? 1000 : v;
  // Speed and DipSwitch are set on every call, whatever the file holds.
  r->Speed = 1000;
  if (read("RefreshTiming", 1)) r->RefreshTiming = Clamp(v, 0, 8);
  if (read("SoundQuality", 3)) r->SoundQuality = Clamp(v, 1, 3);
  if (read("SoundEnable", 1)) r->SoundEnable = Clamp(v, 0, 1);
  if (read("KeyboardType", 0)) r->KeyboardType = v;
  r->DipSwitch = 1829;
  if (read("SoundBuffer", 200)) r->SoundBuffer = Clamp(v, 50, 1000);
  if (read("MouseSensibility", 4)) r->MouseSensibility = Clamp(v, 1, 10);
  if (read("LPFCutoff", 9000)) r->LPFCutoff = Clamp(v, 3000, 24000);
  if (read("LPFOrder", 4)) r->LPFOrder = Clamp(v, 2, 16);
  if (read("FullScreen", 0)) r->FullScreen = v != 0;
  // Volumes are kept as offsets from 100.
  int32_t* volumes[] = {&r->VolumeFM, &r->VolumeSSG, &r->VolumeADPCM, &r->VolumeRhythm, &r->VolumeBD,
                        &r->VolumeSD, &r->VolumeTOP, &r->VolumeHH,    &r->VolumeTOM,    &r->VolumeRIM};
  const char* volume_keys[] = {"VolumeFM", "VolumeSSG", "VolumeADPCM", "VolumeRhythm", "VolumeBD",
                               "VolumeSD", "VolumeTOP", "VolumeHH",    "VolumeTOM",    "VolumeRIM"};
  for (int i = 0; i < 10; ++i) {
    if (read(volume_keys[i], 100)) {
      // Example: VolumeFM=90 is stored as -10, and the default of 100 is stored as 0. The
      // subtraction is done in 64 bits so that a value near INT32_MIN clamps instead of
      // overflowing.
      int64_t offset = int64_t(v) - 100;
      *volumes[i] = offset < INT32_MIN ? INT32_MIN : int32_t(offset);
    }
  }
  return found;
}

bool SettingsFile::WriteKey(const char* key, int32_t value, bool force) {
  if (!force) {
    std::string existing;
    // Without force, a key missing from the file is not added, and the call returns false.
    if (!store_.GetString(path_.c_str(), section_.c_str(), key, &existing)) return false;
  }
  char text[16];
  // Sixteen bytes hold any int32 in decimal. Flags bits above 0x7FFFFFFF print as a negative
  // number, which ParseProfileInt wraps back to the same bits.
  std::snprintf(text, sizeof text, "%d", value);
  store_.PutString(path_.c_str(), section_.c_str(), key, text);
  return true;
}

// Clock, MouseSensibility, LPFOrder and the volumes are read but never written. Only FullScreen's
// result is returned, and the other eight results are dropped.
bool SettingsFile::Write(const machine::ConfigRecord& r, bool force) {
  WriteKey("Flags", int32_t(r.Flags), force);
  WriteKey("Flag2", int32_t(r.Flag2), force);
  WriteKey("RefreshTiming", r.RefreshTiming, force);
  WriteKey("SoundQuality", r.SoundQuality, force);
  WriteKey("SoundEnable", r.SoundEnable, force);
  WriteKey("SoundBuffer", r.SoundBuffer, force);
  WriteKey("LPFCutoff", r.LPFCutoff, force);
  WriteKey("KeyboardType", r.KeyboardType, force);
  return WriteKey("FullScreen", r.FullScreen, force);
}

bool SettingsFile::ReadDirectoryKey(const machine::ConfigRecord& record, const char* key, bool force) {
  if (!force && !(record.Flags & machine::kFlagDirectoryKey)) return false;
  std::string value = ";";  // absent: stay where we are
  store_.GetString(path_.c_str(), section_.c_str(), key, &value);
  // An empty value or one starting with ';' leaves the current directory as it is. Otherwise the
  // result of ChangeDirectory is returned.
  if (value.empty() || value[0] == ';') return false;
  return store_.ChangeDirectory(value.c_str());
}

}  // namespace frontend
