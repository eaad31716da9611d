/*
 * Evaluates ln Gamma, ln(1 + x) and ln B by choosing an approximation to suit the size of the
 * argument. Large arguments go through Stirling's series, while smaller ones are moved into [1, 2]
 * by the Gamma recurrence and finished with a rational form. The beta function combines these
 * pieces so that large terms cancel on paper and not in rounding.
 */
#include "numeric/special_functions.h"

#include <cmath>

#include "numeric/constants.h"

namespace {

constexpr double kLnSqrt2Pi = 0.9189385332046728;
constexpr double kHalfUlp1 = kRoundoff;

// 1/12, -1/360, 1/1260, -1/1680, 1/1188, -691/360360.
constexpr double kStirling[6] = {0.08333333333333333,    -0.002777777777777778,
                                 0.0007936507936507937,  -0.0005952380952380953,
                                 0.0008417508417508417,  -0.0019175269175269176};

// Horner's rule in 1 / x^2, last coefficient first. The series is asymptotic, so its six terms
// serve large x only; there is no check here.
double stirlingSeries(double x) {
  const double w = 1.0 / (x * x);
  double s = kStirling[5];
  for (int i = 4; i >= 0; --i) s = kStirling[i] + w * s;
  return (1.0 / x) * s;
}

// Rational forms of ln Gamma on [1, 1.5) in v = y - 1 and on [1.5, 2] in
// v = y - 2: v N(v) / (1 + v M(v)), coefficients from the constant term up.
struct LgammaForm {
  double origin;
  double n[7];
  double m[6];
};
constexpr LgammaForm kBelow = {
    1.0,
    {-0.5772156649015329, -0.8017986934675778, 0.2079812846119617, 0.7494577256954738,
     0.36252537533106266, 0.05692342633165193, 0.002126546376940967},
    {2.8139668163177345, 2.9550965510668346, 1.4276752135116328, 0.31469269123782706,
     0.026724016735058816, 0.0005124543681927987}};
constexpr LgammaForm kAbove = {
    2.0,
    {0.42278433509846713, 0.9712118746069075, 0.8058203645027399, 0.3098673634213962,
     0.05678875296955259, 0.004410493669232917, 9.627912858833401e-5},
    {1.5344580849517535, 0.8949255863507323, 0.24611091348667924, 0.03194668377437606,
     0.0016767266689027731, 2.1326962979603636e-5}};

// The factor v makes the result exactly zero at the origin, as ln Gamma is at 1 and 2.
double rational(const LgammaForm& f, double y) {
  const double v = y - f.origin;
  double n = f.n[6];
  for (int i = 5; i >= 0; --i) n = n * v + f.n[i];
  double m = f.m[5];
  for (int i = 4; i >= 0; --i) m = m * v + f.m[i];
  return v * n / (1.0 + v * m);
}

}  // namespace

double zlgamma(double x) {
  if (x <= kTinyNormal) return kLgammaFail;  // every non-positive x too
  if (std::fabs(x - 1) < kHalfUlp1 || std::fabs(x - 2) < kHalfUlp1) return 0.0;
  if (x >= 15) return kLnSqrt2Pi - x + (x - 0.5) * std::log(x) + stirlingSeries(x);
  double c = 1.0, y = x;
  // Both loops keep Gamma(x) = c Gamma(y). For x = 4.5, y falls to 3.5, 2.5 and 1.5 while c grows
  // to 3.5, 8.75 and 13.125.
  while (y < 1) {
    c = c / y;
    y = y + 1;
  }
  while (y > 2) {
    y = y - 1;
    c = c * y;
  }
  // Half-integers all end at y = 1.5, so the constant ln Gamma(1.5) replaces the rational form.
  if (std::fabs(x - 0.5 - std::trunc(x)) < kHalfUlp1) return std::log(c) - 0.12078223763524522;
  return std::log(c) + rational(y < 1.5 ? kBelow : kAbove, y);
}

double zstirlerr(double x) { return stirlingSeries(x); }

double zlog1p(double x) {
  if (std::fabs(x) > 0.03125) return std::log(1.0 + x);
  // With this u, ln(1 + x) = u + u^3 / 12 + ..., which avoids forming 1 + x and losing the low
  // digits of a small x.
  const double u = x / (1.0 + 0.5 * x);
  const double u2 = u * u;
  return u + u * u2 * (0.08333333333333427 - 0.0023812878804825234 * u2) / (1.0 - 0.178575454351365 * u2);
}

double zlbeta(double a, double b) {
  if (a <= 0 || b <= 0) return kLbetaFail;
  const double p = a < b ? a : b;
  const double q = a < b ? b : a;
  if (q < 15) return zlgamma(q) + zlgamma(p) - zlgamma(p + q);
  // Stirling's form of ln Gamma(q) - ln Gamma(p + q) with its large terms already combined; only q
  // has to be large, so p keeps its own zlgamma.
  return (q - 0.5 + p) * zlog1p(-p / (p + q)) + p - p * std::log(q) + zlgamma(p) + zstirlerr(q) -
         zstirlerr(p + q);
}
