// The program's INI file: keys read into the configuration record with
// defaults and clamps, and the nine keys written back at exit. The file
// itself is reached through ProfileStore (the private-profile functions).
#pragma once

#include <cstdint>
#include <string>

#include "machine/framework/config_record.h"

namespace frontend {

class ProfileStore {
 public:
  // The key's text; false when the key (or the file) is absent.
  virtual bool GetString(const char* path, const char* section, const char* key, std::string* value) = 0;
  virtual bool PutString(const char* path, const char* section, const char* key, const char* value) = 0;
  // Makes `path` the process's current directory.
  virtual bool ChangeDirectory(const char* path) = 0;

 protected:
  ~ProfileStore() = default;
};

// An INI integer as the private-profile functions read it: leading blanks,
// an optional sign, decimal digits (or hexadecimal after "0x" / "0X") up to
// the first other character, 32-bit wrap-around. No digits read as 0.
int32_t ParseProfileInt(const std::string& text);

class SettingsFile {
 public:
  static constexpr const char* kDefaultSection = "ORB PC-8801SR";
  // A key whose value reads as this counts as absent.
  static constexpr int32_t kAbsent = -1;
  static constexpr int kWrittenKeys = 9;

  explicit SettingsFile(ProfileStore& store) : store_(store) {}

  // The INI path for a program path: its extension replaced by ".ini";
  // false (and an empty path) when the program's name has no extension.
  bool MakePath(const std::string& program_path);
  const std::string& path() const { return path_; }
  void set_path(const std::string& path) { path_ = path; }
  const std::string& section() const { return section_; }

  // Reads every key into `record` (section = its Title). With defaults an
  // absent key takes its default; without, it leaves the field alone.
  // Returns whether the last key was found or defaulted.
  bool Read(machine::ConfigRecord* record, bool with_defaults);
  bool ReadKey(const char* key, int32_t* value, int32_t fallback, bool with_defaults);

  // Writes the nine kept keys; without `force` only keys already in the file.
  bool Write(const machine::ConfigRecord& record, bool force);
  bool WriteKey(const char* key, int32_t value, bool force);

  // A directory kept under `key`, read when forced or when the record's
  // Flags allow it; a value not starting with ";" becomes the current
  // directory. True when it did.
  bool ReadDirectoryKey(const machine::ConfigRecord& record, const char* key, bool force);

 private:
  ProfileStore& store_;
  std::string path_;
  std::string section_ = kDefaultSection;
};

}  // namespace frontend
