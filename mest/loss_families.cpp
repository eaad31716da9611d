// The loss families, one record each. In each routine the first case whose
// condition holds gives the value.
#include "mest/loss_family.h"

#include <cmath>

#include "frame/method_blocks.h"
#include "mest/tukey_sums.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"

namespace {

constexpr double kPi = 3.141592653589793;

// ANDREWS: psi(u) = c sin(u/c) inside pi c.
double andrewsW(double u, const LossConsts& k) {
  const double au = std::fabs(u);
  if (au < kRoundoff) return 1.0;
  if (au < kPi * k.c) {
    const double t = u / k.c;
    return std::sin(t) / t;
  }
  return 0.0;
}
double andrewsDpsi(double u, const LossConsts& k) {
  return std::fabs(u) < kPi * k.c ? std::cos(u / k.c) : 0.0;
}
double andrewsRho(double u, const LossConsts& k) {
  const double c2 = k.c * k.c;
  return std::fabs(u) < kPi * k.c ? c2 * (1.0 - std::cos(u / k.c)) : 2.0 * c2;
}

// BISQUARE (Tukey's biweight), also the Tukey chi of S and MM. The range
// tests are false for a u that is not a number, which so falls into the
// outer range.
double bisquareW(double u, const LossConsts& k) {
  if (std::fabs(u) < k.c) {
    const double t = u / k.c, s = 1.0 - t * t;
    return s * s;
  }
  return 0.0;
}
double bisquareDpsi(double u, const LossConsts& k) {
  if (std::fabs(u) < k.c) {
    const double t2 = (u / k.c) * (u / k.c);
    return (1.0 - t2) * (1.0 - 5.0 * t2);
  }
  return 0.0;
}
double bisquareRho(double u, const LossConsts& k) {
  const double c2 = k.c * k.c;
  if (std::fabs(u) < k.c) {
    const double t = u / k.c, s = 1.0 - t * t;
    return c2 * (1.0 - s * s * s) / 6.0;
  }
  return c2 / 6.0;
}
double bisquareRhoExpanded(double u, const LossConsts& k) {
  const double a = std::fabs(u);
  if (a < k.c) {
    const double v2 = (u / k.c) * (u / k.c), a2 = a * a;
    return a2 / 2.0 - a2 * v2 / 2.0 + a2 * v2 * v2 / 6.0;
  }
  return k.c * k.c / 6.0;
}
// The chi and its sums: mest/tukey_sums.h.
constexpr LossFn bisquareChi = zlosstukeychi;
double bisquareChiMax(double) { return 1.0; }
double bisquarePsi(double u, const LossConsts& k) {
  if (std::fabs(u) < k.c) {
    const double v = u / k.c, s = 1.0 - v * v;
    return v * s * s;
  }
  return 0.0;
}
double bisquareMScaleChi(double u, const LossConsts& k) {
  const double d = k.c;
  if (std::fabs(u) < d) {
    const double t = u / d, s = 1.0 - t * t;
    return 0.5 * d * d * (1.0 - s * s * s);
  }
  return 0.5 * d * d;
}

// CAUCHY; rho keeps the constant (c^2/2) ln(c^2), so rho(0) = c^2 ln c.
double cauchyW(double u, const LossConsts& k) {
  const double t = u / k.c;
  return 1.0 / (1.0 + t * t);
}
double cauchyDpsi(double u, const LossConsts& k) {
  const double t2 = (u / k.c) * (u / k.c), d = 1.0 + t2;
  return (1.0 - t2) / (d * d);
}
double cauchyRho(double u, const LossConsts& k) {
  const double c2 = k.c * k.c;
  return (c2 / 2.0) * std::log(c2 + u * u);
}

// FAIR; rho is the integral of psi divided by c.
double fairW(double u, const LossConsts& k) { return 1.0 / (1.0 + std::fabs(u) / k.c); }
double fairDpsi(double u, const LossConsts& k) {
  const double d = 1.0 + std::fabs(u) / k.c;
  return 1.0 / (d * d);
}
double fairRho(double u, const LossConsts& k) {
  const double au = std::fabs(u);
  return au - k.c * std::log(1.0 + au / k.c);
}

// HAMPEL's three-part redescender; rho(0) = a^2/2.
double hampelW(double u, const LossConsts& k) {
  const double au = std::fabs(u);
  if (au < k.a) return 1.0;
  if (au <= k.b) return k.a / au;
  if (au <= k.c) return k.a * (k.c - au) / ((k.c - k.b) * au);
  return 0.0;
}
double hampelDpsi(double u, const LossConsts& k) {
  const double au = std::fabs(u);
  if (au < k.a) return 1.0;
  if (au <= k.b) return 0.0;
  if (au <= k.c) return k.a / (k.b - k.c);
  return 0.0;
}
double hampelRho(double u, const LossConsts& k) {
  const double au = std::fabs(u);
  if (au < k.a) return (u * u + k.a * k.a) / 2.0;
  if (au <= k.b) return k.a * au;
  if (au <= k.c) {
    const double r = k.c - au;
    return (k.a * (k.b + k.c) - k.a * r * r / (k.c - k.b)) / 2.0;
  }
  return k.a * (k.b + k.c) / 2.0;
}

// HUBER.
double huberW(double u, const LossConsts& k) {
  const double au = std::fabs(u);
  return au < k.c ? 1.0 : k.c / au;
}
double huberDpsi(double u, const LossConsts& k) { return std::fabs(u) < k.c ? 1.0 : 0.0; }
double huberRho(double u, const LossConsts& k) {
  const double au = std::fabs(u);
  return au < k.c ? u * u / 2.0 : k.c * (au - k.c / 2.0);
}
double huberMScaleChi(double u, const LossConsts& k) {
  const double a = std::fabs(u) < k.c ? std::fabs(u) : k.c;
  return 0.5 * a * a;
}

// LOGISTIC: psi(u) = c tanh(u/c); rho = c^2 ln cosh(u/c), in a form that
// never takes cosh of a large argument.
double logisticW(double u, const LossConsts& k) {
  if (std::fabs(u) < kRoundoff) return 1.0;
  const double t = u / k.c;
  return ztanh(t) / t;
}
double logisticDpsi(double u, const LossConsts& k) {
  const double th = ztanh(u / k.c);
  return 1.0 - th * th;
}
double logisticRho(double u, const LossConsts& k) {
  const double at = std::fabs(u / k.c);
  return k.c * k.c * (at + std::log((1.0 + zexp(-2.0 * at)) / 2.0));
}

// MEDIAN (least absolute values); 100 stands for the weight at zero.
double medianW(double u, const LossConsts&) {
  const double au = std::fabs(u);
  return au < kRoundoff ? 100.0 : 1.0 / au;
}
double medianDpsi(double u, const LossConsts&) { return std::fabs(u) < kRoundoff ? 100.0 : 0.0; }
double medianRho(double u, const LossConsts&) {
  const double au = std::fabs(u);
  return au < kRoundoff ? 0.0 : au;
}

// TALWORTH (skipped mean).
double talworthW(double u, const LossConsts& k) { return std::fabs(u) < k.c ? 1.0 : 0.0; }
double talworthDpsi(double u, const LossConsts& k) { return std::fabs(u) < k.c ? 1.0 : 0.0; }
double talworthRho(double u, const LossConsts& k) {
  return std::fabs(u) < k.c ? u * u / 2.0 : k.c * k.c / 2.0;
}

// WELSCH.
double welschW(double u, const LossConsts& k) {
  const double t = u / k.c;
  return zexp(-t * t / 2.0);
}
double welschDpsi(double u, const LossConsts& k) {
  const double t2 = (u / k.c) * (u / k.c);
  return zexp(-t2 / 2.0) * (1.0 - t2);
}
double welschRho(double u, const LossConsts& k) {
  const double t = u / k.c;
  return k.c * k.c * (1.0 - zexp(-t * t / 2.0));
}

// YOHAI's optimal function: psi(u) = u inside 2c, a polynomial in v = u/c
// up to 3c, 0 beyond; rho and chi are the same function, u^2/2 inside 2c
// and 3.25 c^2 from 3c on, rho with the factor c^2 first and chi with it
// last. The polynomials are in Horner form in v^2 from the highest power
// down, but for weightPowers and psi.
// 1 inside 2c, middle(u, c) up to 3c, 0 beyond: the weight and psi'.
template <double (*Middle)(double u, double c)>
double yohaiFlat(double u, const LossConsts& k) {
  const double a = std::fabs(u), c = k.c;
  if (a < 2.0 * c) return 1.0;
  if (a < 3.0 * c) return Middle(u, c);
  return 0.0;
}
double weightHorner(double u, double c) {
  const double v2 = (u / c) * (u / c);
  return ((0.016 * v2 - 0.312) * v2 + 1.728) * v2 - 1.944;
}
double weightPowers(double u, double c) {
  const double v = u / c, v2 = v * v, v4 = v2 * v2, v6 = v4 * v2;
  return -1.944 + 1.728 * v2 - 0.312 * v4 + 0.016 * v6;
}
double dpsiHorner(double u, double c) {
  const double v2 = (u / c) * (u / c);
  return ((0.112 * v2 - 1.56) * v2 + 5.184) * v2 - 1.944;
}
constexpr LossFn yohaiW = yohaiFlat<weightHorner>;
constexpr LossFn yohaiWPowers = yohaiFlat<weightPowers>;
constexpr LossFn yohaiDpsi = yohaiFlat<dpsiHorner>;
double yohaiChi(double u, const LossConsts& k) {
  const double a = std::fabs(u), c = k.c;
  if (a < 2.0 * c) return a * a * 0.5;
  if (a < 3.0 * c) {
    const double v = a / c, v2 = v * v;
    return ((((0.002 * v2 - 0.052) * v2 + 0.432) * v2 - 0.972) * v2 + 1.792) * c * c;
  }
  return 3.25 * c * c;
}
double yohaiRho(double u, const LossConsts& k) {
  const double a = std::fabs(u), c = k.c;
  if (a < 2.0 * c) return a * a / 2.0;
  if (a < 3.0 * c) {
    const double v2 = (u / c) * (u / c);
    return c * c * ((((0.002 * v2 - 0.052) * v2 + 0.432) * v2 - 0.972) * v2 + 1.792);
  }
  return 3.25 * c * c;
}
double yohaiChiMax(double c) { return 3.25 * c * c; }
// u w(u) with w as powers: exactly u inside 2c.
double yohaiPsi(double u, const LossConsts& k) { return u * yohaiWPowers(u, k); }

// A family without a form of its own for an entry: null.
constexpr LossFamily plain(const char* keyword, LossConsts defaults, LossFn w, LossFn dpsi, LossFn rho,
                           LossFn mScaleChi = nullptr) {
  return LossFamily{keyword, nullptr, defaults, w, dpsi, rho, nullptr, {}, nullptr, nullptr, nullptr, nullptr,
                    mScaleChi};
}

// Indexed by code - 1.
constexpr LossFamily kMFamilies[kMWeightFamilies] = {
    plain("ANDREWS", {-1, -1, 1.339}, andrewsW, andrewsDpsi, andrewsRho),
    LossFamily{"BISQUARE", "Tukey   ", {-1, -1, 4.685}, bisquareW, bisquareDpsi, bisquareRho, bisquareChi,
               kTukeySums, bisquareChiMax, bisquarePsi, nullptr, bisquareRhoExpanded,
               bisquareMScaleChi},
    plain("CAUCHY", {-1, -1, 2.385}, cauchyW, cauchyDpsi, cauchyRho),
    plain("FAIR", {-1, -1, 1.4}, fairW, fairDpsi, fairRho),
    plain("HAMPEL", {2, 4, 8}, hampelW, hampelDpsi, hampelRho),
    plain("HUBER", {-1, -1, 1.345}, huberW, huberDpsi, huberRho, huberMScaleChi),
    plain("LOGISTIC", {-1, -1, 1.205}, logisticW, logisticDpsi, logisticRho),
    plain("MEDIAN", {-1, -1, 100}, medianW, medianDpsi, medianRho),
    plain("TALWORTH", {-1, -1, 2.795}, talworthW, talworthDpsi, talworthRho),
    plain("WELSCH", {-1, -1, 2.985}, welschW, welschDpsi, welschRho),
};

// No weight-function code names it; its constants come from CHIF= and K0=.
constexpr LossFamily kYohai{"YOHAI", "Yohai   ", {-1, -1, -1}, yohaiW, yohaiDpsi, yohaiRho, yohaiChi,
                            zlosssumsof<yohaiChi>(), yohaiChiMax, yohaiPsi, yohaiWPowers, nullptr, nullptr};

}  // namespace

const LossFamily* zmwfamily(int32_t code) {
  return code >= 1 && code <= kMWeightFamilies ? &kMFamilies[code - 1] : nullptr;
}

const LossFamily* zchifamily(int32_t type) {
  if (type == kChiTukey) return &kMFamilies[kWfBisquare - 1];
  if (type == kChiYohai) return &kYohai;
  return nullptr;
}
