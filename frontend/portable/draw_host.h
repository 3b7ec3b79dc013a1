// The draw manager: the shell's DrawTarget. Keeps the palette and the range
// changed since the last push, the dirty rectangle and the refresh request,
// owns the one backend that puts the frame on screen, replaces it when the
// display mode changes (falling back to GDI), counts nested GUI-mode
// requests, and serialises the emulation thread's drawing against painting
// and mode changes on the UI thread with the draw lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "machine/framework/draw_target.h"
#include "machine/framework/lock.h"

namespace frontend {

// A DirectDraw device identifier; all zero names the default device.
struct DisplayDevice {
  uint8_t id[16] = {};
  bool IsDefault() const;
};

// A rectangle of frame pixels, right and bottom exclusive.
struct FrameRect {
  int32_t left, top, right, bottom;
};

enum class DrawMode : int {
  kNone = 0,
  kGdi = 1,
  kWindow = 2,      // DirectDraw in the window
  kFullScreen = 3,  // DirectDraw, exclusive 640 x 480 x 8
};

// One way of putting the 8-bit frame on screen.
class DrawBackend {
 public:
  // GetStatus: the backend wants the whole frame drawn again.
  static constexpr uint32_t kNeedsFullRedraw = 2;

  virtual ~DrawBackend() = default;
  // `device` is null or the device of the window's monitor.
  virtual bool Init(int width, int height, const DisplayDevice* device) = 0;
  virtual bool Resize(int width, int height) = 0;
  virtual bool Cleanup() = 0;
  // `entries` holds `count` entries for indices first ... first + count - 1.
  virtual void SetPalette(const machine::PaletteEntry* entries, int first, int count) = 0;
  virtual void QueryNewPalette() = 0;
  virtual bool Draw(const FrameRect& rect, bool full) = 0;
  virtual bool Lock(uint8_t** pixels, int* pitch) = 0;
  virtual bool Unlock() = 0;
  virtual void SetGuiMode(bool on) = 0;
  virtual uint32_t GetStatus() = 0;
  virtual bool SetOption(uint32_t option) = 0;
  virtual void Move(int x, int y) = 0;
  virtual bool DrawLamps(bool screen_visible) = 0;
};

// What the draw manager needs of the window system.
class DrawPlatform {
 public:
  virtual ~DrawPlatform() = default;
  // A fresh, uninitialised backend for the mode (GDI, window or full screen).
  virtual std::unique_ptr<DrawBackend> CreateBackend(DrawMode mode, uint32_t full_screen_option) = 0;
  // The DirectDraw device of the monitor that shows the window; false (and
  // the default device) when it cannot be told.
  virtual bool FindDevice(DisplayDevice* device) = 0;
  virtual void ShowCursor(bool show) = 0;
};

class DrawHost final : public machine::DrawTarget {
 public:
  DrawHost() = default;
  ~DrawHost() override;
  DrawHost(const DrawHost&) = delete;
  DrawHost& operator=(const DrawHost&) = delete;

  bool Attach(DrawPlatform* platform);
  // Replaces the backend for window or full screen. False when the wanted
  // backend failed and GDI stands in (or nothing could be set up).
  bool ChangeMode(bool full_screen, uint32_t full_screen_option);
  void SetGuiMode(bool on);
  // Paints everything at once (WM_PAINT).
  void Invalidate();
  void QueryNewPalette();
  void Move(int x, int y);
  void SetVisible(bool visible) { visible_ = visible; }
  // Below normal or normal priority for a draw thread while one runs. The
  // title program paints on the emulation and UI threads and starts no draw
  // thread, so this changes nothing here.
  void SetDrawThreadPriority(bool below_normal);

  DrawMode mode() const { return mode_; }
  int gui_depth() const { return gui_depth_; }
  const DisplayDevice& device() const { return device_; }

  // DrawTarget
  bool Init(int width, int height, int bits_per_pixel) override;
  bool Cleanup() override;
  bool Lock(uint8_t** pixels, int* pitch) override;
  bool Unlock() override;
  uint32_t GetStatus() override;
  void Resize(int width, int height) override;
  void Update(const machine::DrawRect& changed) override;
  void SetPalette(int first, int count, const machine::PaletteEntry* entries) override;
  void SetOption(uint32_t option) override;
  void RefreshLamps(bool screen_visible) override;

 private:
  enum RefreshState : int { kIdle = 0, kAsked = 1, kModeChanged = 2 };

  void Paint();

  DrawPlatform* platform_ = nullptr;
  DrawMode mode_ = DrawMode::kNone;
  int palette_first_ = 256;  // pending range; first > last: none
  int palette_last_ = -1;
  std::atomic<bool> update_pending_{false};
  bool full_redraw_ = false;
  std::atomic<bool> visible_{false};
  std::atomic<int> refresh_{kIdle};
  FrameRect dirty_ = {0, 0, 0, 0};
  int gui_depth_ = 0;
  int width_ = 640;
  int height_ = 400;
  std::unique_ptr<DrawBackend> backend_;
  machine::CritSection lock_;
  std::atomic<bool> locked_{false};
  uint32_t option_ = 0;
  DisplayDevice device_;
  machine::PaletteEntry palette_[256] = {};
};

}  // namespace frontend
