/*
 * Evaluates packed pad bindings against one InputSnapshot. IsBindingActive decides a single
 * binding, and FillPadAnswer calls it for each slot a core query asks for. PollAnyInput finds the
 * first active input for the Key Config dialog, and BindingText renders a binding as dialog text.
 * Both sides share the axis rule: index 0 is the positive side and index 1 the negative, so a
 * polled axis reads back as active.
 */
#include "console/shell/portable/input.h"

#include <cstdio>

namespace shell {
namespace {

// Axes count as pushed only beyond 50 on the -100..100 scale, so drift near the centre is ignored
// by both polling and evaluation.
constexpr int kAxisThreshold = 50;
// Only the first 16 of the 32 button bytes are ever polled or tested.
constexpr int kButtonCount = 16;

}  // namespace

bool IsBindingActive(const InputSnapshot& input, Binding binding) {
  if (!input.foreground) return false;
  // Key index 0 is never active, which is what makes kUnbound (0x100) inert.
  if (binding.type == kTypeKey) return binding.index != 0 && (input.keys[binding.index & 0xFF] & 0x80);
  if (binding.type < 5) return false;
  // Type 5 + 3n + kind selects joystick n: type 11 gives n = 2 and kind 0, the X axis of joystick
  // 2.
  int n = (binding.type - 5) / 3;
  int kind = (binding.type - 5) % 3;
  // A joystick not connected in this snapshot reads as released.
  if (n >= kMaxJoysticks || n >= input.joystickCount) return false;
  const JoystickState& joy = input.joysticks[n];
  switch (kind) {
    case 0: return binding.index == 0 ? joy.x > kAxisThreshold : joy.x < -kAxisThreshold;
    case 1: return binding.index == 0 ? joy.y > kAxisThreshold : joy.y < -kAxisThreshold;
    default: return binding.index < kButtonCount && (joy.buttons[binding.index] & 0x80);
  }
}

PadBinding PollAnyInput(const InputSnapshot& input) {
  for (int key = 0; key < 256; ++key) {
    if (key == 0x94 || key == 0x3A) continue;  // the kanji and eisu keys latch
    if (input.keys[key] & 0x80) return kTypeKey << 8 | key;
  }
  int count = input.joystickCount < kMaxJoysticks ? input.joystickCount : kMaxJoysticks;
  // Buttons win over axes: button 3 of joystick 1 packs as (7 + 3) << 8 | 3 = 0xA03.
  for (int n = 0; n < count; ++n)
    for (int b = 0; b < kButtonCount; ++b)
      if (input.joysticks[n].buttons[b] & 0x80) return (7 + 3 * n) << 8 | b;
  for (int n = 0; n < count; ++n) {
    int x = input.joysticks[n].x;
    // A negative push becomes index 1, the case IsBindingActive tests with x < -50.
    if (x > kAxisThreshold || x < -kAxisThreshold) return (5 + 3 * n) << 8 | (x < 0 ? 1 : 0);
  }
  for (int n = 0; n < count; ++n) {
    int y = input.joysticks[n].y;
    if (y > kAxisThreshold || y < -kAxisThreshold) return (6 + 3 * n) << 8 | (y < 0 ? 1 : 0);
  }
  return 0;
}

int FillPadAnswer(uint32_t query, const PadBindings& bindings, const InputSnapshot& input,
                  int* answer) {
  // Query 0x00030021 gives mask 3 (pads 0 and 1), (0x21 >> 2) & 0x3F = 8 buttons and directions
  // on, so 12 ints per pad and 24 in all.
  uint32_t mask = query >> 16;
  int buttons = int((query >> 2) & 0x3F);
  bool directions = (query & 3) == 1;
  int n = 0;
  // Pads are answered in ascending order, each as its four directions (when asked) and then its
  // first `buttons` slots, so at most 4 + 63 ints per pad.
  for (int pad = 0; pad < kMaxPads; ++pad) {
    if (!(mask >> pad & 1)) continue;
    if (directions)
      for (int d = 0; d < 4; ++d) answer[n++] = IsBindingActive(input, bindings.directions[pad][d]);
    for (int b = 0; b < buttons && b < kPadButtonSlots; ++b)
      answer[n++] = IsBindingActive(input, bindings.buttons[pad][b]);
  }
  return n;
}

// Entries 8 to 11 list the direction slots backwards, so edits 1108 to 1111 show UP, DOWN, LEFT
// and RIGHT.
const KeySlot KeyConfigSlotMap[12] = {
    {false, 0}, {false, 1}, {false, 2}, {false, 3}, {false, 4}, {false, 5},
    {false, 6}, {false, 7}, {true, 3},  {true, 2},  {true, 1},  {true, 0},
};

const int DefaultButtonKeys[8] = {0x2D, 0x2C, 0x1F, 0x1E, 0x20, 0x2E, 0x1C, 0x39};
const int DefaultDirectionKeys[4] = {0xCD, 0xCB, 0xD0, 0xC8};

// Texts are in the program's code page (the sources are compiled for CP932).
const char* const KeyNameTable[256] = {
    /* 00 */ "invalid", "ESC", "1", "2", "3", "4", "5", "6",
    /* 08 */ "7", "8", "9", "0", "-", "", "BS", "TAB",
    /* 10 */ "Q", "W", "E", "R", "T", "Y", "U", "I",
    /* 18 */ "O", "P", "[", "]", "Enter", "L-Ctrl", "A", "S",
    /* 20 */ "D", "F", "G", "H", "J", "K", "L", ";",
    /* 28 */ "", "", "L-Shft", "_", "Z", "X", "C", "V",
    /* 30 */ "B", "N", "M", ",", ".", "/", "R-Shft", "Num-*",
    /* 38 */ "L-Alt", "Space", "英数", "F1", "F2", "F3", "F4", "F5",
    /* 40 */ "F6", "F7", "F8", "F9", "F10", "Num-Lk", "Scrl", "Num-7",
    /* 48 */ "Num-8", "Num-9", "Num -", "Num-4", "Num-5", "Num-6", "Num +", "Num-1",
    /* 50 */ "Num-2", "Num-3", "Num-0", "Num .", "", "", "", "F11",
    /* 58 */ "F12", "", "", "", "", "", "", "",
    /* 60 */ "", "", "", "", "", "", "", "",
    /* 68 */ "", "", "", "", "", "", "", "",
    /* 70 */ "かな", "", "", "", "", "", "", "",
    /* 78 */ "", "変換", "", "無変換", "", "\\", "", "",
    /* 80 */ "", "", "", "", "", "", "", "",
    /* 88 */ "", "", "", "", "", "", "", "",
    /* 90 */ "^", "@", ":", "", "漢字", "", "", "",
    /* 98 */ "", "", "", "", "NuEnt", "R-Ctrl", "", "",
    /* A0 */ "", "", "", "", "", "", "", "",
    /* A8 */ "", "", "", "", "", "", "", "",
    /* B0 */ "", "", "", "", "", "Num /", "", "PrScr",
    /* B8 */ "R-Alt", "", "", "", "", "", "", "",
    /* C0 */ "", "", "", "", "", "", "", "Home",
    /* C8 */ "↑", "Pg-up", "", "←", "", "→", "", "End",
    /* D0 */ "↓", "Pg-dn", "INS", "DEL", "", "", "", "",
    /* D8 */ "", "", "", "L-Win", "R-Win", "R-Menu", "", "",
    /* E0 */ "", "", "", "", "", "", "", "",
    /* E8 */ "", "", "", "", "", "", "", "",
    /* F0 */ "", "", "", "", "", "", "", "",
    /* F8 */ "", "", "", "", "", "", "", "",
};

void BindingText(PadBinding packed, char* text, int size) {
  Binding b = Unpack(packed);
  // A zero size writes nothing, not even the terminator; types 0 and 2 to 4 leave the text empty.
  if (size <= 0) return;
  text[0] = 0;
  if (b.type == kTypeKey) {
    std::snprintf(text, size, "%s", KeyNameTable[b.index]);
  } else if (b.type >= 5) {
    int n = (b.type - 5) / 3;
    switch ((b.type - 5) % 3) {
      // Index 0 is the positive side: right on X, down on Y.
      case 0: std::snprintf(text, size, "PAD[%d] %s", n, b.index ? "left" : "right"); break;
      case 1: std::snprintf(text, size, "PAD[%d] %s", n, b.index ? "up" : "down"); break;
      default: std::snprintf(text, size, "PAD[%d] %d", n, b.index); break;
    }
  }
}

}  // namespace shell
