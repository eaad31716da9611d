// The noncentral chi-square distribution as a Poisson mixture of incomplete
// gamma functions, summed outward from a start index below the largest weight.
#include <cmath>

#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/distributions.h"
#include "numeric/elementary.h"
#include "numeric/special_functions.h"

namespace {

constexpr double kLnSqrt2Pi = 0.9189385332046728;
constexpr int kMaxTerms = 1000;

// Start index k0 of the sum (a Wilson-Hilferty guess of where the terms peak).
double startIndex(double u, double f, double lambda) {
  const double s = lambda + f;
  const double r = lambda / s;
  const double h = 0.11111111111 * (1 + r) / s;
  const double c = std::pow(u / s, 0.333333);
  const double z = -1.2 * r * (c - 1 + h) / std::sqrt(h);
  return lambda / (1 + 0.5 * std::fmax(1.0, z) / std::sqrt(lambda));
}

// ln(u^g e^-u / Gamma(g + 1)).
double logPoissonTerm(double u, double g) {
  if (g > 15)
    return (g + 1) + (g + 0.5) * std::log(u / (g + 1)) - kLnSqrt2Pi - u - 0.5 * std::log(u) - zstirlerr(g + 1);
  return g * std::log(u) - u - zlgamma(g + 1);
}

}  // namespace

int32_t znchisqcdf(double x, double df, double nc, double* cdf, double* sdf) {
  *sdf = zmissing();
  if (x < 0 || df <= 0 || nc < 0) {
    *cdf = zmissing();
    return 1;
  }
  if (x == 0) {
    *cdf = 0.0;
    *sdf = 1.0;
    return 0;
  }
  *cdf = zmissing();
  const double u = zscalb2(x, -1);
  const double f = zscalb2(df, -1);
  const double lambda = zscalb2(nc, -1);
  int64_t k = 0;
  if (lambda != 0) {
    const double k0 = startIndex(u, f, lambda);
    if (!(k0 <= 2147483647.0)) return 1;  // a NaN start is unusable too
    k = ztrunc32(k0);
  }
  const double g = f + static_cast<double>(k);
  double dens;
  if (zgammainc(u, g, cdf, sdf, &dens) != 0) return 1;
  if (lambda == 0) return 0;
  const double lt = logPoissonTerm(u, g);
  const double lw = static_cast<double>(k) * std::log(lambda) - lambda - zlgamma(static_cast<double>(k) + 1);
  if (lt + lw <= -708.3964185) return 1;
  const double t = zexp(lt);  // P(g, u) - P(g + 1, u)
  const double w = zexp(lw);  // Poisson weight of index k
  // Downward: C(i) = P(f + i, u) - P(g, u); upward: C(j) = P(g, u) - P(f + j, u).
  int64_t i = k - 1;
  double tDown = t * g / u, cDown = 0.0, wDown = w * static_cast<double>(k) / lambda;
  int64_t j = k + 1;
  double tUp = t, cUp = 0.0, wUp = w;
  double sum = 0.0;
  int count = 1;
  for (;;) {
    double down = 0.0;
    if (i >= 0) {
      cDown += tDown;
      down = wDown * cDown;
      sum += down;
      ++count;
      tDown = tDown * (f + static_cast<double>(i)) / u;
      wDown = wDown * static_cast<double>(i) / lambda;
      --i;
    }
    cUp += tUp;
    wUp = wUp * lambda / static_cast<double>(j);
    const double up = wUp * cUp;
    sum -= up;
    ++count;
    tUp = tUp * u / (f + static_cast<double>(j));
    ++j;
    if (count >= kMaxTerms) return -1;
    if (down + up < kRoundoff * std::fabs(sum)) break;
  }
  *cdf = std::fmin(std::fmax(*cdf + sum, 0.0), 1.0);
  *sdf = 1 - *cdf;
  return 0;
}
