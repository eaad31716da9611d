/*
 * Computes normal probabilities, their logarithms and their inverse, choosing for each range of
 * the argument a formula that keeps small tail values accurate. The common core is zerfcpos:
 * znormcdf halves it, and znormlogcdf takes its logarithm while |x| is below 5 and turns to
 * zmillsratio from there on. znormquant uses a ratio of polynomials, except at p = 0 and 1 and for
 * p below 1e-16, where lowerTailQuant iterates on znormlogcdf. zmillsratio calls znormcdf only
 * below 5, so the calls do not run in a circle.
 */
#include "numeric/normal.h"

#include <cmath>

#include "numeric/elementary.h"
#include "numeric/special_functions.h"

namespace {

// W. J. Cody's coefficient sets of CALERF (Math. Comp. 23, 1969, with the
// double-precision values of his published erf/erfc routine).
constexpr double kA[5] = {3.16112374387056560e00, 1.13864154151050156e02, 3.77485237685302021e02,
                          3.20937758913846947e03, 1.85777706184603153e-1};
// The denominators' leading coefficient 1 is not stored. The numerator sets kA, kC and kP keep
// their leading coefficient last, after the constant term, so these sets do not fit horner.
constexpr double kB[4] = {2.36012909523441209e01, 2.44024637934444173e02, 1.28261652607737228e03,
                          2.84423683343917062e03};
constexpr double kC[9] = {5.64188496988670089e-1, 8.88314979438837594e00, 6.61191906371416295e01,
                          2.98635138197400131e02, 8.81952221241769090e02, 1.71204761263407058e03,
                          2.05107837782607147e03, 1.23033935479799725e03, 2.15311535474403846e-8};
constexpr double kD[8] = {1.57449261107098347e01, 1.17693950891312499e02, 5.37181101862009858e02,
                          1.62138957456669019e03, 3.29079923573345963e03, 4.36261909014324716e03,
                          3.43936767414372164e03, 1.23033935480374942e03};
constexpr double kP[6] = {3.05326634961232344e-1, 3.60344899949804439e-1, 1.25781726111229246e-1,
                          1.60837851487422766e-2, 6.58749161529837803e-4, 1.63153871373020978e-2};
constexpr double kQ[5] = {2.56852019228982242e00, 1.87295284992346047e00, 5.27905102951428412e-1,
                          6.05183413124413191e-2, 2.33520497626869185e-3};
constexpr double kInvSqrtPi = 0.5641895835477563;
constexpr double kLnSqrt2Pi = 0.9189385332046728;
constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kErfSplit = 0.46875;

// erf(z) for 0 <= z <= 0.46875.
double erfSmall(double z) {
  // Dropping a negligible square leaves z * kA[3] / kB[3], which is z times 2/sqrt(pi) = 1.12838,
  // and avoids a needless underflow.
  const double ysq = z > 4.2e-16 ? z * z : 0.0;
  double num = kA[4] * ysq;
  double den = ysq;
  for (int i = 0; i < 3; ++i) {
    num = (num + kA[i]) * ysq;
    den = (den + kB[i]) * ysq;
  }
  return z * (num + kA[3]) / (den + kB[3]);
}

double horner(const double* c, int n, double t) {
  double r = c[n - 1];
  for (int i = n - 2; i >= 0; --i) r = r * t + c[i];
  return r;
}

// Coefficients from the constant term upward.
constexpr double kN1[8] = {1.4756646266356057,  3.827787912267809,   3.926527220876258,
                           2.0524292014826053,  0.5906175347671243,  0.09433047102597236,
                           0.007748014532123519, 0.00023850990628812184};
constexpr double kD1[8] = {1.0,                 2.757985744718407,   3.0193046324086072,
                           1.6853868285749263,  0.5155497927835685,  0.08675117268832777,
                           0.007472090148248392, 0.00023846672191006805};
constexpr double kN2[9] = {1.3896718225467155e-5, 0.0009933095513250212, 0.021322238814693088,
                           0.1971184884114817,    0.9208235553699621,    2.302486886454419,
                           2.9349133839409465,    1.4756630668977935,    2.2366406817573622e-7};
constexpr double kD2[8] = {1.389640654034189e-5, 0.000977052221781334, 0.020255719894916695,
                           0.1775558927085442,   0.7785719242838022,   1.8195065884540687,
                           2.152916059924272,    1.0};

// Newton on ln Phi(z) = ln p, for p below the range of the rational forms.
double lowerTailQuant(double p) {
  const double l = std::log(p);
  // Since Phi(z) is close to phi(z)/|z| far out, this start lies below the root. ln Phi is
  // increasing and concave, so Newton steps climb towards the root from there.
  double z = -std::sqrt(-2.0 * l);
  const double tol = 1e-12 * std::fabs(l);
  for (int k = 1;; ++k) {
    double lc, ls, lp;
    if (znormlogcdf(z, &lc, &ls, &lp) != 0) return kNormQuantFail;
    const double d = lc - l;
    // The derivative of ln Phi is phi/Phi = exp(lp - lc), so dividing by it multiplies by exp(lc -
    // lp). The step is applied before the test, so the returned z includes the last correction.
    z = z - zexp(lc - lp) * d;
    if (std::fabs(d) < tol && k < 30) return z;
    if (!(k < 30)) return kNormQuantFail;
  }
}

}  // namespace

double zerfcpos(double z) {
  // erf(0.46875) is about 0.49, so this subtraction loses at most about one bit.
  if (z <= kErfSplit) return 1.0 - erfSmall(z);
  if (z <= 4.0) {
    double num = kC[8] * z;
    double den = z;
    for (int i = 0; i < 7; ++i) {
      num = (num + kC[i]) * z;
      den = (den + kD[i]) * z;
    }
    return zexp(-z * z) * ((num + kC[7]) / (den + kD[7]));
  }
  if (z > 1003.7843389117924) return 0.0;
  const double mz2 = -z * z;
  // Gives 0 before the exponential drops below the normal range: z = 27 has -z * z = -729.
  if (mz2 < -708.3964185) return 0.0;
  const double w = 1.0 / (z * z);
  double num = kP[5] * w;
  double den = w;
  for (int i = 0; i < 4; ++i) {
    num = (num + kP[i]) * w;
    den = (den + kQ[i]) * w;
  }
  const double r = w * (num + kP[4]) / (den + kQ[4]);
  return zexp(mz2) / z * (kInvSqrtPi - r);
}

double znormcdf(double x) {
  // Exponent-field halving would turn a NaN into a finite number.
  if (std::isnan(x)) return x;
  const double z = kSqrtHalf * x;
  if (x > 0) {
    if (z <= kErfSplit) return zscalb2(1.0 + erfSmall(z), -1);
    const double erf = 1.0 - zerfcpos(z);
    return zscalb2(1.0 + erf, -1);
  }
  // The lower tail comes straight from erfc; forming 1 - erf here would cancel to 0 for large -x.
  return zscalb2(zerfcpos(-z), -1);
}

double znormquant(double p) {
  if (p == 0) return -37.64030867301702;
  if (p == 1) return 7.941345326170997;
  if (p < 1e-16) return lowerTailQuant(p);
  const double q = p > 0.5 ? 1.0 - p : p;
  // sqrt(2 ln 2) makes t = 0 at q = 0.5.
  const double t = std::sqrt(-2.0 * std::log(q)) - 1.1774100225154747;
  double z;
  if (q > 0.01) {
    z = t * horner(kN1, 8, t) / horner(kD1, 8, t);
  } else {
    // q <= 0.01 makes t at least about 1.857, so the reciprocal is finite.
    const double s = 1.0 / t;
    z = t * horner(kN2, 9, s) / horner(kD2, 8, s);
  }
  return p > 0.5 ? z : -z;
}

int32_t znormlogcdf(double x, double* logcdf, double* logsdf, double* logpdf) {
  *logpdf = -0.5 * x * x - kLnSqrt2Pi;
  const double a = std::fabs(x);
  double lt;
  // lt is the log of the smaller tail, by symmetry taken at |x|. The Mills ratio form stays finite
  // where erfc itself has become 0, from |x| of about 37.6.
  if (a >= 5) {
    double r;
    if (zmillsratio(a, &r) != 0) return 1;
    lt = std::log(r) + *logpdf;
  } else {
    lt = std::log(zerfcpos(kSqrtHalf * a) * 0.5);
  }
  if (x <= 0) {
    *logcdf = lt;
    *logsdf = zlog1p(-zexp(lt));
  } else {
    *logsdf = lt;
    *logcdf = zlog1p(-zexp(lt));
  }
  return 0;
}

int32_t zmillsratio(double x, double* r) {
  // The negated test also sends a NaN this way, past the iteration.
  if (!(x >= 5)) {
    double v = zexp(0.5 * x * x + kLnSqrt2Pi);  // 1 / phi(x)
    // Below -10 the factor 1 - Phi(x) rounds to 1 and is left out.
    if (x >= -10) v = v * znormcdf(-x);
    *r = v;
    return 0;
  }
  // Laplace's continued fraction by forward recurrence.
  const double u = 1.0 / (x * x);
  // Numerators and denominators of successive convergents. For x = 5, u = 0.04: the start is 0.2,
  // k = 1 gives 0.2 / 1.04 = 0.19231 and k = 2 gives 0.216 / 1.12 = 0.19286. With k * u at most
  // about 4 the terms cannot overflow, so no rescaling is needed.
  double pm2 = 0.0, pm1 = 1.0 / x;
  double qm2 = 1.0, qm1 = 1.0;
  double prev = 1.0 / x, cur = prev;
  int c = 0;
  for (int k = 1;; ++k) {
    const double pk = pm1 + k * u * pm2;
    const double qk = qm1 + k * u * qm2;
    pm2 = pm1;
    pm1 = pk;
    qm2 = qm1;
    qm1 = qk;
    cur = pk / qk;
    if (std::fabs(cur - prev) <= 5.551115123125785e-16 * cur) break;
    prev = cur;
    if (!(c < 100)) break;
    ++c;
  }
  *r = cur;
  return c >= 100 ? 1 : 0;
}
