// The regularised incomplete gamma function.
#include <cfloat>
#include <cmath>

#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/normal.h"
#include "numeric/special_functions.h"

namespace {

constexpr double kLnSqrt2Pi = 0.9189385332046728;
constexpr double kConv = 5.551115123125785e-16;
constexpr int kSeriesTerms = 2000;
constexpr int kFractionSteps = 1000;

int32_t fail(double* P, double* Q, double* D) {
  *P = -2.0;
  *Q = -2.0;
  *D = 0.0;
  return 1;
}

// Keeps the recurrences of the fractions in range by exponent arithmetic.
void rescale(double* am1, double* bm1, double* a, double* b) {
  if (*am1 > 1.3407807929943e154 || *am1 < 1.491668147e-154) {
    int32_t e;
    zfrexp(*am1, &e);
    const double f = zscalb2(1.0, -e);
    *am1 *= f;
    *bm1 *= f;
    *a *= f;
    *b *= f;
  }
}

// Series for the lower tail: S = x (1/a + x/(a(a+1)) + ...).
bool lowerSeries(double x, double a, double* s) {
  double term = 1.0 / a;
  double sum = term;
  for (int n = 1; n <= kSeriesTerms; ++n) {
    term = term * x / (a + n);
    sum = sum + term;
    if (term / sum <= kConv) {
      *s = x * sum;
      return true;
    }
  }
  return false;
}

// Three-term recurrence of a continued fraction from step m0 on, with the
// coefficient of step m from coef(m); converged when successive convergents
// agree to kConv relative.
template <class Coef>
bool runFraction(double am2, double am1, double bm2, double bm1, double prev, int m0, Coef coef, double* s) {
  for (int m = m0; m <= kFractionSteps; ++m) {
    const double c = coef(m);
    const double am = am1 + c * am2;
    const double bm = bm1 + c * bm2;
    am2 = am1;
    bm2 = bm1;
    am1 = am;
    bm1 = bm;
    const double cur = am / bm;
    if (std::fabs(cur - prev) < kConv * cur) {
      *s = cur;
      return true;
    }
    prev = cur;
    rescale(&am2, &bm2, &am1, &bm1);
  }
  return false;
}

// Continued fraction for the lower tail, for very large shapes.
bool lowerFraction(double x, double a, double* s) {
  const double am1 = x / a, bm1 = 1.0 - x / (a + 1);
  return runFraction(x / a, am1, 1.0, bm1, am1 / bm1, 2, [x, a](int m) {
    const double j = static_cast<double>(m / 2);
    return (m % 2 == 0) ? j * x / ((a + 2 * j - 1) * (a + 2 * j)) : -(a + j) * x / ((a + 2 * j) * (a + 2 * j + 1));
  }, s);
}

// Legendre's fraction for the upper tail, divided through by x.
bool upperFraction(double x, double a, double* s) {
  return runFraction(0.0, 1.0, 1.0, 1.0, 1.0, 0, [x, a](int m) {
    const double j = static_cast<double>(m / 2);
    return (m % 2 == 0) ? (j + 1 - a) / x : (j + 1) / x;
  }, s);
}

// Wilson-Hilferty with a correction term, for shapes of 1e9 and more near the mean.
int32_t normalApprox(double x, double a, double t, double* P, double* Q, double* D) {
  *D = zexp(t);
  const double r = x / a;
  if (r > 1000) {
    *P = 1.0;
    *Q = 0.0;
    return 0;
  }
  if (r < 0.001) {
    *P = 0.0;
    *Q = 1.0;
    return 0;
  }
  const double a9 = 9 * a;
  const double w = (std::cbrt(r) - 1 + 1 / a9) * std::sqrt(a9);
  const double corr = kInvSqrt2Pi * zexp(-0.5 * w * w) *
                      (0.25 * w * (w * w / 3 - 1) - (7 - w * w * (4 + w * w)) / (15 * std::sqrt(a9))) / a9;
  const double u = znormcdf(-std::fabs(w));
  double p, q;
  if (w > 0) {
    q = u - corr;
    p = 1 - q;
  } else {
    p = u + corr;
    q = 1 - p;
  }
  if (q <= p) {
    q = std::fmin(std::fmax(q, 0.0), 1.0);
    p = 1 - q;
  } else {
    p = std::fmin(std::fmax(p, 0.0), 1.0);
    q = 1 - p;
  }
  *P = p;
  *Q = q;
  return 0;
}

}  // namespace

int32_t zgammainc(double x, double a, double* P, double* Q, double* D) {
  if (a < 0 || x < 0) return fail(P, Q, D);
  if (a == 0) {
    *P = 1.0;
    *Q = 0.0;
    *D = 0.0;
    return 0;
  }
  if (x == 0) {
    *P = 0.0;
    *Q = 1.0;
    *D = a == 1 ? 1.0 : 0.0;
    return 0;
  }
  // Shapes below 1 work with a + 1 and are corrected afterwards.
  const bool shifted = a < 1;
  const double as = shifted ? a + 1 : a;
  double t;  // log density of shape as at x
  if (as >= 10 && std::fabs(x / as - 1) <= 0.3)
    t = as - kLnSqrt2Pi - x + (as - 1) * std::log(x / as) - 0.5 * std::log(as) - zstirlerr(as);
  else
    t = (as - 1) * std::log(x) - x - zlgamma(as);
  const bool lower = x <= as || x <= 1;
  if (as >= 1e9 && std::fabs(x - as) <= 0.7 * std::sqrt(as) + 0.02 * as) return normalApprox(x, as, t, P, Q, D);
  double s;
  const bool ok = !lower ? upperFraction(x, as, &s) : as >= 1e9 ? lowerFraction(x, as, &s) : lowerSeries(x, as, &s);
  if (!ok) return fail(P, Q, D);
  double tail = zexp(std::log(s) + t);
  double d;
  if (t < -709.782712893384)
    d = 0.0;
  else if (t > 709.782712893384)
    d = DBL_MAX;
  else
    d = zexp(t);
  if (shifted) {
    // P(a, x) = P(a + 1, x) + x^a e^-x / Gamma(a + 1); d is that last term.
    tail += lower ? d : -d;
    d = d * a / x;
  }
  const double v = std::fmin(std::fmax(tail, 0.0), 1.0);
  if (lower) {
    *P = v;
    *Q = 1 - v;
  } else {
    *Q = v;
    *P = 1 - v;
  }
  *D = d;
  return 0;
}
