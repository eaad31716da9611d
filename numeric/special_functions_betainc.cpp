// The regularised incomplete beta function.
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "numeric/elementary.h"
#include "numeric/normal.h"
#include "numeric/special_functions.h"

namespace {

constexpr int kFractionSteps = 399;
constexpr double kConv = 8.881784197001256e-16;
constexpr double kNinth = 0.1111111111111111;

// Continued fraction of Abramowitz and Stegun 26.5.9 in y = (1 - x) / x, two
// terms a step. Returns false when it does not settle within its steps.
bool betaFraction(double a, double b, double y, double* out) {
  // Numerators am and denominators bm of the last two convergents; f is their current ratio.
  double am1 = 0.0, am = 1.0;
  double bm1 = 1.0, bm = 1.0;
  double f = 1.0, fprev = 0.0;
  for (int k = 1; k <= kFractionSteps; ++k) {
    // Tested before each step; the starting pair 1 and 0 cannot pass, so at least one step is
    // taken.
    if (std::fabs(f - fprev) < kConv * f) {
      *out = f;
      return true;
    }
    fprev = f;
    // A whole b makes this zero at k = b, after which the ratio stops changing. With b = 1, f
    // stays 1 and the caller gets x d / a = x^a.
    const double codd = -(a + k - 1) * (b - k) / ((a + 2 * k - 2) * (a + 2 * k - 1) * y);
    double an = am + codd * am1;
    double bn = bm + codd * bm1;
    am1 = am;
    bm1 = bm;
    am = an;
    bm = bn;
    const double ceven = k * (a + b + k - 1) / ((a + 2 * k - 1) * (a + 2 * k) * y);
    an = am + ceven * am1;
    bn = bm + ceven * bm1;
    am1 = am;
    bm1 = bm;
    am = an;
    bm = bn;
    int32_t e;
    const double mant = zfrexp(bm, &e);
    // All four terms are scaled by the same power of two, which leaves their ratio alone and keeps
    // them in range.
    if (std::abs(e) > 354) {
      const double s = zscalb2(1.0, -e);
      bm = mant;
      am *= s;
      am1 *= s;
      bm1 *= s;
    }
    // A zero denominator gives a huge value instead of a division by zero, and the recurrence goes
    // on.
    f = bm == 0 ? DBL_MAX : am / bm;
  }
  return false;
}

// Cube-root normal approximation for two large shapes.
double cubeRootNormal(double x, double a, double b) {
  const double c = std::cbrt(b * x / (a * (1 - x)));
  const double z = ((1 - kNinth / b) * c - 1 + kNinth / a) / std::sqrt(kNinth / a + c * c * kNinth / b);
  return znormcdf(z);
}

}  // namespace

int32_t zbetainc(double x, double a, double b, double* I, double* D) {
  if (a > 2147483647.0 || b > 2147483647.0) return 1;
  if (x < 0 || x > 1 || a <= 0 || b <= 0) {
    *I = -1.0;
    *D = 0.0;
    return -1;
  }
  // The ends are settled here because the logarithms below need 0 < x < 1.
  if (x == 0 || x == 1) {
    *I = x;
    *D = 0.0;
    return 0;
  }
  const double t = (a - 1) * std::log(x) + (b - 1) * zlog1p(-x) - zlbeta(a, b);
  if (t < -708.3964185) {
    *D = 0.0;
    *I = x > a / (a + b) ? 1.0 : 0.0;
    return 0;
  }
  const double d = zexp(t);
  // Work in the tail where the fraction converges fast.
  const bool exchanged = x * (a + b) > a + 2 * std::sqrt(a * b / (a + b + 1)) || x * (a + b) + 6 * x > 3 + a;
  // Uses I_x(a, b) = 1 - I_(1-x)(b, a); the density d is the same on both sides. For a = 2, b = 3,
  // x = 0.9, 4.5 exceeds 2 + 2, so the fraction runs with 0.1, 3 and 2.
  const double xs = exchanged ? 1 - x : x;
  const double a0 = exchanged ? b : a;
  const double bs = exchanged ? a : b;
  const bool shifted = a0 < 1;
  const double as = shifted ? a0 + 1 : a0;
  double f;
  double i;
  if (betaFraction(as, bs, (1 - xs) / xs, &f)) {
    // The shifted case undoes the raised shape by I_x(a, b) = I_x(a + 1, b) + x (1 - x) d / a,
    // with d still the density of the unraised shape.
    const double is = shifted ? xs * d * ((1 - xs) + (a0 + bs) * xs * f / (a0 + 1)) / a0 : xs * d * f / as;
    i = exchanged ? 1 - is : is;
  } else if ((a > 5000 && b > 100) || (b > 5000 && a > 100)) {
    // Takes the original x, a and b, so no exchange has to be undone.
    i = cubeRootNormal(x, a, b);
  } else {
    *I = -1.0;
    *D = 0.0;
    return -1;
  }
  *I = std::fmin(std::fmax(i, 0.0), 1.0);
  *D = d;
  return 0;
}
