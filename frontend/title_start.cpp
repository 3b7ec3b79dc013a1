// The title's start in its fixed order, its stop, the configuration applied
// after every change, restart and close.
#include <windows.h>

#include <cstring>

#include "frontend/app_window.h"
#include "frontend/portable/disk_menu.h"
#include "frontend/status_window.h"
#include "machine/framework/error_state.h"
#include "machine/stream/title_config.h"

namespace frontend {

namespace {

constexpr char kConfResource[] = "CONF";
constexpr char kDiskResource[] = "*DISK";

}  // namespace

bool AppWindow::StartTitle() {
  // 1. Start values.
  started_ = false;
  config_ = machine::ConfigRecord::Start();
  config_.Pause = 0;
  // 2. The title's configuration.
  machine::TitleConfig().Parse(kConfResource, &config_);
  // 3.
  if (!drives_) drives_.reset(new (std::nothrow) machine::DriveBay);
  if (!drives_) {
    machine::ErrorState::Set(machine::ErrorState::kOutOfMemory);
    return false;
  }
  // 4. The keyboard device and its hand-over with this window.
  if (!key_host_) key_host_ = std::make_unique<Win32KeyHost>(window_);
  if (!keys_.Init(key_host_.get())) return false;
  // 5, 6. The INI file with its defaults.
  TheSettingsFile().Read(&config_, true);
  ApplyLogoBit(&config_);
  // 7.
  machine::ErrorState::Set(machine::ErrorState::kNone);
  // 8. The machine's start may change the current folder.
  char folder[MAX_PATH] = {};
  DWORD folder_length = GetCurrentDirectoryA(sizeof folder, folder);
  // 9.
  if (!drives_->Reset()) return false;
  // 10.
  if (!tape_) tape_.reset(new (std::nothrow) machine::TapeDevice);
  if (!tape_) {
    machine::ErrorState::Set(machine::ErrorState::kOutOfMemory);
    return false;
  }
  // 11.
  if (!host_.Init(window_, &draw_, drives_.get(), &keys_, static_cast<SheetPages*>(&sheet_), tape_.get()))
    return false;
  // 12.
  emulation_.SetRunning(true);
  started_ = true;
  // 13.
  if (folder_length > 0 && folder_length < sizeof folder) SetCurrentDirectoryA(folder);
  // 14. INI over CONF over the start values.
  machine::TitleConfig().Parse(kConfResource, &config_);
  TheSettingsFile().Read(&config_, false);
  // 15, 16.
  ApplyConfig();
  SetCaption();
  // 17, 18.
  MountTitleDisks(kDiskResource);
  host_.Reset();
  // 19.
  RequestDisplayMode(true);
  ResizeClient(kClientWidth, kClientHeight);
  return true;
}

void AppWindow::StopTitle() {
  host_.Cleanup();
  // Unmounting writes each drive's changes to its difference file.
  drives_.reset();
}

void AppWindow::ApplyConfig() {
  PrepareConfig(&config_);
  host_.ApplyConfig(config_);
  keys_.ApplyConfig(config_);
  draw_.SetDrawThreadPriority((config_.Flags & machine::kFlagDrawWhenReady) != 0);
}

void AppWindow::OnApplyConfig(const machine::ConfigRecord* record) {
  bool toggle = false;
  if (!ShouldApply(record, config_, &toggle)) return;
  if (toggle) ToggleFullScreen();
  // The display mode stays what the toggle left (a toggle within a second of
  // the last one changes nothing).
  config_ = MergeApplied(*record, config_.FullScreen);
  ApplyConfig();
}

void AppWindow::OnPreviewConfig(const machine::ConfigRecord* record) {
  if (!record) return;
  machine::EmulationLockGuard hold(&host_);
  host_.ApplyVolume(*record);
}

bool AppWindow::MessageBoxYes(const char* text, const char* caption, UINT icon) {
  SetGuiMode(true);
  int answer = MessageBoxA(window_, text, caption, MB_YESNO | MB_DEFBUTTON2 | icon);
  SetGuiMode(false);
  return answer == IDYES;
}

void AppWindow::Restart() {
  if (config_.Flags & machine::kFlagConfirmExit) {
    char caption[128] = {};
    GetWindowTextA(window_, caption, sizeof caption);
    if (!MessageBoxYes("やり直しますか？", caption, MB_ICONQUESTION)) return;
  }
  keys_.ApplyConfig(config_);
  host_.ApplyConfig(config_);
  if (config_.ReloadDisk) {
    // The drives as the title starts them: a second drive whose list opens
    // with the first drive's disk takes its second entry. A disk goes into
    // one drive at a time: the second drive lets go first, or the first
    // drive's start disk, chosen into the second meanwhile, would be
    // refused and nothing would boot.
    drives_->Unmount(1);
    SelectDisk(0, 0, false);
    SelectDisk(1, SecondDriveStartEntry(config_), false);
  }
  host_.Reset();
}

void AppWindow::OnClose() {
  if (config_.Flags & machine::kFlagConfirmExit) {
    if (!MessageBoxYes("ゲームを終了しますか？", "終了確認", MB_ICONINFORMATION)) return;
  }
  if (timer_) KillTimer(window_, timer_);
  timer_ = 0;
  HMENU bar = GetMenu(window_);
  for (int drive = 0; drive < 2; ++drive) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = nullptr;
    SetMenuItemInfoA(bar, drive == 0 ? cmd::kDrive0Menu : cmd::kDrive1Menu, FALSE, &info);
    if (disks_[drive].popup) DestroyMenu(disks_[drive].popup);
    disks_[drive].popup = nullptr;
  }
  DestroyWindow(window_);
  started_ = false;
}

}  // namespace frontend
