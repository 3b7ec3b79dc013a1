// pcrun's key and pad scripts: parsing into events in frame order.
#include "input_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pcrun {
namespace {

// Upper bound for every frame number in both scripts.
constexpr int kMaxFrame = 10000000;

struct NamedKey {
  const char* name;
  uint8_t vk;
  bool extended;
};

// Host virtual-key codes; the cursor block sends extended keys.
constexpr NamedKey kKeys[] = {
    {"UP", 0x26, true},     {"DOWN", 0x28, true},    {"LEFT", 0x25, true},    {"RIGHT", 0x27, true},
    {"HOME", 0x24, true},   {"END", 0x23, true},     {"PGUP", 0x21, true},    {"PGDN", 0x22, true},
    {"INSERT", 0x2D, true}, {"DELETE", 0x2E, true},  {"SPACE", 0x20, false},  {"RETURN", 0x0D, false},
    {"ESC", 0x1B, false},   {"TAB", 0x09, false},    {"BACKSPACE", 0x08, false}, {"SHIFT", 0x10, false},
    {"CTRL", 0x11, false},  {"GRPH", 0x12, false},   {"KANA", 0x15, false},   {"CAPS", 0x14, false},
};

// Casting to unsigned char keeps negative chars out of toupper.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Accepts only a whole number from 0 to max. In base 16 "0x" is stripped only when digits follow,
// so "0x1F" gives 31. Overflow, trailing text or a '+' sign fails, and negatives fail the range
// check.
bool ParseInt(std::string_view s, int base, int max, int& out) {
  if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (s.empty()) return false;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size() || v < 0 || v > max) return false;
  out = v;
  return true;
}

// The line's words, without its comment.
std::vector<std::string_view> Words(std::string_view line) {
  if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Calls `parse` for every line with words; stops at the first failure with
// the line's number in front of its message.
template <typename Parse>
bool EachLine(std::string_view text, std::string& error, Parse parse) {
  int number = 0;
  while (!text.empty()) {
    // A '\r' left by CRLF line ends is whitespace to Words, so such files parse too.
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines are counted too, so the number matches the file's line.
    ++number;
    std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    std::string why;
    if (!parse(words, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

bool ParseFrame(std::string_view word, int& frame, std::string& why) {
  if (ParseInt(word, 10, kMaxFrame, frame)) return true;
  why = "a frame number (0-" + std::to_string(kMaxFrame) + ") first, not \"" + std::string(word) + "\"";
  return false;
}

}  // namespace

// Upper makes names case-insensitive. The table is searched first, and no key found after it is
// extended.
bool KeyByName(std::string_view name, uint8_t& vk, bool& extended) {
  const std::string key = Upper(name);
  for (const NamedKey& k : kKeys) {
    if (key == k.name) {
      vk = k.vk;
      extended = k.extended;
      return true;
    }
  }
  extended = false;
  int n = 0;
  // A single letter or digit is its own code once upper-cased: "a" gives 0x41 and "7" gives 0x37.
  // This check comes before the F keys, so "F" alone is the letter.
  if (key.size() == 1 && (std::isalpha(static_cast<unsigned char>(key[0])) || std::isdigit(static_cast<unsigned char>(key[0])))) {
    vk = uint8_t(key[0]);  // letters and digits are their own codes
    return true;
  }
  if (key.size() == 4 && key.compare(0, 3, "NUM") == 0 && std::isdigit(static_cast<unsigned char>(key[3]))) {
    // NUM0-NUM9 give 0x60-0x69.
    vk = uint8_t(0x60 + key[3] - '0');
    return true;
  }
  // F1-F10 give 0x70-0x79; "F0" and "F11" fail the range.
  if (key.size() >= 2 && key[0] == 'F' && ParseInt(std::string_view(key).substr(1), 10, 10, n) && n >= 1) {
    vk = uint8_t(0x70 + n - 1);
    return true;
  }
  // A hexadecimal code from 0x01 to 0xFF; zero is rejected.
  if (key.size() > 2 && key[0] == '0' && key[1] == 'X' && ParseInt(key, 16, 0xFF, n) && n > 0) {
    vk = uint8_t(n);
    return true;
  }
  return false;
}

bool ParseKeyScript(std::string_view text, std::vector<KeyEvent>& events, std::string& error) {
  // Built separately, so `events` is untouched when any line fails.
  std::vector<KeyEvent> out;
  bool ok = EachLine(text, error, [&](const std::vector<std::string_view>& words, std::string& why) {
    KeyEvent e;
    if (!ParseFrame(words[0], e.frame, why)) return false;
    // Checked after the frame, so a bad frame is reported first.
    if (words.size() != 3) {
      why = "FRAME down|up KEY";
      return false;
    }
    const std::string action = Upper(words[1]);
    if (action != "DOWN" && action != "UP") {
      why = "\"down\" or \"up\", not \"" + std::string(words[1]) + "\"";
      return false;
    }
    e.down = action == "DOWN";
    if (!KeyByName(words[2], e.vk, e.extended)) {
      why = "no key is called \"" + std::string(words[2]) + "\"";
      return false;
    }
    out.push_back(e);
    return true;
  });
  if (!ok) return false;
  // stable_sort keeps same-frame events in script order, so a "down" listed before an "up" on one
  // frame still comes first.
  std::stable_sort(out.begin(), out.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  events = std::move(out);
  return true;
}

bool ParsePadScript(std::string_view text, std::vector<PadEvent>& events, std::string& error) {
  struct NamedBit {
    const char* name;
    uint16_t bit;
  };
  // Directions are in the low byte, buttons b1-b8 in the high byte.
  static constexpr NamedBit kBits[] = {
      {"UP", 0x01},    {"DOWN", 0x02},  {"LEFT", 0x04},  {"RIGHT", 0x08},  {"B1", 0x100},   {"B2", 0x200},
      {"B3", 0x400},   {"B4", 0x800},   {"B5", 0x1000},  {"B6", 0x2000},   {"B7", 0x4000},  {"B8", 0x8000},
  };
  std::vector<PadEvent> out;
  bool ok = EachLine(text, error, [&](const std::vector<std::string_view>& words, std::string& why) {
    PadEvent e;
    if (!ParseFrame(words[0], e.frame, why)) return false;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string word = Upper(words[i]);
      int word_value = 0;
      // A hexadecimal word counts only when it is the single word after the frame and starts with
      // 0X once upper-cased; otherwise it is looked up as a name and fails there.
      if (words.size() == 2 && word.size() > 2 && word[1] == 'X' && ParseInt(word, 16, 0xFFFF, word_value)) {
        e.state = uint16_t(word_value);
        break;
      }
      auto bit = std::find_if(std::begin(kBits), std::end(kBits), [&](const NamedBit& b) { return word == b.name; });
      if (bit == std::end(kBits)) {
        why = "up, down, left, right, b1-b8 or one hexadecimal pad word, not \"" + std::string(words[i]) + "\"";
        return false;
      }
      // Names are ORed, so "120 up b1" gives 0x101; a frame alone leaves 0 and releases
      // everything.
      e.state |= bit->bit;
    }
    out.push_back(e);
    return true;
  });
  if (!ok) return false;
  std::stable_sort(out.begin(), out.end(), [](const PadEvent& a, const PadEvent& b) { return a.frame < b.frame; });
  events = std::move(out);
  return true;
}

}  // namespace pcrun
