// The host's mouse as the emulated mouse port's MouseSource: while captured
// the cursor is hidden, held in a box round the window's centre and put back
// there after every reading, so the movement is the offset from the centre.
// The Windows calls sit behind MouseHost.
#pragma once

#include <cstdint>

#include "debugtools/portable/mouse_port.h"

namespace frontend {

// What the mouse needs of the system and the window.
class MouseHost {
 public:
  // The mouse threshold and acceleration (SPI_GETMOUSE / SPI_SETMOUSE).
  virtual bool GetMouseParams(int32_t params[3]) = 0;
  virtual bool SetMouseParams(const int32_t params[3]) = 0;
  virtual void ShowCursor(bool show) = 0;
  // UM_CLIPCURSOR with a signed flag change, sent to the window.
  virtual void ClipCursor(int32_t change) = 0;
  // The window rectangle's centre and the cursor, in screen coordinates.
  virtual void WindowCentre(int32_t* x, int32_t* y) = 0;
  virtual void GetCursor(int32_t* x, int32_t* y) = 0;
  virtual void SetCursor(int32_t x, int32_t y) = 0;
  // A wrapping millisecond count.
  virtual uint32_t Ticks() = 0;
  // The window's mouse buttons: bit 0 left, bit 1 right.
  virtual uint32_t Buttons() = 0;

 protected:
  ~MouseHost() = default;
};

class HostMouse final : public debugtools::MouseSource {
 public:
  static constexpr uint32_t kIgnoreMs = 500;  // after capturing
  static constexpr int32_t kSlowThreshold = 999;
  static constexpr int32_t kClipBox = 1;  // UM_CLIPCURSOR flag
  // Offsets this far from the centre are jumps, not movement.
  static constexpr int32_t kJumpX = 320, kJumpY = 200;
  static constexpr int32_t kMaxStep = 127;

  // Starts with one reference; the last Release deletes it.
  explicit HostMouse(MouseHost* host) : host_(host) {}
  HostMouse(const HostMouse&) = delete;
  HostMouse& operator=(const HostMouse&) = delete;

  bool QueryInterface(const debugtools::InterfaceId& id, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  void Capture(bool on) override { SetCapture(on); }
  // False when the mouse parameters cannot be read or set.
  bool SetCapture(bool on);
  void GetMovement(int32_t* x, int32_t* y) override;
  uint32_t GetButtons() override { return host_->Buttons(); }

  bool captured() const { return captured_; }

 private:
  ~HostMouse() = default;

  MouseHost* host_;
  uint32_t references_ = 1;
  bool captured_ = false;
  int32_t saved_params_[3] = {};
  uint32_t ignore_until_ = 0;
};

}  // namespace frontend
