// A YM2608 at the program's rates, written and rendered directly.
#pragma once

#include <vector>

#include "machine/sound/ym2608.h"

namespace soundtest {

class Chip {
 public:
  Chip() {
    chip.Init(7987200, 8000);
    chip.SetRate(7987200, 55467);
  }
  void W(uint32_t address, uint32_t value) { chip.SetReg(address, value); }
  std::vector<int32_t> Render(int frames) {
    std::vector<int32_t> out(size_t(frames) * 2, 0);
    chip.Mix(out.data(), frames);
    return out;
  }
  // Channel 1 as one operator (algorithm 7, operator 1 alone) at full level.
  void OneOperatorTone(uint32_t fnum, uint32_t block, uint32_t feedback = 0) {
    W(0xB0, feedback << 3 | 7);
    W(0xB4, 0xC0);
    W(0x30, 0x01);  // DT 0, MUL 1
    W(0x40, 0x00);  // TL 0
    W(0x50, 0x1F);  // AR 31
    W(0x60, 0x00);
    W(0x70, 0x00);
    W(0x80, 0x0F);  // SL 0, RR 15
    for (uint32_t a : {0x44u, 0x48u, 0x4Cu}) W(a, 0x7F);  // the other three silent
    W(0xA4, block << 3 | fnum >> 8);
    W(0xA0, fnum & 0xFF);
    W(0x28, 0x10);  // key on operator 1 of channel 1
  }

  machine::Ym2608 chip;
};

}  // namespace soundtest
