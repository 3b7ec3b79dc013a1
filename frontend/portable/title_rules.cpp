// The window's rules as plain functions.
#include "frontend/portable/title_rules.h"

#include <cstring>

namespace frontend {
namespace {

// CP932 lead-byte ranges. The byte after a lead byte is a trail byte and may equal '\\' (0x5C), so
// it must not be read as a separator.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

std::string ReplaceExtension(const std::string& path, const char* extension, bool append) {
  // Find the file name's last dot, stepping over double-byte characters.
  size_t dot = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // A lead byte at the very end has no trail byte to skip, so it is treated as a single byte.
    if (IsLeadByte(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/' || c == ':') {
      dot = std::string::npos;  // a dot in a folder name is not the extension
    } else if (c == '.') {
      dot = i;
    }
  }
  // Example: "GAME" with append gives "GAME.SV0"; without append, it gives an empty string.
  if (dot == std::string::npos) return append ? path + extension : std::string();
  // Example: for "C:\\DIR.X\\GAME.EXE" the dot in DIR.X was forgotten at the separator, so the
  // result is "C:\\DIR.X\\GAME.SV0".
  return path.substr(0, dot) + extension;
}

std::string SnapshotPath(const std::string& program_path) { return ReplaceExtension(program_path, ".SV0", true); }

std::string DifferenceFileName(const machine::ConfigRecord& record) {
  // strnlen bounds the read to kSaveIdSize, so a SaveID that fills its array with no terminator
  // still yields a bounded name.
  return std::string(record.SaveID, strnlen(record.SaveID, machine::kSaveIdSize)) + ".sav";
}

std::string Caption(const machine::ConfigRecord& record) {
  // The title is likewise read up to kTitleLength bytes, whether or not it is terminated.
  std::string caption(record.Title, strnlen(record.Title, machine::kTitleLength));
  if (record.Pause) caption += " [PAUSE]";
  return caption;
}

int32_t SpeedForCommand(int id) {
  if (id < cmd::kSpeedHalf || id > cmd::kSpeedFive) return -1;
  // Half is 500, and the rest count from kSpeedHalf: kSpeedNormal (40231) gives 1000 and
  // kSpeedFive (40235) gives 5000.
  return id == cmd::kSpeedHalf ? 500 : (id - cmd::kSpeedHalf) * 1000;
}

int32_t BasicForCommand(int id) {
  switch (id) {
    case cmd::kBasic31: return 0x31;
    case cmd::kBasic20: return 0x20;
    case cmd::kBasic00: return 0x00;
    case cmd::kBasic21: return 0x21;
    default: return -1;
  }
}

// Inverse of BasicForCommand. A mode not listed returns 0, so no BASIC item gets the check.
int CheckedBasicCommand(int32_t basic) {
  switch (basic) {
    case 0x20: return cmd::kBasic20;
    case 0x21: return cmd::kBasic21;
    case 0x31: return cmd::kBasic31;
    case 0x00: return cmd::kBasic00;
    default: return 0;
  }
}

void PrepareConfig(machine::ConfigRecord* r) {
  // OPNType 0, 1 and 2 each choose the two board bits; any other value leaves both bits as they
  // were.
  switch (r->OPNType) {
    case 0:
      r->Flags &= ~machine::kFlagOpnaBoard1;
      r->Flag2 |= machine::kFlag2Board1ByPort;
      break;
    case 1:
      r->Flags &= ~machine::kFlagOpnaBoard1;
      r->Flag2 &= ~machine::kFlag2Board1ByPort;
      break;
    case 2:
      r->Flags |= machine::kFlagOpnaBoard1;
      r->Flag2 &= ~machine::kFlag2Board1ByPort;
      break;
    default:
      break;
  }
  // Class 2 for a Clock of 60 or more, or with the unpaced-adaptive flag set; otherwise 1. E.g.
  // Clock 40 without the flag gives 1.
  r->CpuClockMode = (r->Clock >= 60 || (r->Flags & machine::kFlagUnpacedAdaptive)) ? 2 : 1;
}

void ApplyLogoBit(machine::ConfigRecord* r) {
  // Only ever sets the bit: a nonzero Logo leaves any NoLogo bit already in Flag2.
  if (r->Logo == 0) r->Flag2 |= machine::kFlag2NoLogo;
}

bool ShouldApply(const machine::ConfigRecord* incoming, const machine::ConfigRecord& in_use, bool* toggle) {
  // A null record, or one equal to the record in use, is not applied, and toggle is left untouched
  // in that case.
  if (!incoming || *incoming == in_use) return false;
  *toggle = incoming->FullScreen != in_use.FullScreen;
  return true;
}

machine::ConfigRecord MergeApplied(const machine::ConfigRecord& incoming, uint8_t full_screen_now) {
  machine::ConfigRecord merged = incoming;
  merged.FullScreen = full_screen_now;
  return merged;
}

bool ToggleGuard::Allow(uint32_t now) {
  // Unsigned subtraction keeps the test right across a tick-count wrap. A press at last_ + 999 is
  // refused without moving last_, so the second counts from the last allowed toggle.
  if (now - last_ < kMinimumMs) return false;
  last_ = now;
  return true;
}

int ChangeClipFlags(int flags, int change) {
  // For a negative change, change - 1 equals ~(-change): e.g. -2 gives the mask -3, which is ~2,
  // clearing kClipFullScreen.
  return change > 0 ? flags | change : flags & (change - 1);
}

std::optional<ScreenRect> ClipRegion(int flags, const ScreenRect& window) {
  // Inactive overrides every other bit, and no flags means no clip.
  if (flags == 0 || (flags & kClipInactive)) return std::nullopt;
  if (flags & kClipCaptureBox) {
    // The capture box is centred on the window's midpoint and takes priority over the full-screen
    // clip.
    int32_t x = (window.left + window.right) / 2, y = (window.top + window.bottom) / 2;
    return ScreenRect{x - 180, y - 180, x + 180, y + 180};
  }
  return window;
}

}  // namespace frontend
