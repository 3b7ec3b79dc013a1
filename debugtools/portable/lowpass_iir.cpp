// Second-order sections of a Butterworth low-pass by the bilinear transform,
// pre-warped so the cutoff lands where asked.
#include "debugtools/portable/lowpass_iir.h"

#include <cmath>
#include <numbers>

namespace debugtools {

bool DesignLowPassIir(LowPassIir& record, double cutoff, double rate, int sections) {
  // Beyond half the rate the tangent turns and the sections would be unstable.
  if (!(rate > 0) || !(cutoff > 0) || !(cutoff < rate / 2)) return false;
  int p = sections < 1 ? 1 : sections > LowPassIir::kMaxSections ? LowPassIir::kMaxSections : sections;
  double t = std::tan(std::numbers::pi * cutoff / rate);
  double e = t * t;
  record.sections = p;
  for (int i = 0; i < p; ++i) {
    double h = t * std::cos((2 * i + 1) * (std::numbers::pi / 4) / p);
    double d = e + 2 * h + 1;
    int32_t* c = record.coefficients[i];
    c[0] = int32_t(-2 * (e - 1) / d * LowPassIir::kScale);
    c[1] = int32_t(-(e + 1 - 2 * h) / d * LowPassIir::kScale);
    c[2] = int32_t(e / d * LowPassIir::kScale);
    c[3] = int32_t(2 * e / d * LowPassIir::kScale);
    for (auto& channel : record.delay) channel[i][0] = channel[i][1] = 0;
  }
  return true;
}

}  // namespace debugtools
