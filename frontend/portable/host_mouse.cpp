// Capture and movement of the host mouse.
#include "frontend/portable/host_mouse.h"

namespace frontend {

namespace {

// IUnknown's identifier: any object hands itself out for it.
constexpr debugtools::InterfaceId kUnknownId = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

int32_t Clamp(int32_t v, int32_t limit) { return v < -limit ? -limit : v > limit ? limit : v; }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

bool HostMouse::QueryInterface(const debugtools::InterfaceId& id, void** out) {
  if (id == kUnknownId || id == MouseSource::kId) {
    AddRef();
    *out = static_cast<MouseSource*>(this);
    return true;
  }
  *out = nullptr;
  return false;
}

uint32_t HostMouse::AddRef() { return ++references_; }

uint32_t HostMouse::Release() {
  uint32_t left = --references_;
  if (left == 0) {
    SetCapture(false);
    delete this;
  }
  return left;
}

bool HostMouse::SetCapture(bool on) {
  if (on == captured_) return true;
  if (on) {
    // A slow, unaccelerated pointer: its offsets map straight to movement.
    if (!host_->GetMouseParams(saved_params_)) return false;
    const int32_t slow[3] = {kSlowThreshold, kSlowThreshold, 1};
    if (!host_->SetMouseParams(slow)) return false;
    host_->ShowCursor(false);
    // The cursor's jump into the box is not movement.
    ignore_until_ = host_->Ticks() + kIgnoreMs;
    captured_ = true;
    host_->ClipCursor(kClipBox);
  } else {
    host_->SetMouseParams(saved_params_);
    host_->ShowCursor(true);
    captured_ = false;
    host_->ClipCursor(-kClipBox);
  }
  return true;
}

void HostMouse::GetMovement(int32_t* x, int32_t* y) {
  *x = *y = 0;
  if (!captured_ || int32_t(host_->Ticks() - ignore_until_) < 0) return;
  int32_t cx = 0, cy = 0, px = 0, py = 0;
  host_->WindowCentre(&cx, &cy);
  host_->GetCursor(&px, &py);
  int32_t dx = (cx - px) / 2, dy = (cy - py) / 2;
  host_->SetCursor(cx, cy);
  if (Abs(dx) < kJumpX && Abs(dy) < kJumpY) {
    *x = Clamp(dx, kMaxStep);
    *y = Clamp(dy, kMaxStep);
  }
}

}  // namespace frontend
