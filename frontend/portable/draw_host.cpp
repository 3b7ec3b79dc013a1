// The draw manager's bookkeeping around its backend.
#include "frontend/portable/draw_host.h"

#include <algorithm>

namespace frontend {

bool DisplayDevice::IsDefault() const {
  // All 16 bytes must be zero.
  return std::all_of(std::begin(id), std::end(id), [](uint8_t b) { return b == 0; });
}

DrawHost::~DrawHost() { Cleanup(); }

bool DrawHost::Attach(DrawPlatform* platform) {
  platform_ = platform;
  machine::ScopedLock hold(&lock_);
  // Any backend is dropped and the pending palette range is marked empty; ChangeMode builds the
  // next backend.
  backend_.reset();
  mode_ = DrawMode::kNone;
  palette_first_ = 256;
  palette_last_ = -1;
  return true;
}

void DrawHost::SetDrawThreadPriority(bool) {}

// Only the size and visibility are recorded; the bits per pixel are ignored and no backend is
// built here.
bool DrawHost::Init(int width, int height, int) {
  width_ = width;
  height_ = height;
  visible_ = true;
  return true;
}

bool DrawHost::Cleanup() {
  machine::ScopedLock hold(&lock_);
  backend_.reset();
  mode_ = DrawMode::kNone;  // the next ChangeMode builds a backend again
  return true;
}

bool DrawHost::Lock(uint8_t** pixels, int* pitch) {
  // A second Lock without Unlock fails instead of waiting on itself.
  if (locked_.exchange(true)) return false;
  // lock_ stays held from Lock until Unlock, so painting and mode changes on the UI thread wait
  // while the frame is written. On backend failure both lock_ and locked_ are released.
  lock_.Enter();
  if (backend_ && backend_->Lock(pixels, pitch)) return true;
  lock_.Leave();
  locked_ = false;
  return false;
}

bool DrawHost::Unlock() {
  if (!locked_) return false;
  bool result = backend_ ? backend_->Unlock() : false;
  lock_.Leave();
  locked_ = false;
  // The full redraw asked for after a mode change has now been drawn.
  int asked = kAsked;
  // Only kAsked becomes kIdle. Trace: ChangeMode leaves kModeChanged, GetStatus turns it into
  // kAsked and reports kFullRefresh, and this Unlock ends it.
  refresh_.compare_exchange_strong(asked, kIdle);
  return result;
}

uint32_t DrawHost::GetStatus() {
  machine::ScopedLock hold(&lock_);
  if (!backend_) return 0;
  uint32_t status = 0;
  // Any state other than kIdle reports a full refresh and becomes kAsked.
  if (refresh_ != kIdle) {
    refresh_ = kAsked;
    status |= kFullRefresh;
  }
  // kReady is withheld while an Update is still waiting to be painted or while the host is hidden.
  if (!update_pending_ && visible_) status |= kReady;
  return status | backend_->GetStatus();
}

void DrawHost::Resize(int width, int height) {
  machine::ScopedLock hold(&lock_);
  width_ = width;
  height_ = height;
  if (backend_) backend_->Resize(width, height);
}

void DrawHost::Update(const machine::DrawRect& changed) {
  machine::ScopedLock hold(&lock_);
  // An Update arriving while one is still pending is dropped, and its rectangle is not merged;
  // this only happens when Paint could not run.
  if (update_pending_) return;
  update_pending_ = true;
  // The machine's rectangle is inclusive on the right and at the bottom.
  dirty_.left = std::max(changed.left, 0);
  dirty_.top = std::max(changed.top, 0);
  // Right 639 with width 640 gives 640, the exclusive edge.
  dirty_.right = std::min(changed.right + 1, width_);
  dirty_.bottom = std::min(changed.bottom + 1, height_);
  Paint();
}

void DrawHost::SetPalette(int first, int count, const machine::PaletteEntry* entries) {
  if (first < 0 || count <= 0 || first >= 256) return;
  // Writes past entry 255 are cut: first 250 with count 10 keeps 6 entries. The pending range only
  // widens until Paint pushes it.
  count = std::min(count, 256 - first);
  std::copy(entries, entries + count, palette_ + first);
  palette_first_ = std::min(palette_first_, first);
  palette_last_ = std::max(palette_last_, first + count - 1);
}

void DrawHost::SetOption(uint32_t option) {
  machine::ScopedLock hold(&lock_);
  option_ = option;
  if (backend_) backend_->SetOption(option);
}

void DrawHost::RefreshLamps(bool screen_visible) {
  machine::ScopedLock hold(&lock_);
  if (backend_) backend_->DrawLamps(screen_visible);
}

void DrawHost::Invalidate() {
  machine::ScopedLock hold(&lock_);
  // A WM_PAINT draws everything even without a prior Update; dirty_ keeps its last value.
  full_redraw_ = true;
  update_pending_ = true;
  Paint();
}

void DrawHost::QueryNewPalette() {
  machine::ScopedLock hold(&lock_);
  if (backend_) backend_->QueryNewPalette();
}

void DrawHost::Move(int x, int y) {
  machine::ScopedLock hold(&lock_);
  if (backend_) backend_->Move(x, y);
}

void DrawHost::Paint() {
  machine::ScopedLock hold(&lock_);
  // Nothing is drawn without a pending update, a backend or visibility. update_pending_ then stays
  // set, so the next Paint draws.
  if (!update_pending_ || !backend_ || !visible_) return;
  // The palette range is pushed before drawing, so the frame uses the new colours; the range is
  // then reset to empty.
  if (palette_first_ <= palette_last_) {
    backend_->SetPalette(palette_ + palette_first_, palette_first_,
                         palette_last_ - palette_first_ + 1);
    palette_first_ = 256;
    palette_last_ = -1;
  }
  backend_->Draw(dirty_, full_redraw_);
  full_redraw_ = false;
  update_pending_ = false;
}

bool DrawHost::ChangeMode(bool full_screen, uint32_t full_screen_option) {
  if (!platform_) return false;
  device_ = DisplayDevice{};
  // The device is looked up on every call, even when the mode does not change.
  platform_->FindDevice(&device_);

  DrawMode wanted = full_screen ? DrawMode::kFullScreen : DrawMode::kWindow;
  if (wanted == mode_) return true;

  // The old backend is destroyed under the lock, so the emulation thread cannot hold it through
  // Lock while it goes away.
  if (backend_) {
    machine::ScopedLock hold(&lock_);
    backend_->SetGuiMode(true);
    backend_.reset();
  }

  bool result = true;
  DrawMode made = wanted;
  // The new backend is created and initialised outside the lock.
  std::unique_ptr<DrawBackend> backend = platform_->CreateBackend(wanted, full_screen_option);
  if (!backend || !backend->Init(width_, height_, &device_)) {
    // GDI always stands in for a DirectDraw backend that cannot start.
    result = false;
    made = DrawMode::kGdi;
    backend = platform_->CreateBackend(DrawMode::kGdi, 0);
    if (!backend || !backend->Init(width_, height_, nullptr)) {
      backend.reset();
      made = DrawMode::kNone;
    }
  }
  if (backend) {
    backend->SetOption(option_);
    backend->SetGuiMode(false);
  }

  {
    machine::ScopedLock hold(&lock_);
    // The count restarts at zero because the new backend has just been put out of GUI mode.
    gui_depth_ = 0;
    backend_ = std::move(backend);
    full_redraw_ = true;
    refresh_ = kAsked;
    if (backend_) backend_->Resize(width_, height_);
  }
  // mode_ still holds the old mode here, so the cursor is hidden only when entering full screen
  // and shown only when leaving it.
  if (made == DrawMode::kFullScreen && mode_ != DrawMode::kFullScreen) platform_->ShowCursor(false);
  if (made != DrawMode::kFullScreen && mode_ == DrawMode::kFullScreen) platform_->ShowCursor(true);
  mode_ = made;
  // The final state is kModeChanged, so the next GetStatus asks for a full redraw.
  refresh_ = kModeChanged;
  return result;
}

void DrawHost::SetGuiMode(bool on) {
  machine::ScopedLock hold(&lock_);
  if (on) {
    // Only the first enter, moving the count from 0 to 1, switches the backend and shows the
    // cursor; nested enters are only counted.
    if (++gui_depth_ == 1 && backend_) {
      backend_->SetGuiMode(true);
      platform_->ShowCursor(true);
    }
  } else {
    // A leave without its enter (the mode change resets the count while a
    // menu may be open) must not push the count below zero, or the next
    // menu would never switch the backend to GUI mode.
    if (gui_depth_ == 0) return;
    if (--gui_depth_ == 0 && backend_) {
      backend_->SetGuiMode(false);
      platform_->ShowCursor(false);
    }
  }
}

}  // namespace frontend
