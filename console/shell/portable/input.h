// Pad bindings: which key, joystick axis or button drives each pad input, and
// how the host's input state answers the core's pad query.
#pragma once

#include <cstdint>

namespace shell {

// A binding packed as type << 8 | index: type 1 a keyboard scan code,
// 5 + 3n / 6 + 3n the X / Y axis of joystick n, 7 + 3n a button of joystick n.
using PadBinding = int;

inline constexpr int kTypeKey = 1;
inline constexpr PadBinding kUnbound = 0x100;  // key 0: never pressed
inline constexpr int kMaxJoysticks = 16;
inline constexpr int kMaxPads = 16;
inline constexpr int kPadButtonSlots = 64;  // only the first 8 are ever bound
inline constexpr int kPadAnswerInts = kMaxPads * 67;

// Unpacked form kept by the host. Values from the settings file are cut to
// their 16 bits, so a type is 0-255 and an index 0-255 whatever the file says.
struct Binding {
  int type = 0;
  int index = 0;
};
inline Binding Unpack(PadBinding packed) { return {(packed >> 8) & 0xFF, packed & 0xFF}; }
inline PadBinding Pack(Binding b) { return (b.type & 0xFF) << 8 | (b.index & 0xFF); }

struct JoystickState {
  int x = 0, y = 0;  // centre already subtracted, -100..100 around it
  uint8_t buttons[32] = {};  // bit 7 = pressed
};

// Everything binding evaluation looks at, read once per poll.
struct InputSnapshot {
  uint8_t keys[256] = {};  // bit 7 = down
  JoystickState joysticks[kMaxJoysticks];
  int joystickCount = 0;
  bool foreground = false;  // the main window is the foreground window
};

bool IsBindingActive(const InputSnapshot& input, Binding binding);
inline bool IsBindingActive(const InputSnapshot& input, PadBinding packed) {
  return IsBindingActive(input, Unpack(packed));
}

// The first active input in the fixed order (keys, buttons, X axes, Y axes),
// packed; 0 when nothing is active. Ignores the foreground rule: the Key Config
// dialog, not the main window, has the focus while it polls.
PadBinding PollAnyInput(const InputSnapshot& input);

// Bindings of the 16 pads as the host keeps them.
struct PadBindings {
  Binding buttons[kMaxPads][kPadButtonSlots];
  Binding directions[kMaxPads][4];  // RIGHT, LEFT, DOWN, UP
};

// Answers a pad query word (pad mask << 16 | buttons << 2 | 1 for directions)
// into `answer` (room for kPadAnswerInts); returns the number of ints written.
int FillPadAnswer(uint32_t query, const PadBindings& bindings, const InputSnapshot& input,
                  int* answer);

// Dialog support.
extern const char* const KeyNameTable[256];
// Edit 1100 + i shows button slot (i < 8) or direction slot of entry i.
struct KeySlot {
  bool direction;
  int slot;
};
extern const KeySlot KeyConfigSlotMap[12];
extern const int DefaultButtonKeys[8];     // A, B, X, Y, L, R, START, SELECT
extern const int DefaultDirectionKeys[4];  // RIGHT, LEFT, DOWN, UP

// The text an edit of the Key Config dialog shows for a binding (at most 63 chars).
void BindingText(PadBinding packed, char* text, int size);

// The dialog's repeat rule: a polled input is stored unless it is the one
// stored last and at most 500 ms have passed since.
inline bool ShouldStoreInput(PadBinding polled, PadBinding last, uint32_t lastTime, uint32_t now) {
  if (polled == 0) return false;
  return !(polled == last && now - lastTime <= 500);
}

}  // namespace shell
