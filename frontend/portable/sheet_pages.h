// The settings sheet's rules without its windows: which buttons of the three
// pages (Screen, Sound, その他) are checked and enabled for a record, what a
// click on each does to the edited record, and the sheet's two copies of the
// record (edited, and the reference a cancel returns to).
#pragma once

#include <vector>

#include "machine/framework/config_record.h"

namespace frontend {

// Dialog templates of the pages.
inline constexpr int kScreenPageDialog = 132;
inline constexpr int kSoundPageDialog = 131;
inline constexpr int kOtherPageDialog = 120;
inline constexpr int kKeyAssignDialog = 171;  // carried, never opened

// Controls, by the dialog that holds them.
namespace ctl {
// Screen: frames drawn, display mode, skipped lines.
inline constexpr int kRefreshAuto = 1134;
inline constexpr int kRefreshLow = 1135;
inline constexpr int kRefreshMiddle = 1136;
inline constexpr int kRefreshHigh = 1137;
inline constexpr int kWindow = 1138;
inline constexpr int kFull = 1139;
inline constexpr int kFillLines = 1140;
// Sound.
inline constexpr int kSoundOn = 1129;
inline constexpr int kSoundOff = 1130;
inline constexpr int kQualityLow = 1131;
inline constexpr int kQualityMiddle = 1132;
inline constexpr int kQualityHigh = 1133;
inline constexpr int kNoDirectSound = 1149;
// その他.
inline constexpr int kCursorAsTenKey = 1045;
inline constexpr int kConfirm = 1047;
inline constexpr int kJoystick = 1083;
inline constexpr int kMouse = 1106;          // in the dialog, never shown
inline constexpr int kKeyboardType = 1148;   // handled, but no dialog has it
inline constexpr int kKeyList = 1147;        // dialog 171
}  // namespace ctl

enum class SheetPage { kScreen, kSound, kOther };

struct ControlState {
  int id;
  bool checked;
  bool enabled;
  bool operator==(const ControlState&) const = default;
};

// The state of every control of a page for the record.
std::vector<ControlState> PageControls(SheetPage page, const machine::ConfigRecord& record);
// A click on control `id`: changes `record` and returns true when the page
// knows the control. `refresh` is set when the page's other controls change
// with it.
bool PageCommand(SheetPage page, int id, machine::ConfigRecord* record, bool* refresh);

// The sheet's copies of the record while it is open.
class SheetCopies {
 public:
  void Open(const machine::ConfigRecord& record) { edited_ = reference_ = record; }
  machine::ConfigRecord& edited() { return edited_; }
  const machine::ConfigRecord& reference() const { return reference_; }
  // Apply: the edited copy becomes the reference; it is what the window gets.
  const machine::ConfigRecord* Apply() {
    reference_ = edited_;
    return &edited_;
  }
  // What a preview shows: the edited copy, or the reference (on cancel).
  const machine::ConfigRecord* Preview(bool edited) const { return edited ? &edited_ : &reference_; }

 private:
  machine::ConfigRecord edited_;
  machine::ConfigRecord reference_;
};

}  // namespace frontend
