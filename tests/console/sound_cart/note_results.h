// Where the sound cartridge (note.s) leaves its results in work RAM.
#pragma once

#include <cstdint>

namespace notecart {

constexpr uint32_t kMagic = 0x1000;        // "NOTE" once the program runs
constexpr uint32_t kStage = 0x1004;        // last step reached (below)
constexpr uint32_t kFrames = 0x1006;       // NMIs counted (word)
constexpr uint32_t kUploadedAt = 0x1008;   // frame when the driver was started (word)
constexpr uint32_t kKeyOnAt = 0x100A;      // frame when key-on was asked (word)
constexpr uint32_t kKeyOnAckAt = 0x100C;   // frame when the driver confirmed it (word)
constexpr uint32_t kKeyOffAt = 0x100E;     // frame when key-off was asked (word)
constexpr uint32_t kKeyOffAckAt = 0x1010;  // frame when the driver confirmed it (word)
constexpr uint32_t kTimerTicks = 0x1012;   // timer 0 periods the driver counted while the note was held (word)
constexpr uint32_t kBootAreaWrong = 0x1014; // non-zero: the driver found another byte than $CD at $FFC0
constexpr uint32_t kEnvxLog = 0x1100;      // per frame 0-255: voice 0's ENVX as the driver reported it

enum Stage : uint8_t {
  kReadySeen = 1,    // the boot program signalled $AA/$BB
  kUploaded = 2,     // both blocks sent and the jump confirmed
  kDriverReady = 3,  // the driver set up the DSP
  kKeyedOn = 4,
  kKeyedOff = 5,
};

}  // namespace notecart
