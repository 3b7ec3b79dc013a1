// The option dialog.
#include "debugtools/option_dialog.h"

#include "debugtools/resource.h"

namespace debugtools {

bool OptionDialog::Show(HINSTANCE instance, HWND parent) {
  // The fields are cleared before each showing, so a cancelled dialog leaves an empty text, choice
  // 0 and the flag off.
  text_[0] = 0;
  choice_ = 0;
  flag_ = false;
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_OPTION), parent, &OptionDialog::StaticProc,
                         LPARAM(this)) == IDOK;
}

// The object pointer comes in as the WM_INITDIALOG parameter and is kept in DWLP_USER. Messages
// that arrive before it find null and get FALSE.
INT_PTR CALLBACK OptionDialog::StaticProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(window, DWLP_USER, lparam);
  auto* self = reinterpret_cast<OptionDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  return self ? self->DialogProc(window, message, wparam, lparam) : FALSE;
}

INT_PTR OptionDialog::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CheckRadioButton(window, IDC_OPTION_CHOICE0, IDC_OPTION_CHOICE2, IDC_OPTION_CHOICE0);
      SetFocus(GetDlgItem(window, IDC_OPTION_TEXT));
      return FALSE;  // the focus is set

    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:
          // The text is only read on OK and is cut to kTextSize characters plus the terminator.
          GetDlgItemTextA(window, IDC_OPTION_TEXT, text_, sizeof text_);
          EndDialog(window, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(window, 0);
          return TRUE;
        case IDC_OPTION_CHOICE0: choice_ = 0; break;
        case IDC_OPTION_CHOICE1: choice_ = 1; break;
        case IDC_OPTION_CHOICE2: choice_ = 2; break;
        case IDC_OPTION_FLAG: flag_ = !flag_; break;
      }
      // After every other command the flag box is enabled only for choice 0. flag_ keeps its value
      // while the box is disabled.
      EnableWindow(GetDlgItem(window, IDC_OPTION_FLAG), choice_ == 0);
      return TRUE;

    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
  }
  return FALSE;
}

}  // namespace debugtools
