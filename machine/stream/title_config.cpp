/*
 * Reads a text resource (opened as "*" plus its name through FileStream) and writes its "Key
 * Value" lines into a ConfigRecord. Load or SetText fills text_ with a NUL-ended copy. NextLine
 * walks cursor_ through that copy one line at a time. ParseLine finds the key in kKeyNames and
 * turns the value into a field, a flag bit or a TAB-separated list. Parse runs these steps in
 * order, and record_ must be set before ParseLine, ParseDriveList or ParseKeyTable do anything.
 */
#include "machine/stream/title_config.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "machine/stream/file_stream.h"

namespace machine {

namespace {

// Only space and TAB separate the key from its value; other white space stays part of the key.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Letters map to 10 through 35 and any other character to 99, so the single comparison with base
// rejects both. For example, 'a' in base 10 gives -1.
int DigitValue(char c, int base) {
  int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
  return d < base ? d : -1;
}

// Leading white space, an optional sign, decimal digits; no digits gives 0.
// Out-of-range values stop at the int limits.
int32_t Decimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  // Capping v at 2^32 keeps v * 10 inside int64 however many digits follow. "99999999999" stops at
  // 4294967296 and then clamps to 2147483647, while "-2147483648" still fits exactly.
  for (; i < s.size() && DigitValue(s[i], 10) >= 0; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t{1} << 32);
  v = negative ? -v : v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

struct Number {
  uint32_t value;
  size_t end;  // where the number ended; 0 when there was none
};

// An unsigned number as the C library reads one: white space, a sign, for
// base 16 an optional 0x, digits. Too large gives all ones.
Number Unsigned(std::string_view s, int base) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The 0x is skipped only when a hex digit follows it. "0x" alone reads as 0, ending after the
  // '0'.
  if (base == 16 && i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
      DigitValue(s[i + 2], 16) >= 0)
    i += 2;
  size_t start = i;
  uint64_t v = 0;
  bool overflow = false;
  for (int d; i < s.size() && (d = DigitValue(s[i], base)) >= 0; ++i) {
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Holding v at all ones stops it from growing, so v * base cannot overflow 64 bits.
    if (v > 0xFFFFFFFFu) {
      overflow = true;
      v = 0xFFFFFFFFu;
    }
  }
  // With no digits the end is 0, even if white space or a sign was passed.
  if (i == start) return {0, 0};
  uint32_t value = overflow ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  // A negative value wraps as unsigned: "-1" gives 0xFFFFFFFF, and an overflowing negative stays
  // all ones.
  if (negative && !overflow) value = 0u - value;
  return {value, i};
}

// Fixed-width text field: up to width characters, the rest (and the guard
// byte after them) NUL.
template <size_t N>
void CopyField(char (&field)[N], std::string_view value, size_t width) {
  std::memset(field, 0, N);
  std::memcpy(field, value.data(), std::min(value.size(), width));
}

// Items of a list value: separated by TABs, at most 24. An empty item between
// two TABs (or after a last TAB) still takes its entry, so later entries keep
// their positions; only an empty value has no items.
std::vector<std::string_view> Items(std::string_view value, size_t limit) {
  // "a\t\tb" gives "a", "", "b", and "a\t" gives "a", "". Once limit items are taken, the rest of
  // the value is dropped.
  std::vector<std::string_view> items;
  if (value.empty()) return items;
  size_t i = 0;
  while (items.size() < limit) {
    size_t tab = value.find('\t', i);
    if (tab == std::string_view::npos) {
      items.push_back(value.substr(i));
      break;
    }
    items.push_back(value.substr(i, tab - i));
    i = tab + 1;
  }
  return items;
}

// Skips the one separator character after position at, when there is one.
size_t AfterSeparator(std::string_view item, size_t at) { return std::min(at + 1, item.size()); }

// The order must match kKeyNames, because ParseLine turns the found name's index into a Key.
enum Key {
  kTitle, kSaveID, kClock, kBASIC, kSubCPUMode, kDrive1, kDrive2, kMemoryWait, kFDDWait,
  kOPNType, kKeyTable, kERAMSize, kReloadDisk, kMapCurNum, kN88BASVer, kEnableSave, kDiskMenu, kLogo,
};

constexpr std::string_view kKeyNames[] = {
    "Title", "SaveID", "Clock", "BASIC", "SubCPUMode", "Drive1", "Drive2", "MemoryWait", "FDDWait",
    "OPNType", "KeyTable", "ERAMSize", "ReloadDisk", "MapCurNum", "N88BASVer", "EnableSave", "DiskMenu", "Logo",
};

void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

}  // namespace

// record_ is set only after the load succeeds. Lines apply in text order, so a key that appears
// twice keeps its last value, and unknown keys are skipped.
bool TitleConfig::Parse(const char* resource_name, ConfigRecord* record) {
  if (!record || !Load(resource_name)) return false;
  record_ = record;
  while (auto line = NextLine()) ParseLine(*line);
  return true;
}

bool TitleConfig::Load(const char* resource_name) {
  if (!resource_name) return false;
  FileStream file;
  std::string path = "*";
  path.append(resource_name);
  if (!file.Open(path.c_str(), kOpenReadOnly)) return false;
  if (!file.Seek(0, kSeekEnd)) return false;
  int length = file.Tell();
  // The size comes from seeking to the end; the stream must then be rewound before reading.
  if (length < 0 || !file.Seek(0, kSeekBegin)) return false;
  std::vector<char> text(static_cast<size_t>(length) + 1);
  // An empty resource skips the read, and a short read fails the whole load.
  if (length && file.Read(text.data(), length) != length) return false;
  SetText(std::string_view(text.data(), static_cast<size_t>(length)));
  return true;
}

// text_ always keeps a NUL just past end_.
void TitleConfig::SetText(std::string_view text) {
  // The text is a C string: it ends at its first NUL.
  text = text.substr(0, text.find('\0'));
  text_.assign(text.begin(), text.end());
  text_.push_back('\0');
  end_ = text.size();
  cursor_ = 0;
}

// Skipping the break run first means blank lines never come back. "A 1\r\n\r\nB 2" yields "A 1"
// and then "B 2". Views point into text_ and last until the next SetText.
std::optional<std::string_view> TitleConfig::NextLine() {
  auto is_break = [](char c) { return c == '\r' || c == '\n'; };
  while (cursor_ < end_ && is_break(text_[cursor_])) ++cursor_;
  if (cursor_ >= end_) return std::nullopt;
  size_t start = cursor_;
  while (cursor_ < end_ && !is_break(text_[cursor_])) ++cursor_;
  return std::string_view(text_.data() + start, cursor_ - start);
}

void TitleConfig::ParseLine(std::string_view line) {
  if (!record_) return;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size()) return;
  size_t key_end = i;
  while (key_end < line.size() && !IsBlank(line[key_end])) ++key_end;
  std::string_view key = line.substr(i, key_end - i);
  // The +1 skips the blank that ended the key. min keeps the index in range for a line that holds
  // only a key. The value keeps any trailing blanks.
  size_t v = std::min(key_end + 1, line.size());
  while (v < line.size() && IsBlank(line[v])) ++v;
  std::string_view value = line.substr(v);

  // Key matching is exact and case-sensitive.
  const auto* found = std::find(std::begin(kKeyNames), std::end(kKeyNames), key);
  if (found == std::end(kKeyNames)) return;
  ConfigRecord& r = *record_;
  switch (static_cast<Key>(found - std::begin(kKeyNames))) {
    case kTitle: CopyField(r.Title, value, kTitleLength); break;
    case kSaveID: CopyField(r.SaveID, value, kSaveIdSize - 1); break;
    case kClock: r.Clock = Decimal(value); break;
    case kBASIC: r.BASIC = Decimal(value); break;
    case kSubCPUMode: SetBit(r.Flags, kFlagSkipIdleSubCpu, Decimal(value) != 0); break;
    case kDrive1: ParseDriveList(0, value); break;
    case kDrive2: ParseDriveList(1, value); break;
    case kMemoryWait: SetBit(r.Flags, kFlagMemoryWait, Decimal(value) != 0); break;
    // The sense is inverted: FDDWait 0 sets the no-wait bit.
    case kFDDWait: SetBit(r.Flag2, kFlag2NoFddWait, Decimal(value) == 0); break;
    case kOPNType: r.OPNType = Decimal(value); break;
    case kKeyTable: ParseKeyTable(value); break;
    case kERAMSize: r.ERAMSize = Decimal(value); break;
    case kReloadDisk: r.ReloadDisk = Decimal(value) != 0; break;
    case kMapCurNum: r.MapCurNum = Decimal(value); break;
    case kN88BASVer: r.N88BASVer = Decimal(value); break;
    case kEnableSave: r.EnableSave = Decimal(value) != 0; break;
    case kDiskMenu: r.DiskMenu = Decimal(value); break;
    case kLogo: r.Logo = Decimal(value) != 0; break;
  }
}

// Each item is a decimal index, an optional r or R, one separator and a name. "3r disk" gives
// index 3, write-protected, name "disk". The index keeps only its low 8 bits, so 300 becomes 44.
void TitleConfig::ParseDriveList(int drive, std::string_view value) {
  if (!record_ || (drive != 0 && drive != 1)) return;
  DriveEntry* list = drive == 0 ? record_->Drive1 : record_->Drive2;
  std::vector<std::string_view> items = Items(value, kDriveEntries);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string_view item = items[i];
    DriveEntry& e = list[i];
    Number n = Unsigned(item, 10);
    e.index = static_cast<uint8_t>(n.value);
    size_t at = n.end;
    e.write_protect = at < item.size() && (item[at] == 'r' || item[at] == 'R');
    if (e.write_protect) ++at;
    // Exactly one separator stands between the number (or the r) and the name.
    CopyField(e.name, item.substr(AfterSeparator(item, at)), kEntryNameLength);
  }
  // The end mark is written only for a short list; a full list has none.
  if (items.size() < kDriveEntries) list[items.size()].index = kDriveListEnd;
}

// Each item is a hex code, a separator, a hex code, a separator and a name. "1B 0D Esc" gives
// 0x1B, end 2, so at is 3. The second number, read from "0D Esc", gives 0x0D, end 2, so at becomes
// 6 and the name is "Esc".
void TitleConfig::ParseKeyTable(std::string_view value) {
  if (!record_) return;
  std::vector<std::string_view> items = Items(value, kKeyTableEntries);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string_view item = items[i];
    KeyTableEntry& e = record_->KeyTable[i];
    Number first = Unsigned(item, 16);
    e.code1 = static_cast<uint8_t>(first.value);
    size_t at = AfterSeparator(item, first.end);
    Number second = Unsigned(item.substr(at), 16);
    e.code2 = static_cast<uint8_t>(second.value);
    at = AfterSeparator(item, at + second.end);
    CopyField(e.name, item.substr(at), kEntryNameLength);
  }
  // code1 0 marks the end of a short table.
  if (items.size() < kKeyTableEntries) record_->KeyTable[items.size()].code1 = 0;
}

}  // namespace machine
