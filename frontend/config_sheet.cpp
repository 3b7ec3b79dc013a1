// The settings sheet and its pages' dialog procedure.
#include "frontend/config_sheet.h"

#include <commctrl.h>

#include <algorithm>

#include "frontend/portable/title_rules.h"

namespace frontend {

// Fills the sheet's page description and binds it to this object. The page object goes into lParam
// so DialogProcEntry can find it at WM_INITDIALOG. The page remembers `sheet` for its
// notifications. Returning false would make ConfigSheet::Open leave the page out.
bool ConfigPage::FillPage(SheetPages* sheet, PROPSHEETPAGEA* page) {
  sheet_ = sheet;
  *page = PROPSHEETPAGEA{};
  page->dwSize = sizeof *page;
  page->dwFlags = PSP_DEFAULT;
  page->hInstance = instance_;
  page->pszTemplate = MAKEINTRESOURCEA(GetTemplate());
  page->pfnDlgProc = &ConfigPage::DialogProcEntry;
  page->lParam = LPARAM(this);
  return true;
}

// Messages that arrive before WM_INITDIALOG find no page in DWLP_USER and return FALSE unhandled.
INT_PTR CALLBACK ConfigPage::DialogProcEntry(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // The page object arrives with WM_INITDIALOG and stays in the dialog's user data.
  if (message == WM_INITDIALOG) {
    auto* page = reinterpret_cast<ConfigPage*>(reinterpret_cast<PROPSHEETPAGEA*>(lparam)->lParam);
    SetWindowLongPtrA(dialog, DWLP_USER, LONG_PTR(page));
  }
  auto* page = reinterpret_cast<ConfigPage*>(GetWindowLongPtrA(dialog, DWLP_USER));
  return page ? page->DialogProc(dialog, message, wparam, lparam) : FALSE;
}

INT_PTR ConfigPage::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // Returning TRUE lets the dialog manager set the default focus.
    case WM_INITDIALOG:
      OnInitDialog(dialog);
      return TRUE;
    case WM_NOTIFY:
      switch (reinterpret_cast<NMHDR*>(lparam)->code) {
        // The controls are brought up to date with the edited record each time the page comes
        // forward. PageSelected records its index so the next Open starts on this page.
        case PSN_SETACTIVE:
          OnSetActive(dialog);
          UpdateControls(dialog);
          sheet_->PageSelected(this);
          return TRUE;
        // OnApply first writes the page's own state into the edited copy. Only then does the sheet
        // post that copy to the window; the reverse order would send stale values.
        case PSN_APPLY:
          OnApply(dialog);
          sheet_->Apply();
          return FALSE;
        // Cancel is not vetoed. The window is sent the reference copy so any preview is undone.
        case PSN_QUERYCANCEL:
          sheet_->Preview(false);
          return FALSE;
        default:
          return TRUE;
      }
    case WM_COMMAND:
      // A high word of 0 marks a button or menu click (BN_CLICKED is 0). Only a click the page
      // handled marks the sheet changed and enables Apply. Other notifications go to
      // OnOtherCommand.
      if (HIWORD(wparam) == 0 && OnCommand(dialog, HWND(lparam), LOWORD(wparam))) {
        sheet_->Changed(dialog);
        return TRUE;
      }
      return OnOtherCommand(dialog, wparam, lparam);
    // Any horizontal scroll counts as a change, whether or not the value moved.
    case WM_HSCROLL:
      OnHScroll(dialog, wparam, lparam);
      sheet_->Changed(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

void RulePage::UpdateControls(HWND dialog) {
  // PageControls derives each control's check and enabled state from the page rules and the edited
  // record. A control missing from the dialog is skipped for enabling.
  for (const ControlState& c : PageControls(page_, *edited_)) {
    CheckDlgButton(dialog, c.id, c.checked ? BST_CHECKED : BST_UNCHECKED);
    if (HWND control = GetDlgItem(dialog, c.id)) EnableWindow(control, c.enabled);
  }
}

bool RulePage::OnCommand(HWND dialog, HWND, int id) {
  bool refresh = false;
  // False means the id is not this page's, so DialogProc hands it to OnOtherCommand. `refresh` is
  // set when the change alters other controls' states.
  if (!PageCommand(page_, id, edited_, &refresh)) return false;
  if (refresh) UpdateControls(dialog);
  return true;
}

ConfigSheet::ConfigSheet() {
  // This order is the tab order and the index space of selected_: Screen 0, Sound 1, Other 2.
  pages_ = {&screen_, &sound_, &other_};
}

ConfigSheet::~ConfigSheet() { Close(); }

bool ConfigSheet::Open(HINSTANCE instance, HWND parent, const machine::ConfigRecord& record) {
  if (window_) {
    SetFocus(window_);
    return false;
  }
  // Makes the edited and reference copies the pages point into. Apply and Preview post their
  // results later.
  copies_.Open(record);
  parent_ = parent;
  instance_ = instance;
  PROPSHEETPAGEA pages[kMaxPages];
  int count = 0;
  for (ConfigPage* page : pages_) {
    // Pages beyond kMaxPages are dropped.
    if (count == kMaxPages) break;
    page->SetInstance(instance);
    page->SetRecords(&copies_.edited(), &copies_.reference());
    if (page->FillPage(this, &pages[count])) ++count;
  }
  if (count == 0) return false;
  PROPSHEETHEADERA header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
  header.hwndParent = parent;
  header.hInstance = instance;
  header.pszCaption = "設定";
  header.nPages = UINT(count);
  // Clamped in case pages were removed since the last visit, e.g. selected_ 2 with only 2 pages
  // starts on page 1.
  header.nStartPage = UINT(std::min(selected_, count - 1));
  header.ppsp = pages;
  // With PSH_MODELESS the call returns the sheet's window at once. A result of zero or less leaves
  // window_ null, so IsOpen reports the sheet closed.
  INT_PTR sheet = PropertySheetA(&header);
  window_ = sheet > 0 ? HWND(sheet) : nullptr;
  return false;
}

void ConfigSheet::Close() {
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
}

bool ConfigSheet::PreTranslate(MSG* message) {
  if (!window_) return false;
  // The sheet does its own keyboard navigation, as a modeless dialog needs.
  if (!SendMessageA(window_, PSM_ISDIALOGMESSAGE, 0, LPARAM(message))) return false;
  // OK and Cancel end the sheet's pages; the sheet itself is ours to destroy.
  if (!SendMessageA(window_, PSM_GETCURRENTPAGEHWND, 0, 0)) Close();
  return true;
}

void ConfigSheet::AddPage(ConfigPage* page) { pages_.push_back(page); }

void ConfigSheet::RemovePage(ConfigPage* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it != pages_.end()) pages_.erase(it);
}

// Posted rather than sent, so the window takes the new record after the sheet's notification has
// returned.
void ConfigSheet::Apply() { PostMessageA(parent_, UM_APPLYCONFIG, WPARAM(copies_.Apply()), 0); }

void ConfigSheet::PageSelected(ConfigPage* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  // A page not in the list falls back to index 0.
  selected_ = it == pages_.end() ? 0 : int(it - pages_.begin());
}

void ConfigSheet::Changed(HWND page) {
  // PSM_CHANGED enables the sheet's Apply button for that page.
  if (window_) SendMessageA(window_, PSM_CHANGED, WPARAM(page), 0);
}

// `edited` true sends the edited copy, false the reference copy.
void ConfigSheet::Preview(bool edited) { PostMessageA(parent_, UM_PREVIEWCONFIG, WPARAM(copies_.Preview(edited)), 0); }

}  // namespace frontend
