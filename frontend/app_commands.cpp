// The window's commands: menu and accelerators, the two drive menus with
// their disks and difference files, the display mode and the cursor clip.
#include <windows.h>

#include <cstdio>

#include "frontend/app_window.h"
#include "frontend/portable/disk_menu.h"
#include "frontend/status_window.h"

namespace frontend {

namespace {

constexpr DWORD kDiskChangeMs = 250;

}  // namespace

void AppWindow::OnCommand(int id) {
  switch (id) {
    case cmd::kSetting:
      // An open sheet is only brought forward: GUI mode was entered for it.
      if (sheet_.IsOpen()) {
        sheet_.Open(instance_, window_, config_);
        return;
      }
      SetGuiMode(true);
      sheet_.Open(instance_, window_, config_);
      // A sheet that did not open leaves GUI mode at once.
      if (!sheet_.IsOpen()) SetGuiMode(false);
      return;
    case cmd::kRestart:
      Restart();
      return;
    case cmd::kExit:
      PostMessageA(window_, WM_CLOSE, 0, 0);
      return;
    case cmd::kToggleFullScreen:
      ToggleFullScreen();
      return;
    case cmd::kPause:
      config_.Pause = !config_.Pause;
      ApplyConfig();
      SetCaption();
      return;
    case cmd::kLoadSnapshot:
    case cmd::kSaveSnapshot: {
      // Failures are not reported: the machine goes on as it was.
      machine::EmulationLockGuard hold(&host_);
      if (host_.IsLogoRunning()) return;
      std::string path = SnapshotPath(program_path_);
      if (id == cmd::kSaveSnapshot) {
        host_.SaveSnapshot(path.c_str());
      } else {
        host_.LoadSnapshot(path.c_str());
      }
      return;
    }
    default:
      break;
  }
  if (int32_t basic = BasicForCommand(id); basic >= 0) {
    config_.BASIC = basic;
    Restart();
    return;
  }
  if (int32_t speed = SpeedForCommand(id); speed >= 0) {
    CheckMenuRadioItem(GetMenu(window_), cmd::kSpeedHalf, cmd::kSpeedFive, UINT(id), MF_BYCOMMAND);
    config_.Speed = speed;
    ApplyConfig();
    return;
  }
  for (int drive = 0; drive < 2; ++drive) {
    int entry = id - disks_[drive].first_id;
    if (entry >= 0 && entry < cmd::kDriveCommands) {
      SelectDisk(drive, entry, false);
      return;
    }
  }
}

void AppWindow::OnInitMenu(HMENU menu) {
  const int modes[] = {cmd::kBasic20, cmd::kBasic21, cmd::kBasic31, cmd::kBasic00};
  int checked = CheckedBasicCommand(config_.BASIC);
  for (int id : modes) CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | (id == checked ? MF_CHECKED : MF_UNCHECKED));
}

void AppWindow::SetCaption() { SetWindowTextA(window_, Caption(config_).c_str()); }

void AppWindow::MountTitleDisks(const char* image) {
  MountFromList(0, image, false, 0, false);
  if (machine::DriveBay::GetDiskCount(image) <= 1) {
    drives_->Unmount(1);
    MountFromList(1, nullptr, false, 0, false);
  } else {
    MountFromList(1, image, false, SecondDriveStartEntry(config_), false);
  }
}

bool AppWindow::MountFromList(int drive, const char* image, bool force_read_only, int entry, bool extra) {
  DiskMenu& menu = disks_[drive];
  if (!image) {
    menu.image.clear();
  } else {
    const machine::DriveEntry& e = ListOf(config_, drive)[entry];
    menu.image = image;
    // The entry's protection reaches the drive through its difference file.
    menu.read_only = force_read_only || e.write_protect;
    bool mounted = drives_->Mount(drive, image, false, DiskIndexOf(e), extra);
    // A drive left empty by the entry (the end mark, an index past the
    // image's disks) keeps its image: its menu still offers the others.
    if (!mounted) {
      menu.image.clear();
    } else if (config_.EnableSave && drives_->GetMountedIndex(drive) >= 0) {
      AttachSaveFile(drive);
    }
  }
  BuildDiskMenu(drive);
  return true;
}

int AppWindow::AttachSaveFile(int drive) {
  std::string name = DifferenceFileName(config_);
  int index = drives_->GetMountedIndex(drive);
  const DiskMenu& menu = disks_[drive];
  bool exists = GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  // A file of that name that holds no disk image at all is not ours to
  // write over: the drive runs without a difference file. The file is not
  // open yet at the first attach of a run, so its content is what counts.
  if (exists && machine::DriveBay::CountDisksInFile(name.c_str()) <= 0) return machine::kAttachInvalid;
  int result = drives_->AttachDifference(drive, name.c_str(), index, menu.read_only);
  if (result == machine::kAttachCannotOpen && !exists) {
    // No file yet: one blank difference disk per disk of the image.
    machine::DriveBay::CreateBlankDifferenceFile(name.c_str(), machine::DriveBay::GetDiskCount(menu.image.c_str()));
    result = drives_->AttachDifference(drive, name.c_str(), index, menu.read_only);
  }
  return result;
}

bool AppWindow::SelectDisk(int drive, int entry, bool check_only) {
  if (drive != 0 && drive != 1) return false;
  DiskMenu& menu = disks_[drive];
  const DriveList& list = ListOf(config_, drive);
  // The commands reach past the list's entries: those name no disk.
  const bool named = IsListEntry(drive, entry) && entry < ListLength(list);
  if (!check_only) {
    if (!named || menu.image.empty()) return false;
    int e = DiskIndexOf(list[entry]);
    menu.read_only = list[entry].write_protect != 0;
    if (e != 0) {
      // The drive stands empty for a moment, as when a disk is changed by hand.
      drives_->Mount(drive, menu.image.c_str(), menu.read_only, -1, false);
      Sleep(kDiskChangeMs);
    }
    if (drives_->Mount(drive, menu.image.c_str(), menu.read_only, e, false) && drives_->GetMountedIndex(drive) >= 0)
      AttachSaveFile(drive);
  }
  int mounted = drives_->GetMountedIndex(drive);
  menu.selected = named && DiskIndexOf(list[entry]) == mounted ? entry : -1;
  if (menu.popup) {
    int checked = CheckedEntry(list, mounted);
    int items = GetMenuItemCount(menu.popup);
    for (int i = 0; i < items; ++i) {
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE | MIIM_STATE;
      info.fType = MFT_STRING | MFT_RADIOCHECK | (StartsColumn(i) ? MFT_MENUBARBREAK : 0);
      info.fState = i == checked ? MFS_CHECKED : MFS_UNCHECKED;
      SetMenuItemInfoA(menu.popup, UINT(i), TRUE, &info);
    }
  }
  return true;
}

bool AppWindow::BuildDiskMenu(int drive) {
  DiskMenu& menu = disks_[drive];
  HMENU old = menu.popup;
  menu.selected = drives_->GetMountedIndex(drive);
  int disks = menu.image.empty() ? 0 : machine::DriveBay::GetDiskCount(menu.image.c_str());
  menu.popup = nullptr;
  const DriveList& list = ListOf(config_, drive);
  int items = DiskMenuItems(list, disks, config_.DiskMenu != 0);
  if (items > 0) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return false;
    for (int i = 0; i < items; ++i) {
      UINT flags = MF_STRING | (StartsColumn(i) ? MF_MENUBARBREAK : 0);
      AppendMenuA(popup, flags, UINT_PTR(menu.first_id + i), DiskMenuText(list[i]).c_str());
    }
    menu.popup = popup;
  }
  HMENU bar = GetMenu(window_);
  UINT item = drive == 0 ? cmd::kDrive0Menu : cmd::kDrive1Menu;
  if (menu.popup) {
    char text[16];
    std::snprintf(text, sizeof text, "FDD&%d", drive + 1);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.hSubMenu = menu.popup;
    SetMenuItemInfoA(bar, item, FALSE, &info);
  } else {
    // Gone for the rest of the run; the old popup is destroyed below, not here.
    RemoveMenu(bar, item, MF_BYCOMMAND);
  }
  DrawMenuBar(window_);
  if (old) DestroyMenu(old);
  if (disks != 0) SelectDisk(drive, drives_->GetMountedIndex(drive), true);
  return true;
}

void AppWindow::ToggleFullScreen() {
  if (!toggle_guard_.Allow(GetTickCount())) return;
  config_.FullScreen = !config_.FullScreen;
  if (config_.FullScreen) TheStatusWindow().Hide();
  RequestDisplayMode(config_.FullScreen != 0);
}

void AppWindow::RequestDisplayMode(bool remember_position) {
  if (sheet_.IsOpen()) {
    sheet_.Close();
    SetGuiMode(false);
  }
  if (remember_position) {
    RECT rect;
    GetWindowRect(window_, &rect);
    position_ = {rect.left, rect.top};
  }
  PostMessageA(window_, UM_DISPLAYMODE, 0, 0);
}

void AppWindow::SetStyle(DWORD off, DWORD on) {
  // The window's other bits (visible, minimised) stay as they are.
  LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
  SetWindowLongPtrA(window_, GWL_STYLE, (style & ~LONG_PTR(off)) | LONG_PTR(on));
}

void AppWindow::OnDisplayMode() {
  if (!draw_.ChangeMode(config_.FullScreen != 0, config_.Flags & machine::kFlagFullScreenOption)) {
    config_.FullScreen = 0;
  }
  if (config_.FullScreen) {
    if (cursor_over_menu_) {
      cursor_over_menu_ = false;
      SetGuiMode(false);
    }
    TheStatusWindow().Hide();
    style_ = (style_ & ~(WS_CAPTION | WS_SYSMENU)) | WS_POPUP;
    SetStyle(WS_CAPTION | WS_SYSMENU, WS_POPUP);
    SetWindowLongPtrA(window_, GWL_EXSTYLE, GetWindowLongPtrA(window_, GWL_EXSTYLE) | WS_EX_TOPMOST);
    SetCaption();
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  } else {
    style_ = (style_ & ~WS_POPUP) | WS_CAPTION | WS_SYSMENU;
    SetStyle(WS_POPUP, WS_CAPTION | WS_SYSMENU);
    SetWindowLongPtrA(window_, GWL_EXSTYLE, GetWindowLongPtrA(window_, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_TOPMOST));
    ResizeClient(kClientWidth, kClientHeight);
    SetWindowPos(window_, HWND_NOTOPMOST, position_.x, position_.y, 0, 0, SWP_NOSIZE | SWP_FRAMECHANGED);
    ShowStatusBar();
    cursor_over_menu_ = false;
  }
  // Lets the menu bar be drawn again and the backend settle its GUI state.
  for (int i = 0; i < 2; ++i) {
    SetGuiMode(true);
    SetGuiMode(false);
  }
}

void AppWindow::ShowStatusBar() {
  if (config_.FullScreen) return;
  TheStatusWindow().Show();
  ResizeClient(kClientWidth, kClientHeight);
}

void AppWindow::ResizeClient(int width, int height) {
  RECT rect{0, 0, width, height + TheStatusWindow().height()};
  AdjustWindowRectEx(&rect, style_, TRUE, DWORD(GetWindowLongPtrA(window_, GWL_EXSTYLE)));
  SetWindowPos(window_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  PostMessageA(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

LRESULT AppWindow::OnClipCursor(int change) {
  clip_flags_ = ChangeClipFlags(clip_flags_, change);
  RECT window;
  GetWindowRect(window_, &window);
  auto region = ClipRegion(clip_flags_, ScreenRect{window.left, window.top, window.right, window.bottom});
  if (!region) {
    ClipCursor(nullptr);
  } else {
    RECT clip{region->left, region->top, region->right, region->bottom};
    ClipCursor(&clip);
  }
  return 1;
}

}  // namespace frontend
