// Series and range reductions behind the table builders. Inputs here are
// modest (|x| below a few hundred), so plain reductions keep them within a
// few units in the last place of the exact results.
#include "machine/sound/sound_math.h"

#include <cmath>
#include <limits>

namespace machine::soundmath {

namespace {

constexpr double kLn2 = 0.693147180559945309417232121458;
constexpr double kLog2of10 = 3.32192809488736234787031942949;
// pi/2 split so that k * kHalfPiHi is exact for the k used here.
constexpr double kHalfPiHi = 1.57079632673412561417;
constexpr double kHalfPiLo = 6.07710050650619224932e-11;

double Scale2(double x, int n) {
  // Exact multiplication by a power of two, one factor at a time.
  while (n > 0) {
    int step = n > 1000 ? 1000 : n;
    x *= std::ldexp(1.0, step);  // powers of two are exact everywhere
    n -= step;
  }
  while (n < 0) {
    int step = n < -1000 ? -1000 : n;
    x *= std::ldexp(1.0, step);
    n -= step;
  }
  return x;
}

// exp(r) for |r| <= ln2 / 2.
double ExpSmall(double r) {
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 30; ++k) {
    term = term * r / k;
    sum += term;
    if (term < 1e-300 && term > -1e-300) break;
  }
  return sum;
}

double SinSmall(double r) {  // |r| <= pi/4
  double r2 = r * r, term = r, sum = r;
  for (int k = 1; k < 15; ++k) {
    term = -term * r2 / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

double CosSmall(double r) {
  double r2 = r * r, term = 1.0, sum = 1.0;
  for (int k = 1; k < 15; ++k) {
    term = -term * r2 / ((2 * k - 1) * (2 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

double Floor(double x) { return std::floor(x); }  // exact in every library
double Trunc(double x) { return std::trunc(x); }

double Exp2(double x) {
  if (x > 1020) return std::numeric_limits<double>::infinity();
  if (x < -1070) return 0.0;
  double n = Floor(x + 0.5);
  double f = x - n;  // exact: |f| <= 0.5
  return Scale2(ExpSmall(f * kLn2), int(n));
}

double Log2(double x) {
  if (!(x > 0)) return -std::numeric_limits<double>::infinity();
  int e = 0;
  double m = std::frexp(x, &e);  // exact: x = m * 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    --e;
  }
  // ln m = 2 atanh(z), z = (m - 1) / (m + 1), |z| <= 0.172
  double z = (m - 1.0) / (m + 1.0);
  double z2 = z * z, term = z, sum = 0.0;
  for (int k = 0; k < 30; ++k) {
    sum += term / (2 * k + 1);
    term *= z2;
  }
  return e + 2.0 * sum / kLn2;
}

double Sin(double x) {
  double k = Floor(x / kHalfPiHi + 0.5);
  double r = (x - k * kHalfPiHi) - k * kHalfPiLo;
  switch (int64_t(k) & 3) {
    case 0: return SinSmall(r);
    case 1: return CosSmall(r);
    case 2: return -SinSmall(r);
    default: return -CosSmall(r);
  }
}

double Pow10(double x) { return Exp2(x * kLog2of10); }

double PowInt(double base, int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= base;
  return r;
}

uint32_t ToUint32(double x) {
  if (!(x > 0)) return 0;
  if (x >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(x);
}

int32_t ToInt32(double x) {
  if (x != x) return 0;
  if (x >= 2147483647.0) return 0x7FFFFFFF;
  if (x <= -2147483648.0) return int32_t(-0x7FFFFFFF - 1);
  return int32_t(x);
}

}  // namespace machine::soundmath
