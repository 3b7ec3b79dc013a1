// The settings pages' controls as plain rules over the record.
#include "frontend/portable/sheet_pages.h"

namespace frontend {
namespace {

using machine::ConfigRecord;

// RefreshTiming of the four frame buttons ("Auto" draws every frame with
// spare time, "High" every frame, "Middle" every second, "Low" every eighth).
constexpr struct {
  // Control id from ctl. PageControls emits the buttons in this table's order (Auto, Low, Middle,
  // High), not in id order.
  int id;
  // Written to RefreshTiming on a click and compared with it when drawing. A record holding a
  // value not in the table, e.g. 4, leaves all four buttons unchecked.
  int32_t timing;
} kRefreshButtons[] = {
    {ctl::kRefreshAuto, 1}, {ctl::kRefreshLow, 8}, {ctl::kRefreshMiddle, 2}, {ctl::kRefreshHigh, 0}};

// XOR toggles just the given bits, so one click sets a clear flag and the next click clears it
// again. Other bits of the word are untouched.
void Flip(uint32_t& word, uint32_t bit) { word ^= bit; }

// Out-of-range qualities read as the nearest end: 0 or a negative value shows as Low, 7 shows as
// High. The record itself is not changed.
int32_t ClampQuality(int32_t q) { return q < 1 ? 1 : q > 3 ? 3 : q; }

}  // namespace

// Builds one ControlState per control, checked from the record's fields and flag bits. The switch
// has no default, so a page value outside the three cases gives an empty vector.
std::vector<ControlState> PageControls(SheetPage page, const ConfigRecord& r) {
  std::vector<ControlState> out;
  switch (page) {
    case SheetPage::kScreen:
      // Exactly one of the four buttons is checked only when RefreshTiming is 0, 1, 2 or 8.
      for (const auto& b : kRefreshButtons) out.push_back({b.id, r.RefreshTiming == b.timing, true});
      // Window and Full form a radio pair: any nonzero FullScreen counts as full.
      out.push_back({ctl::kWindow, r.FullScreen == 0, true});
      out.push_back({ctl::kFull, r.FullScreen != 0, true});
      out.push_back({ctl::kFillLines, (r.Flags & machine::kFlagSkipLineFill) != 0, true});
      break;
    case SheetPage::kSound: {
      bool on = r.SoundEnable != 0;
      int32_t q = ClampQuality(r.SoundQuality);
      out.push_back({ctl::kSoundOn, on, true});
      out.push_back({ctl::kSoundOff, !on, true});
      // The quality buttons are enabled only while sound is on, which is why PageCommand asks for
      // a refresh when On or Off is clicked.
      out.push_back({ctl::kQualityLow, q == 1, on});
      out.push_back({ctl::kQualityMiddle, q == 2, on});
      out.push_back({ctl::kQualityHigh, q == 3, on});
      out.push_back({ctl::kNoDirectSound, (r.Flag2 & machine::kFlag2WaveOut) != 0, true});
      break;
    }
    case SheetPage::kOther:
      out.push_back({ctl::kConfirm, (r.Flags & machine::kFlagConfirmExit) != 0, true});
      // Enabled only while MapCurNum is 0; its checked state still follows the flag either way.
      out.push_back({ctl::kCursorAsTenKey, (r.Flags & machine::kFlagCursorAsTenKey) != 0, r.MapCurNum == 0});
      out.push_back({ctl::kJoystick, (r.Flags & machine::kFlagJoystick) != 0, true});
      out.push_back({ctl::kMouse, (r.Flags & machine::kFlagMouse) != 0, true});
      out.push_back({ctl::kKeyboardType, r.KeyboardType == 1, true});
      break;
  }
  return out;
}

// Clears refresh first, so it comes back true only from On/Off, Joystick or Mouse. An unknown id
// leaves the record unchanged and returns false.
bool PageCommand(SheetPage page, int id, ConfigRecord* r, bool* refresh) {
  *refresh = false;
  switch (page) {
    case SheetPage::kScreen:
      for (const auto& b : kRefreshButtons) {
        if (id == b.id) {
          r->RefreshTiming = b.timing;
          return true;
        }
      }
      if (id == ctl::kWindow || id == ctl::kFull) {
        // Both buttons of the pair land here; the comparison stores 1 for Full and 0 for Window.
        r->FullScreen = id == ctl::kFull;
        return true;
      }
      if (id == ctl::kFillLines) {
        Flip(r->Flags, machine::kFlagSkipLineFill);
        return true;
      }
      return false;
    case SheetPage::kSound:
      switch (id) {
        case ctl::kSoundOn:
        case ctl::kSoundOff:
          r->SoundEnable = id == ctl::kSoundOn;
          *refresh = true;  // the quality buttons follow
          return true;
        case ctl::kQualityLow:
        case ctl::kQualityMiddle:
        case ctl::kQualityHigh:
          // Depends on the three quality ids being consecutive: 1131 gives 1, 1132 gives 2, 1133
          // gives 3.
          r->SoundQuality = id - ctl::kQualityLow + 1;
          return true;
        case ctl::kNoDirectSound:
          Flip(r->Flag2, machine::kFlag2WaveOut);
          return true;
        default:
          return false;
      }
    case SheetPage::kOther:
      switch (id) {
        case ctl::kConfirm:
          Flip(r->Flags, machine::kFlagConfirmExit);
          return true;
        case ctl::kCursorAsTenKey:
          Flip(r->Flags, machine::kFlagCursorAsTenKey);
          return true;
        case ctl::kJoystick:
          Flip(r->Flags, machine::kFlagJoystick);
          // Turning the joystick on clears the mouse bit, so both are not left set after this
          // click; turning it off leaves the mouse bit alone.
          if (r->Flags & machine::kFlagJoystick) r->Flags &= ~machine::kFlagMouse;
          *refresh = true;
          return true;
        case ctl::kMouse:
          Flip(r->Flags, machine::kFlagMouse);
          // Turning the mouse on clears the joystick bit and also kFlagNoSysKeyTranslate. The
          // refresh lets the page redraw the joystick box.
          if (r->Flags & machine::kFlagMouse) r->Flags &= ~(machine::kFlagJoystick | machine::kFlagNoSysKeyTranslate);
          *refresh = true;
          return true;
        case ctl::kKeyboardType:
          // Any value other than 1, e.g. 2, becomes 1, and 1 becomes 0.
          r->KeyboardType = r->KeyboardType == 1 ? 0 : 1;
          return true;
        default:
          return false;
      }
  }
  // Reached only for a page value outside the enum's three cases, since every case above returns.
  return false;
}

}  // namespace frontend
