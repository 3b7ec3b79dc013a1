// The three ways the home-computer shell puts its 8-bit frame on screen:
// GDI into the window (always there), DirectDraw into the window (only on a
// 256-colour desktop) and DirectDraw exclusive full screen at 640 x 480 x 8
// with a strip of drive and lock lamps under the picture.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <memory>
#include <vector>

#include "frontend/portable/draw_host.h"
#include "frontend/portable/lamp_strip.h"
#include "frontend/portable/status_bar.h"

namespace frontend {

// GDI backend: options, lamps and GUI mode are no-ops; it has no full-screen strip.
class DibDraw final : public DrawBackend {
 public:
  // The window is borrowed, not destroyed.
  explicit DibDraw(HWND window) : window_(window) {}
  ~DibDraw() override { Cleanup(); }

  bool Init(int width, int height, const DisplayDevice* device) override;
  bool Resize(int width, int height) override;
  bool Cleanup() override;
  void SetPalette(const machine::PaletteEntry* entries, int first, int count) override;
  void QueryNewPalette() override {}
  bool Draw(const FrameRect& rect, bool full) override;
  bool Lock(uint8_t** pixels, int* pitch) override;
  bool Unlock() override;
  void SetGuiMode(bool) override {}
  // kNeedsFullRedraw is raised by Resize and cleared by Unlock.
  uint32_t GetStatus() override { return status_; }
  bool SetOption(uint32_t) override { return false; }
  void Move(int, int) override {}
  bool DrawLamps(bool) override { return false; }

 private:
  HWND window_;
  HBITMAP dib_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int pitch_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool palette_dirty_ = false;
  uint32_t status_ = 0;
  // Header and 256-entry colour table sit in one block, so it can be passed where a BITMAPINFO is
  // expected.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info_{};
};

class WindowDraw final : public DrawBackend {
 public:
  explicit WindowDraw(HWND window) : window_(window) {}
  ~WindowDraw() override { Cleanup(); }

  bool Init(int width, int height, const DisplayDevice* device) override;
  bool Resize(int width, int height) override;
  bool Cleanup() override;
  void SetPalette(const machine::PaletteEntry* entries, int first, int count) override;
  void QueryNewPalette() override;
  bool Draw(const FrameRect& rect, bool full) override;
  bool Lock(uint8_t** pixels, int* pitch) override;
  bool Unlock() override;
  void SetGuiMode(bool) override {}
  uint32_t GetStatus() override { return status_; }
  bool SetOption(uint32_t) override { return false; }
  void Move(int, int) override {}
  bool DrawLamps(bool) override { return false; }

 private:
  void ReleaseSurfaces();

  HWND window_;
  IDirectDraw2* dd_ = nullptr;
  IDirectDrawPalette* palette_ = nullptr;
  IDirectDrawSurface* primary_ = nullptr;
  IDirectDrawClipper* clipper_ = nullptr;
  IDirectDrawSurface* offscreen_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool palettised_ = false;
  bool palette_dirty_ = false;
  bool locked_ = false;
  uint32_t status_ = 0;
  PALETTEENTRY entries_[256] = {};
};

// As the strip's painter, it receives LampStrip::Refresh's calls to DrawLamp during DrawLamps.
class FullScreenDraw final : public DrawBackend, private LampStrip::Painter {
 public:
  static constexpr int kScreenWidth = 640;
  static constexpr int kScreenHeight = 480;

  // The window and the status bar are borrowed; the status bar supplies the lamp states.
  FullScreenDraw(HWND window, HINSTANCE instance, StatusBar* lamps) : window_(window), instance_(instance), lamps_(lamps) {}
  ~FullScreenDraw() override { Cleanup(); }

  bool Init(int width, int height, const DisplayDevice* device) override;
  bool Resize(int width, int height) override;
  bool Cleanup() override;
  void SetPalette(const machine::PaletteEntry* entries, int first, int count) override;
  void QueryNewPalette() override {}
  bool Draw(const FrameRect& rect, bool full) override;
  bool Lock(uint8_t** pixels, int* pitch) override;
  bool Unlock() override;
  void SetGuiMode(bool on) override;
  uint32_t GetStatus() override { return status_; }
  bool SetOption(uint32_t) override { return false; }
  void Move(int, int) override {}
  bool DrawLamps(bool screen_visible) override;

 private:
  bool SetMode();
  bool CreateSurfaces();
  bool CreatePalette();
  bool RestoreSurfaces();
  void RedrawBorder();
  void LampSurfaceLost();
  HRESULT CopyFrame(IDirectDrawSurface* target, const FrameRect& rect);
  bool DrawLamp(int lamp, int x, int y, bool on, StatusBar::LampPicture picture, bool clear_strip) override;

  HWND window_;
  HINSTANCE instance_;
  StatusBar* lamps_;
  IDirectDraw2* dd_ = nullptr;
  IDirectDrawPalette* palette_ = nullptr;
  IDirectDrawSurface* primary_ = nullptr;
  IDirectDrawSurface* back_ = nullptr;
  IDirectDrawClipper* clipper_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  // For example, a 400-line picture gives (480 - 400) / 2 = 40. The strip under it takes the
  // bottom 40 lines, 440 to 479.
  int offset_y_ = 0;  // the picture's first screen line
  // The machine draws into this buffer, width_ by height_ bytes with pitch width_. Draw copies it
  // to the screen.
  std::vector<uint8_t> frame_;
  bool palette_dirty_ = false;
  // True while the picture goes through the back buffer and the clipper.
  bool gui_ = false;
  // Set once UM_CLIPCURSOR has been sent, so Cleanup undoes the clip only once.
  bool cursor_clipped_ = false;
  uint32_t status_ = 0;
  PALETTEENTRY entries_[256] = {};
  LampStrip strip_;
  // Indexed 2 * picture + (on ? 0 : 1), loaded from six consecutive resource ids.
  HBITMAP pictures_[6] = {};  // lock, drive, high-density drive; lit and dark
};

// Creates the backends for the draw manager and finds the DirectDraw device
// of the monitor that shows the window.
class Win32DrawPlatform final : public DrawPlatform {
 public:
  // The window, instance and status bar are passed on to the backends it creates.
  Win32DrawPlatform(HWND window, HINSTANCE instance, StatusBar* lamps)
      : window_(window), instance_(instance), lamps_(lamps) {}

  std::unique_ptr<DrawBackend> CreateBackend(DrawMode mode, uint32_t full_screen_option) override;
  bool FindDevice(DisplayDevice* device) override;
  void ShowCursor(bool show) override;

 private:
  HWND window_;
  HINSTANCE instance_;
  StatusBar* lamps_;
};

}  // namespace frontend
