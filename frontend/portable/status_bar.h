// The status bar's state: the four lamp words (two drives, CAPS and kana
// lock) that the emulated machine sets and the screen shows once a frame,
// and the list of timed text messages for part 0. The status window itself
// is reached through StatusWindow.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "machine/framework/lock.h"
#include "machine/framework/status_lamps.h"

namespace frontend {

// The status window and the UI thread's message timer.
class StatusWindow {
 public:
  // False while the window is hidden (full screen).
  virtual bool Exists() = 0;
  // Has part 1-4 drawn again (an owner-drawn SB_SETTEXT, posted).
  virtual void RedrawLamp(int part) = 0;
  // Part 0's text.
  virtual void ShowText(const char* text) = 0;
  virtual void StartMessageTimer(uint32_t ms) = 0;
  virtual void StopMessageTimer() = 0;
  // A wrapping millisecond count (GetTickCount).
  virtual uint32_t Ticks() = 0;

 protected:
  ~StatusWindow() = default;
};

class StatusBar final : public machine::StatusLamps {
 public:
  enum Lamp : int { kDrive0 = 0, kDrive1 = 1, kCapsLamp = 2, kKanaLamp = 3 };
  enum LockLamp : int { kCapsLock = 0, kKanaLock = 1 };
  static constexpr int kLamps = 4;

  // Lamp word bits.
  static constexpr uint32_t kLampOn = 1u << 0;
  static constexpr uint32_t kLampKind = 1u << 1;      // high-density drive picture
  static constexpr uint32_t kLampDirect = 1u << 2;    // changed directly this frame
  static constexpr uint32_t kLampDeferred = 1u << 3;  // a further state waits above
  static constexpr int kDeferredShift = 4;            // it waits in bits 4 (on) and 5 (kind)
  static constexpr uint32_t kLampShown = kLampOn | kLampKind;

  // Lamp pictures, by bitmap pair (on = id, off = id + 1).
  enum LampPicture : int { kPictureLock = 0, kPictureDrive = 1, kPictureDriveHD = 2 };

  // Messages: smaller priorities are more urgent; 10000 and above never show.
  static constexpr int kNoPriority = 10000;
  static constexpr size_t kTextSize = 128;

  static const char* const kLampLabels[kLamps];

  // From the UI thread, also while the emulation thread runs Update.
  void SetWindow(StatusWindow* window) { window_.store(window, std::memory_order_release); }

  // machine::StatusLamps
  void SetDriveLamp(int drive, bool kind, bool on) override;
  void Update() override;

  void SetLockLamp(int which, bool on);

  uint32_t LampWord(int lamp) const { return lamps_[lamp & 3].load(std::memory_order_relaxed); }
  // The state last sent to the window, which it draws.
  uint32_t ShownWord(int lamp) const { return sent_[lamp & 3].load(std::memory_order_relaxed); }
  void SetLampWord(int lamp, uint32_t word) { lamps_[lamp & 3].store(word, std::memory_order_relaxed); }
  // Makes a waiting state current; true when there was one.
  bool TakeDeferred(int lamp);
  // Lit flag and picture of a lamp word.
  static bool IsLit(uint32_t word) { return (word & kLampOn) != 0; }
  static LampPicture PictureOf(int lamp, uint32_t word);

  // What the lamp parts' width comes from, measured by the window in its
  // font: the average character width, each label's extent, each lamp's
  // widest picture, and what the part's frame takes off its width.
  struct LampMetrics {
    int char_width = 0;
    std::array<int, kLamps> label{};
    std::array<int, kLamps> picture{};
    int frame = 0;
  };
  // The lamp parts' text width c, which makes them c + 36 (drives) and
  // c + 22 (locks) wide: four average characters, or more when a label
  // would not fit between its picture + 2 and the part's edge - 2.
  static int LampTextWidth(const LampMetrics& metrics);
  // Right edges of the five parts for a parent `width` wide (less the
  // border) and the lamps' text width.
  static std::array<int, 5> PartEdges(int width, int text_width);

  // A message for `ms` milliseconds (0: until replaced), formatted like printf.
  bool PostText(int priority, uint32_t ms, const char* format, ...);
  void ShowNextMessage();
  std::string shown_text();

 private:
  struct Message {
    int priority;
    uint32_t expiry;
    bool timed;
    std::string text;
  };
  bool Expired(const Message& m, uint32_t now) const { return m.timed && int32_t(m.expiry - now) <= 0; }

  std::array<std::atomic<uint32_t>, kLamps> lamps_{};
  std::array<std::atomic<uint32_t>, kLamps> sent_{};  // what the window was last sent
  std::atomic<StatusWindow*> window_{nullptr};

  machine::CritSection list_lock_;  // guards the messages and what is shown
  std::list<Message> messages_;
  std::atomic<bool> message_pending_{false};
  int shown_priority_ = kNoPriority;
  uint32_t shown_expiry_ = 0;
  bool shown_timed_ = false;
  std::string shown_text_;
};

}  // namespace frontend
