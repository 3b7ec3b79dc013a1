// Lamp words with their one-frame deferral, and the timed message list.
#include "frontend/portable/status_bar.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace frontend {

const char* const StatusBar::kLampLabels[kLamps] = {"FDD1", "FDD2", "CAPS", "カナ"};

void StatusBar::SetDriveLamp(int drive, bool kind, bool on) {
  std::atomic<uint32_t>& lamp = lamps_[drive & 1];
  uint32_t old = lamp.load(std::memory_order_relaxed);
  uint32_t word;
  if (old & kLampDirect) {
    // Already changed this frame: the lamp stays lit for the frame and the
    // new state waits, so even the shortest access is seen.
    word = kLampOn | kLampDeferred | (old & (kLampKind | kLampDirect)) |
           (on ? kLampOn << kDeferredShift : 0) | (kind ? kLampKind << kDeferredShift : 0);
  } else {
    uint32_t state = (on ? kLampOn : 0) | (kind ? kLampKind : 0);
    word = state | kLampDirect | state << kDeferredShift;
  }
  lamp.store(word, std::memory_order_relaxed);
}

void StatusBar::SetLockLamp(int which, bool on) {
  lamps_[kCapsLamp + (which & 1)].store(on ? 1 : 0, std::memory_order_relaxed);
}

bool StatusBar::TakeDeferred(int lamp) {
  uint32_t word = LampWord(lamp);
  if (!(word & kLampDeferred)) return false;
  SetLampWord(lamp, word >> kDeferredShift);
  return true;
}

StatusBar::LampPicture StatusBar::PictureOf(int lamp, uint32_t word) {
  if (lamp >= kCapsLamp) return kPictureLock;
  return (word & kLampKind) ? kPictureDriveHD : kPictureDrive;
}

namespace {

// A lamp part's width beyond the text width: the drives' pictures are wider.
constexpr int kLampPartExtra[StatusBar::kLamps] = {36, 36, 22, 22};
// Between the picture and the label, and after the label.
constexpr int kLabelGap = 2;

}  // namespace

int StatusBar::LampTextWidth(const LampMetrics& m) {
  // A font wider than its average (a substituted one) would cut the
  // labels' first letters off.
  int c = 4 * m.char_width;
  for (int i = 0; i < kLamps; ++i) {
    int needed = m.frame + m.picture[i] + kLabelGap + m.label[i] + kLabelGap;
    c = std::max(c, needed - kLampPartExtra[i]);
  }
  return c;
}

std::array<int, 5> StatusBar::PartEdges(int width, int c) {
  return {width - 4 * c - 116, width - 3 * c - 80, width - 2 * c - 44, width - c - 22, width};
}

void StatusBar::Update() {
  StatusWindow* window = window_.load(std::memory_order_acquire);
  if (window && !window->Exists()) window = nullptr;
  for (int i = 0; i < kLamps; ++i) {
    // The window draws the state taken here, so a lamp lit and put out
    // within one frame is still seen lit for a frame.
    uint32_t shown = LampWord(i) & kLampShown;
    bool changed = shown != sent_[i].exchange(shown, std::memory_order_relaxed);
    TakeDeferred(i);
    if (changed && window) window->RedrawLamp(i + 1);
  }
  if (message_pending_) ShowNextMessage();
}

bool StatusBar::PostText(int priority, uint32_t ms, const char* format, ...) {
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  machine::ScopedLock hold(&list_lock_);
  StatusWindow* window = window_.load(std::memory_order_acquire);
  uint32_t now = window ? window->Ticks() : 0;
  bool shown_alive = shown_priority_ < kNoPriority &&
                     !(shown_timed_ && int32_t(shown_expiry_ - now) <= 0);
  if (ms == 0 && shown_alive && shown_priority_ < priority) return true;
  messages_.push_front(Message{priority, now + ms, ms != 0, text});
  message_pending_ = true;
  return true;
}

void StatusBar::ShowNextMessage() {
  message_pending_ = false;
  StatusWindow* window = window_.load(std::memory_order_acquire);
  if (!window || !window->Exists()) return;
  machine::ScopedLock hold(&list_lock_);
  uint32_t now = window->Ticks();
  const Message* best = nullptr;
  for (const Message& m : messages_) {
    if (m.priority < kNoPriority && !Expired(m, now) && (!best || m.priority < best->priority)) best = &m;
  }
  if (best) {
    shown_text_ = best->text;
    shown_priority_ = best->priority;
    shown_expiry_ = best->expiry;
    shown_timed_ = best->timed;
    window->ShowText(shown_text_.c_str());
    if (best->timed) {
      window->StartMessageTimer(best->expiry - now);
    } else {
      window->StopMessageTimer();
    }
    // An untimed message shows once; it stays on screen until replaced.
    messages_.remove_if([&](const Message& m) { return !m.timed || Expired(m, now); });
  } else {
    messages_.remove_if([&](const Message& m) { return Expired(m, now); });
    shown_text_.clear();
    shown_priority_ = kNoPriority;
    shown_timed_ = false;
    window->ShowText("");
    window->StopMessageTimer();
  }
}

std::string StatusBar::shown_text() {
  machine::ScopedLock hold(&list_lock_);
  return shown_text_;
}

}  // namespace frontend
