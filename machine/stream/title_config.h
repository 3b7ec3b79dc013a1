// The title's fixed configuration: the "CONF" text resource, one "Key Value"
// line per setting, written into the ConfigRecord.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/framework/config_record.h"

namespace machine {

class TitleConfig {
 public:
  // Loads the resource and applies every line to the record. False only when
  // the text cannot be loaded; the record is then untouched.
  bool Parse(const char* resource_name, ConfigRecord* record);

  // Reads the whole resource (opened as "*" + name) as text.
  bool Load(const char* resource_name);
  // The same for text already in memory.
  void SetText(std::string_view text);

  // The next non-empty line (lines end at any run of CR and LF).
  std::optional<std::string_view> NextLine();

  // Applies one line to the record.
  void ParseLine(std::string_view line);
  void ParseDriveList(int drive, std::string_view value);
  void ParseKeyTable(std::string_view value);

  void SetRecord(ConfigRecord* record) { record_ = record; }

 private:
  std::vector<char> text_;
  size_t end_ = 0;
  size_t cursor_ = 0;
  ConfigRecord* record_ = nullptr;
};

}  // namespace machine
