/*
 * Inverts the chi-square, beta and F distribution functions and evaluates the chi-square upper
 * tail. The two iterative quantiles start from a rough normal deviate of the smaller tail and
 * refine it with Newton-type steps on the probability and density from zgammainc or zbetainc.
 * Chi-square work runs on the gamma scale, where value and degrees of freedom are both halved. F
 * quantiles are mapped from beta quantiles.
 */
#include "numeric/distributions.h"

#include <cfloat>
#include <cmath>

#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/special_functions.h"

namespace {

constexpr int kChisqEvaluations = 11;
constexpr int kBetaPasses = 30;

// Normal deviate for an upper-tail probability q <= 0.5 (Abramowitz and Stegun 26.2.22).
double roughDeviate(double q) {
  const double t = std::sqrt(-2 * std::log(q));
  return t - (2.30753 + 0.27061 * t) / (1 + 0.99229 * t + 0.04481 * t * t);
}

}  // namespace

int32_t zchisqquant(double p, double df, double* out) {
  if (p < 0 || p >= 0.9999999999999 || df <= 0 || df >= 1e14) return 1;
  if (p == 0) {
    *out = 0.0;
    return 0;
  }
  const double a = zscalb2(df, -1);
  const double q = p > 0.5 ? 1 - p : p;
  // Relative to the smaller tail: p = 0.99 gives q = 0.01 and a tolerance of 1e-9.
  const double tol = 1e-7 * q;
  const double y = roughDeviate(q);
  const double z = p >= 0.5 ? y : -y;
  // Wilson-Hilferty start, else the small-x form of the distribution function.
  const double w = 1 - 1 / (9 * a) + z / std::sqrt(9 * a);
  double x = w > 0 ? a * w * w * w : 0.0;
  if (x <= 0) x = zexp((zlgamma(a) + std::log(a * p)) / a);
  if (x <= kTinyNormal) x = a;
  for (int evaluations = 0;;) {
    if (x <= kTinyNormal) return 1;
    if (evaluations == kChisqEvaluations) return 1;
    ++evaluations;
    double P, Q, D;
    if (zgammainc(x, a, &P, &Q, &D) != 0) return 1;
    // Too little tail or density to divide by; the halving uses up an evaluation too.
    if (Q == 0 || D == 0) {
      x = zscalb2(x, -1);
      continue;
    }
    if (P == 0) {
      x = zscalb2(x, 1);
      continue;
    }
    if (P == 1) return 1;
    const double dev = p - P;
    if (p < 0.2)
      x = x * std::pow(p / P, P / (x * D));  // Newton on ln P against ln x
    else if (p <= 0.8)
      x = x + dev / (D + 0.5 * (std::fmax(a - 1, 0.0) / x - 1) * dev);
    else
      x = x - (1 - P) * zlog1p((P - p) / (1 - P)) / D;  // Newton on ln Q
    // dev belongs to x before the step, so the result is one step past the value tested.
    if (std::fabs(dev) <= tol) {
      *out = zscalb2(x, 1);
      return 0;
    }
  }
}

int32_t zbetaquant(double p, double a, double b, double* out) {
  if (p == 0 || p == 1) {
    *out = p == 0 ? 0.0 : 1.0;
    return 0;
  }
  // Work in the lower half; the upper half exchanges the shapes.
  const bool exchanged = p > 0.5;
  const double pp = exchanged ? 1 - p : p;
  const double as = exchanged ? b : a;
  const double bs = exchanged ? a : b;
  const double y = roughDeviate(pp);
  // Start of Cran, Martin and Thomas (AS 109) for two shapes above 1.
  const bool bothAbove1 = as > 1 && bs > 1;
  double x;
  if (bothAbove1) {
    const double r = (y * y - 3) / 6;
    const double s = 1 / (2 * bs - 1);
    const double u = 1 / (2 * as - 1);
    const double h = 2 / (s + u);
    const double w = y * std::sqrt(h + r) / h - (s - u) * (r + 0.8333 - 0.6666 / h);
    x = as / (as + bs * zexp(2 * w));
  } else {
    // Mean less y standard deviations. For pp = 0.01 and both shapes 0.5 this is about -0.32, so
    // the small-x form pp^(1/as) takes over and gives 0.0001.
    x = as / (as + bs) - y * std::sqrt(as * bs / ((as + bs) * (as + bs + 1)));
    if (x < 1e-9) x = zexp(std::log(pp) / as);
  }
  *out = -1.0;
  const double tol = 1e-7 * pp;
  for (int pass = 0; pass < kBetaPasses; ++pass) {
    double I, D;
    if (zbetainc(x, as, bs, &I, &D) != 0) return 1;
    const double e = I - pp;
    double cand;
    if (D < 5.562684646268004e-305) {
      cand = I > pp ? 0.0 : 1.0;
    } else {
      const double dd = bothAbove1 ? D + 0.5 * (-e) * ((as - 1) / x - (bs - 1) / (1 - x)) : D;
      cand = x - e / dd;
    }
    // A step out of (0, 1) goes halfway to the end it crossed: from x = 0.3, a candidate of 1.2
    // gives 0.65 and one of -0.1 gives 0.15.
    if (cand >= 1)
      x = zscalb2(x + 1, -1);
    else if (cand <= 0)
      x = zscalb2(x, -1);
    else
      x = cand;
    if (std::fabs(e) < tol) {
      *out = exchanged ? 1 - x : x;
      return 0;
    }
  }
  return 1;
}

double zfquantupper(double p, double d1, double d2) {
  if (d2 <= 0 || d1 <= 0 || p <= 0 || p > 1) return -1.0;
  double x;
  // For F with (d1, d2) degrees of freedom, d2 / (d2 + d1 F) is beta(d2/2, d1/2) and falls as F
  // rises, so the upper tail of F is the lower tail of this beta.
  if (zbetaquant(p, zscalb2(d2, -1), zscalb2(d1, -1), &x) != 0) return -1.0;
  if (x == 0) return DBL_MAX;
  return d2 * (1 - x) / (d1 * x);
}

int32_t zfquant(double p, double d1, double d2, double* out) {
  *out = zfquantupper(1 - p, d1, d2);
  return *out < 0 ? 1 : 0;
}

double zchisqtail(double x, int32_t df) {
  // Exponent-field halving would turn a NaN statistic into a finite one.
  if (std::isnan(x)) return zmissing();
  double P, Q, D;
  if (zgammainc(zscalb2(x, -1), zscalb2(static_cast<double>(df), -1), &P, &Q, &D) != 0) return zmissing();
  return Q;
}
