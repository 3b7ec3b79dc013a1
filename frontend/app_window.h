// The application window of the home-computer title: it owns every part of
// the shell (the machine host with the emulation thread and joystick it
// lends it, the draw manager, the keyboard device, the settings sheet),
// starts the title in its fixed order, runs the message loop, and carries
// out the menu and accelerator commands, the two drive menus, pause, speed,
// snapshots and the switch between window and full screen. The window finds
// its object through its user data.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "frontend/config_sheet.h"
#include "frontend/draw_backends.h"
#include "frontend/gdi_glyph_source.h"
#include "frontend/portable/draw_host.h"
#include "frontend/portable/emu_thread.h"
#include "frontend/portable/host_joystick.h"
#include "frontend/portable/key_matrix.h"
#include "frontend/portable/settings_file.h"
#include "frontend/portable/title_rules.h"
#include "frontend/sound/sound_drivers.h"
#include "frontend/win32_host.h"
#include "machine/disk/drive_bay.h"
#include "machine/framework/config_record.h"
#include "machine/host/machine_host.h"
#include "machine/pc88/tape_device.h"

namespace frontend {

// The program's INI path and its settings file (over the private-profile
// functions), made once at start-up.
SettingsFile& TheSettingsFile();

class AppWindow {
 public:
  static constexpr char kClassName[] = "ProjectORB/88";
  static constexpr int kClientWidth = 640;
  static constexpr int kClientHeight = 400;

  AppWindow();
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  bool Create(HINSTANCE instance);
  // The title start, the message loop and the shut-down; the exit code.
  int Run();

 private:
  // One drive's menu and what it shows.
  struct DiskMenu {
    HMENU popup = nullptr;
    int selected = -1;  // list entry in the drive, or -1
    int first_id = 0;
    bool read_only = false;
    std::string image;  // the image file mounted in the drive; empty: none
  };

  static LRESULT CALLBACK WindowProcEntry(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // app_window.cpp: the window and its messages.
  void ShowError();
  bool EnableIme(bool enable);
  void SetGuiMode(bool on);
  void OnCreate();
  void OnActivate(WPARAM wparam);
  void OnTimer(WPARAM id);
  void OnSetCursor(LPARAM lparam);
  void OnMouseButton(UINT message);

  // title_start.cpp: start, stop and the configuration.
  bool StartTitle();
  void StopTitle();
  void ApplyConfig();
  void OnApplyConfig(const machine::ConfigRecord* record);
  void OnPreviewConfig(const machine::ConfigRecord* record);
  void Restart();
  void OnClose();

  // app_commands.cpp: commands, drive menus, display mode.
  void OnCommand(int id);
  void OnInitMenu(HMENU menu);
  void SetCaption();
  void MountTitleDisks(const char* image);
  bool MountFromList(int drive, const char* image, bool force_read_only, int entry, bool extra);
  int AttachSaveFile(int drive);
  bool SelectDisk(int drive, int entry, bool check_only);
  bool BuildDiskMenu(int drive);
  void ToggleFullScreen();
  void RequestDisplayMode(bool remember_position);
  void OnDisplayMode();
  void SetStyle(DWORD off, DWORD on);
  void ShowStatusBar();
  void ResizeClient(int width, int height);
  LRESULT OnClipCursor(int change);
  bool MessageBoxYes(const char* text, const char* caption, UINT icon);

  // Host glue, and the emulation thread and joystick made on it, before the
  // machine host that borrows them.
  Win32HostClock clock_;
  Win32Thread thread_;
  WinmmJoystick joystick_;
  Win32SoundDriverFactory sound_drivers_;
  EmuThread emulation_{clock_, thread_};
  HostJoystick pad_{joystick_};
  GdiGlyphSource glyphs_;
  // The tape and the drives outlive the machine that borrows them.
  std::unique_ptr<machine::TapeDevice> tape_;
  std::unique_ptr<machine::DriveBay> drives_;

  HWND window_ = nullptr;
  HINSTANCE instance_ = nullptr;
  HACCEL accelerators_ = nullptr;
  using EnableImeFn = BOOL(WINAPI*)(HWND, BOOL);
  EnableImeFn enable_ime_ = nullptr;
  UINT_PTR timer_ = 0;
  bool visible_ = false;
  bool inactive_ = false;
  ToggleGuard toggle_guard_;
  int resize_countdown_ = 0;
  DWORD style_ = 0;
  POINT position_ = {0, 0};
  int clip_flags_ = 0;
  bool cursor_over_menu_ = false;
  DiskMenu disks_[2];
  uint32_t mouse_buttons_ = 0;  // bit 0 left, bit 1 right
  bool started_ = false;
  bool title_started_ = false;  // what StartTitle returned: the INI is written at exit

  machine::MachineHost host_;
  DrawHost draw_;
  KeyMatrix keys_;
  ConfigSheet sheet_;
  machine::ConfigRecord config_;

  std::unique_ptr<Win32DrawPlatform> draw_platform_;
  std::unique_ptr<Win32KeyHost> key_host_;
  std::string program_path_;
};

}  // namespace frontend
