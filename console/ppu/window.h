// The two windows of every layer and the colour window, turned into column
// span lists whenever their registers change.
#pragma once

#include <cstdint>

#include "console/ppu/layer_line.h"

namespace console {

class Bus;

class PpuWindow {
 public:
  // List numbers: main BG1-BG4, OBJ, clip; then the sub screen's BG1-BG4, OBJ, allow.
  static constexpr int kClip = 5;
  static constexpr int kAllow = 5;

  explicit PpuWindow(Bus& bus);
  ~PpuWindow() = default;
  PpuWindow(const PpuWindow&) = delete;
  PpuWindow& operator=(const PpuWindow&) = delete;

  void SetHiresOutput(bool flag) { hiresOutput_ = flag ? 1 : 0; }
  // Rebuilds all twelve lists from the register file.
  void Update();

  const SpanList& Main(int list) const { return lists_[list]; }
  const SpanList& Sub(int list) const { return lists_[6 + list]; }

  // Complement with shared boundaries: [s, e] gives [0, s] and [e, 255].
  static void InvertSpans(SpanList& list);
  // Keeps only the spans whose start is below their end.
  static void CompactSpans(SpanList& list);
  // Doubles every start and end of the twelve lists (512-column lines).
  void DoubleSpans();

 private:
  struct Setting {
    int enable1 = 0, enable2 = 0;
    uint8_t invert1 = 0, invert2 = 0;
    int logic = 0;
  };
  void DecodeRegisters();
  // The list of setting `setting` (BG1-BG4, OBJ, colour window) from its
  // windows' area, inverted or not, compacted.
  void BuildList(SpanList& out, int setting, bool invert) const;

  const uint8_t* regs_;
  Setting settings_[6];
  int w1Left_ = 0, w1Right_ = 0, w2Left_ = 0, w2Right_ = 0;
  SpanList lists_[12];
  uint8_t hiresOutput_ = 0;
  uint8_t hiresMode_ = 0;
};

}  // namespace console
