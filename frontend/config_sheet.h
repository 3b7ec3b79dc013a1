// The modeless settings sheet "設定" with its pages Screen, Sound and その他.
// It edits a copy of the configuration record; Apply hands the copy to the
// window (UM_APPLYCONFIG), Cancel shows the reference copy again
// (UM_PREVIEWCONFIG). Pages are bound to their dialogs through the dialog's
// user data; extension pages join through the page interface.
#pragma once

#include <windows.h>
#include <prsht.h>

#include <vector>

#include "frontend/portable/sheet_pages.h"

namespace frontend {

class ConfigPage;

// What pages (and extension modules) ask of the sheet.
class SheetPages {
 public:
  virtual void AddPage(ConfigPage* page) = 0;
  virtual void RemovePage(ConfigPage* page) = 0;
  virtual void Apply() = 0;
  virtual void PageSelected(ConfigPage* page) = 0;
  virtual void Changed(HWND page) = 0;
  virtual void Preview(bool edited) = 0;

 protected:
  ~SheetPages() = default;
};

class ConfigPage {
 public:
  virtual ~ConfigPage() = default;

  void SetInstance(HINSTANCE instance) { instance_ = instance; }
  void SetRecords(machine::ConfigRecord* edited, const machine::ConfigRecord* reference) {
    edited_ = edited;
    reference_ = reference;
  }

  virtual bool FillPage(SheetPages* sheet, PROPSHEETPAGEA* page);
  virtual int GetTemplate() = 0;
  virtual void OnInitDialog(HWND dialog) {}
  virtual void UpdateControls(HWND dialog) {}
  virtual void OnHScroll(HWND dialog, WPARAM wparam, LPARAM lparam) {}
  virtual void OnSetActive(HWND dialog) {}
  virtual bool OnCommand(HWND dialog, HWND control, int id) { return false; }
  virtual INT_PTR OnOtherCommand(HWND dialog, WPARAM wparam, LPARAM lparam) { return FALSE; }
  virtual void OnApply(HWND dialog) {}

 protected:
  static INT_PTR CALLBACK DialogProcEntry(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

  SheetPages* sheet_ = nullptr;
  HINSTANCE instance_ = nullptr;
  machine::ConfigRecord* edited_ = nullptr;
  const machine::ConfigRecord* reference_ = nullptr;
};

// One of the three built-in pages: its controls follow the page rules.
class RulePage final : public ConfigPage {
 public:
  RulePage(SheetPage page, int dialog) : page_(page), dialog_(dialog) {}
  int GetTemplate() override { return dialog_; }
  void UpdateControls(HWND dialog) override;
  bool OnCommand(HWND dialog, HWND control, int id) override;

 private:
  SheetPage page_;
  int dialog_;
};

class ConfigSheet final : public SheetPages {
 public:
  static constexpr int kMaxPages = 100;

  ConfigSheet();
  ConfigSheet(const ConfigSheet&) = delete;
  ConfigSheet& operator=(const ConfigSheet&) = delete;
  ~ConfigSheet();

  // Opens the sheet over a copy of `record`, or brings the open one forward.
  bool Open(HINSTANCE instance, HWND parent, const machine::ConfigRecord& record);
  void Close();
  // For the message loop: true when the sheet took the message.
  bool PreTranslate(MSG* message);
  bool IsOpen() const { return window_ != nullptr; }
  HWND window() const { return window_; }

  // SheetPages
  void AddPage(ConfigPage* page) override;
  void RemovePage(ConfigPage* page) override;
  void Apply() override;
  void PageSelected(ConfigPage* page) override;
  void Changed(HWND page) override;
  void Preview(bool edited) override;

 private:
  std::vector<ConfigPage*> pages_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
  HINSTANCE instance_ = nullptr;
  SheetCopies copies_;
  int selected_ = 0;
  RulePage screen_{SheetPage::kScreen, kScreenPageDialog};
  RulePage sound_{SheetPage::kSound, kSoundPageDialog};
  RulePage other_{SheetPage::kOther, kOtherPageDialog};
};

}  // namespace frontend
