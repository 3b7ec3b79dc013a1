// A low-pass filter designer: a cascade of up to eight second-order sections
// in fixed point (coefficients scaled by 4096), bilinear-transform
// Butterworth, with a delay line per section for two channels.
#pragma once

#include <cstdint>

namespace debugtools {

struct LowPassIir {
  static constexpr int kMaxSections = 8;
  static constexpr int kScale = 4096;

  int sections = 0;  // 1-8
  // Per section {c0, c1, c2, c3}: feedback c0, c1 (negated), feed-forward
  // c2 (b0 = b2) and c3 (b1).
  int32_t coefficients[kMaxSections][4] = {};
  float delay[2][kMaxSections][2] = {};
};

// `sections` is clamped to 1..8. False, with the record untouched, unless
// 0 < cutoff < rate / 2.
bool DesignLowPassIir(LowPassIir& record, double cutoff, double rate, int sections);

}  // namespace debugtools
