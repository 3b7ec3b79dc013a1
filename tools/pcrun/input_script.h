// pcrun's input scripts: keys pressed and released, and a joystick's state,
// at given frames. Frames count from the machine's start, the start-up
// logo's 255 frames included.
//
// Key script, one event a line ('#' starts a comment):
//   FRAME down KEY
//   FRAME up KEY
// KEY is a name (UP DOWN LEFT RIGHT HOME END PGUP PGDN INSERT DELETE, SPACE
// RETURN ESC TAB BACKSPACE SHIFT CTRL GRPH KANA CAPS, F1-F10, A-Z, 0-9,
// NUM0-NUM9) or a host virtual-key code in hexadecimal (0x20).
//
// Pad script, one state a line, held until the next one:
//   FRAME [up] [down] [left] [right] [b1 ... b8]
// or FRAME and the pad word in hexadecimal (directions in the low byte,
// buttons in the high byte); FRAME alone lets go of everything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pcrun {

struct KeyEvent {
  int frame = 0;
  bool down = false;
  uint8_t vk = 0;          // host virtual-key code
  bool extended = false;   // an extended key (cursor block)
};

struct PadEvent {
  int frame = 0;
  uint16_t state = 0;      // PadSource::GetState's word
};

// Events in frame order (equal frames keep their order); false with the
// line and what is wrong.
bool ParseKeyScript(std::string_view text, std::vector<KeyEvent>& events, std::string& error);
bool ParsePadScript(std::string_view text, std::vector<PadEvent>& events, std::string& error);

// The virtual key of a key name; false when the name is unknown.
bool KeyByName(std::string_view name, uint8_t& vk, bool& extended);

}  // namespace pcrun
