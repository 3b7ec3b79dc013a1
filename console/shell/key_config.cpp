// The "Key Config" dialog: pad 0's inputs rebound by pressing the wanted key,
// joystick button or direction while the edit has the focus.
#include <cstdio>

#include "console/shell/app.h"
#include "console/shell/resource.h"

namespace shell {
namespace {

// A dialog-private message that redraws every edit from the settings.
constexpr UINT WM_KEYCONFIG_REFRESH = WM_USER + 1;
constexpr UINT_PTR IDT_KEYPOLL = 777;
constexpr int kEditsInDialog = 12;
constexpr int kEditIds = 48;  // four pads of twelve; only pad 0's exist

// The last stored binding and the time it was stored, passed to ShouldStoreInput on each poll.
PadBinding g_lastStored = 0;
DWORD g_lastStoredTime = 0;

// A position is pad times 12 plus the slot. For example, 14 is pad 1, entry 2 of KeyConfigSlotMap.
PadBinding& SlotOf(Settings& s, int position) {
  int pad = position / 12;
  const KeySlot& slot = KeyConfigSlotMap[position % 12];
  return slot.direction ? s.directionBindings[pad][slot.slot] : s.buttonBindings[pad][slot.slot];
}

void Refresh(HWND dialog) {
  char text[64];
  for (int i = 0; i < kEditIds; ++i) {
    BindingText(SlotOf(*g_app.settings, i), text, sizeof text);
    // Positions with no edit in the dialog are skipped.
    if (HWND edit = GetDlgItem(dialog, IDC_KEY_FIRST + i)) SetWindowTextA(edit, text);
  }
}

void Close(HWND dialog, bool save) {
  KillTimer(dialog, IDT_KEYPOLL);
  if (save) g_app.settings->Save();
  EndDialog(dialog, save ? IDOK : IDCANCEL);
  // Ends the menu mode that IDM_PADCONFIG turned on before opening the dialog.
  if (g_app.host) g_app.host->SetMenuMode(false);
}

}  // namespace

INT_PTR CALLBACK KeyConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendMessageA(dialog, WM_KEYCONFIG_REFRESH, 0, 0);
      // Every 25 ms the timer asks the host for any pressed input.
      SetTimer(dialog, IDT_KEYPOLL, 25, nullptr);
      return TRUE;
    case WM_KEYCONFIG_REFRESH:
      Refresh(dialog);
      return TRUE;
    case WM_TIMER: {
      if (wParam != IDT_KEYPOLL || !g_app.host) return TRUE;
      // Only the low 16 bits of the polled binding are kept.
      PadBinding b = g_app.host->PollAnyInput() & 0xFFFF;
      DWORD now = timeGetTime();
      if (!ShouldStoreInput(b, g_lastStored, g_lastStoredTime, now)) return TRUE;
      int i = GetDlgCtrlID(GetFocus()) - IDC_KEY_FIRST;
      if (i < 0 || i >= kEditIds) i = kEditIds;  // no edit focused: the fifth pad's A, which no pad reads
      SlotOf(*g_app.settings, i) = b;
      // All pads are pushed into the host at once, so the new binding works at once.
      ApplyPadBindings(*g_app.host, *g_app.settings);
      Refresh(dialog);
      // Focus moves to the next edit and wraps after the twelfth: 11 goes to 0, and the
      // out-of-dialog 48 goes to 1.
      SetFocus(GetDlgItem(dialog, IDC_KEY_FIRST + (i + 1) % kEditsInDialog));
      g_lastStored = b;
      g_lastStoredTime = now;
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_RESET:
          for (int pad = 0; pad < 5; ++pad) {
            // Every pad gets the same defaults. Only the in-memory settings change; they reach
            // disk when the dialog closes with OK.
            for (int b = 0; b < 8; ++b) g_app.settings->buttonBindings[pad][b] = DefaultButtonKeys[b] | 0x100;
            for (int d = 0; d < 4; ++d)
              g_app.settings->directionBindings[pad][d] = DefaultDirectionKeys[d] | 0x100;
          }
          Refresh(dialog);
          return TRUE;
        case IDOK:
          Close(dialog, true);
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      // Cancelling saves nothing, but changes already made stay in memory.
      Close(dialog, false);
      return TRUE;
  }
  return FALSE;
}

}  // namespace shell
