// DxHost: the title's one host object. The core sees its Host side, the shell
// its HostControl side; DirectDraw shows the picture, DirectSound plays the
// looping buffer, DirectInput reads the keyboard and joysticks.
#pragma once

// DirectInput's header reads this before dinput.h, so it declares the version 5 interfaces;
// dx_input.cpp asks DirectInputCreateA for the same 0x0500.
#define DIRECTINPUT_VERSION 0x0500
#include <windows.h>
#include <mmsystem.h>
#include <ddraw.h>
#include <dinput.h>
#include <dsound.h>

#include <string>

#include "console/core/host.h"
#include "console/shell/portable/host_control.h"
#include "console/shell/portable/input.h"
#include "console/shell/portable/sound_quarters.h"
#include "console/shell/portable/video.h"

namespace shell {

// The core and the shell reach one object through two bases. The destructor overrides a virtual
// one, so WM_DESTROY's delete through HostControl* runs all of DxHost's teardown.
class DxHost final : public console::Host, public HostControl {
 public:
  DxHost(HWND window, HINSTANCE instance);
  ~DxHost() override;
  DxHost(const DxHost&) = delete;
  DxHost& operator=(const DxHost&) = delete;

  // Host
  void LockVideo(console::VideoRequest& request) override;
  // LockAudio either points request.samples at one quarter of the looping buffer or leaves it
  // null. UnlockAudio releases only what the last successful LockAudio locked.
  void LockAudio(console::AudioRequest& request) override;
  void ReadPads(console::PadRequest& request) override;
  // Nothing is locked for the spare request, so both spare calls do nothing.
  void LockSpare() override {}
  void UnlockVideo(console::VideoRequest& request) override;
  void UnlockAudio(console::AudioRequest& request) override;
  void UnlockSpare() override {}
  void Log(const char*) override {}

  // HostControl
  void SetFrameSkip(int n) override { frameSkip_ = n; }
  void SetPadBindings(int pad, const PadBinding* buttons, const PadBinding* directions) override;
  void SetShowFps(bool on) override { showFps_ = on; }
  // The format is argument 2 because argument 1 is the implicit this, so printf-style checking
  // applies to the calls.
  void ShowMessage(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  PadBinding PollAnyInput() override;
  void OnWindowMoved() override;
  void SetMenuMode(bool on) override;
  void ApplyDisplay(DisplaySettings* settings) override;
  bool IsBindingActive(PadBinding binding) override;
  void SetDisplaySize(int fw, int fh, int dw, int dh) override { sizeMap_.Set(fw, fh, dw, dh); }
  // Hands out the host's own array, which has kMaxDisplayModes + 1 entries and is valid only while
  // the host lives.
  const DisplayMode* GetDisplayModes() override { return modes_; }

  // Called from the main window procedure: on pause, on WM_PAINT in a window, and on non-client
  // hit tests and clicks.
  void Repaint();
  void PauseSound(bool stop);
  void OnMenuHitTest(bool overMenu);

 private:
  // Display
  void InitDirectDraw();
  void ReleaseDirectDraw();
  void CreateSurfaces();
  void ReleaseSurfaces();
  bool CreateDrawingSurface(int width, int height);
  void BuildColourTables();
  void FitFrame(int displayW, int displayH, int frameW, int frameH);
  void Present(int w, int h);
  void FillBand();
  // Until ApplyDisplay supplies settings, the host counts as windowed.
  bool Windowed() const { return !display_ || display_->windowed; }
  static HRESULT WINAPI EnumModeCallback(LPDDSURFACEDESC desc, LPVOID context);

  // Sound
  void InitDirectSound();
  void ReleaseDirectSound();
  void ClearSoundBuffer();

  // Input
  void InitDirectInput();
  void ReleaseDirectInput();
  void ReadInput();
  static BOOL CALLBACK EnumJoystickCallback(LPCDIDEVICEINSTANCEA device, LPVOID context);

  HWND window_;
  HINSTANCE instance_;
  RECT windowRect_{};
  bool comReady_ = false;

  IDirectDraw* draw_ = nullptr;
  IDirectDrawSurface* primary_ = nullptr;
  IDirectDrawSurface* back_ = nullptr;
  IDirectDrawSurface* drawing_ = nullptr;
  Size surface_, displaySize_;
  Rect dest_;
  int depth_ = 16;
  int layout_ = 0;
  ColourTables tables_;
  FrameBuffer frame_;
  int frameSkip_ = 0;
  bool showFps_ = false;
  char message_[128] = {};
  bool messageShown_ = false;
  DWORD messageTime_ = 0;
  int fpsCount_ = 0, fpsShown_ = 0;
  DWORD fpsTime_ = 0;
  Size presented_;
  bool overMenu_ = false;
  DisplaySizeMap sizeMap_;
  DisplayMode modes_[kMaxDisplayModes + 1];
  int modeCount_ = 0;
  DisplaySettings* display_ = nullptr;

  IDirectSound* sound_ = nullptr;
  IDirectSoundBuffer* soundBuffer_ = nullptr;
  // These are the one or two regions of the current quarter lock. A null first pointer means
  // nothing is locked.
  void* lockedAudio_[2] = {};
  DWORD lockedBytes_[2] = {};

  IDirectInputA* input_ = nullptr;
  IDirectInputDeviceA* keyboard_ = nullptr;
  // Entries 0 to snapshot_.joystickCount - 1 are created devices, packed with no gaps. joysticks2_
  // holds the same device's Device2 interface, or null where it is unsupported. The centres are
  // the axis values read at start-up.
  IDirectInputDeviceA* joysticks_[kMaxJoysticks] = {};
  IDirectInputDevice2A* joysticks2_[kMaxJoysticks] = {};
  int centreX_[kMaxJoysticks] = {}, centreY_[kMaxJoysticks] = {};
  InputSnapshot snapshot_;
  PadBindings bindings_{};
  // ReadPads hands the core a pointer into this array, so the answer holds until the next
  // ReadPads.
  int answer_[kPadAnswerInts] = {};
};

// HostControl::ApplyDisplay, then 512-wide frames shown at the size of 256-wide ones.
void ApplyDisplaySettings(HostControl& host, DisplaySettings* settings);
// Pads 0 to 4 from the settings into the host.
void ApplyPadBindings(HostControl& host, const Settings& settings);

}  // namespace shell
