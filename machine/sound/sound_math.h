// Elementary functions for building the sound tables. They use only IEEE
// additions, multiplications, divisions and square roots, so the tables come
// out bit for bit the same whichever C library the program is linked with.
#pragma once

#include <cstdint>

namespace machine::soundmath {

inline constexpr double kPi = 3.14159265358979323846;

double Exp2(double x);
double Log2(double x);
double Sin(double x);
double Pow10(double x);
// base^n by repeated multiplication (n >= 0).
double PowInt(double base, int n);
double Floor(double x);
double Trunc(double x);

// Saturating conversions of a non-negative double (NaN gives 0).
uint32_t ToUint32(double x);
int32_t ToInt32(double x);

// FNV-1a over bytes, for the table checksums.
inline constexpr uint32_t kFnvBasis = 2166136261u;
inline uint32_t Fnv1a(uint32_t h, const void* data, unsigned long size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (unsigned long i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

}  // namespace machine::soundmath
