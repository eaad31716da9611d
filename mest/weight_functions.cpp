// Weight-function families of M estimation. In each routine the first case
// whose condition holds gives the value.
#include "mest/weight_functions.h"

#include <cmath>

#include "frame/proc_ctx.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"

namespace {

// Two units in the last place above 2^-53: below it a scaled residual counts
// as zero for the families whose weight is a 0/0 form there.
constexpr double kPi = 3.141592653589793;

// ANDREWS: psi(u) = c sin(u/c) inside pi c.
double andrewsW(double u, const MWeightConsts& k) {
  const double au = std::fabs(u);
  if (au < kRoundoff) return 1.0;
  if (au < kPi * k.c) {
    const double t = u / k.c;
    return std::sin(t) / t;
  }
  return 0.0;
}
double andrewsDpsi(double u, const MWeightConsts& k) {
  return std::fabs(u) < kPi * k.c ? std::cos(u / k.c) : 0.0;
}
double andrewsRho(double u, const MWeightConsts& k) {
  const double c2 = k.c * k.c;
  return std::fabs(u) < kPi * k.c ? c2 * (1.0 - std::cos(u / k.c)) : 2.0 * c2;
}

// BISQUARE (Tukey's biweight).
double bisquareW(double u, const MWeightConsts& k) {
  if (std::fabs(u) < k.c) {
    const double t = u / k.c, s = 1.0 - t * t;
    return s * s;
  }
  return 0.0;
}
double bisquareDpsi(double u, const MWeightConsts& k) {
  if (std::fabs(u) < k.c) {
    const double t2 = (u / k.c) * (u / k.c);
    return (1.0 - t2) * (1.0 - 5.0 * t2);
  }
  return 0.0;
}
double bisquareRho(double u, const MWeightConsts& k) {
  const double c2 = k.c * k.c;
  if (std::fabs(u) < k.c) {
    const double t = u / k.c, s = 1.0 - t * t;
    return c2 * (1.0 - s * s * s) / 6.0;
  }
  return c2 / 6.0;
}

// CAUCHY; rho keeps the constant (c^2/2) ln(c^2), so rho(0) = c^2 ln c.
double cauchyW(double u, const MWeightConsts& k) {
  const double t = u / k.c;
  return 1.0 / (1.0 + t * t);
}
double cauchyDpsi(double u, const MWeightConsts& k) {
  const double t2 = (u / k.c) * (u / k.c), d = 1.0 + t2;
  return (1.0 - t2) / (d * d);
}
double cauchyRho(double u, const MWeightConsts& k) {
  const double c2 = k.c * k.c;
  return (c2 / 2.0) * std::log(c2 + u * u);
}

// FAIR; rho is the integral of psi divided by c.
double fairW(double u, const MWeightConsts& k) { return 1.0 / (1.0 + std::fabs(u) / k.c); }
double fairDpsi(double u, const MWeightConsts& k) {
  const double d = 1.0 + std::fabs(u) / k.c;
  return 1.0 / (d * d);
}
double fairRho(double u, const MWeightConsts& k) {
  const double au = std::fabs(u);
  return au - k.c * std::log(1.0 + au / k.c);
}

// HAMPEL's three-part redescender; rho(0) = a^2/2.
double hampelW(double u, const MWeightConsts& k) {
  const double au = std::fabs(u);
  if (au < k.a) return 1.0;
  if (au <= k.b) return k.a / au;
  if (au <= k.c) return k.a * (k.c - au) / ((k.c - k.b) * au);
  return 0.0;
}
double hampelDpsi(double u, const MWeightConsts& k) {
  const double au = std::fabs(u);
  if (au < k.a) return 1.0;
  if (au <= k.b) return 0.0;
  if (au <= k.c) return k.a / (k.b - k.c);
  return 0.0;
}
double hampelRho(double u, const MWeightConsts& k) {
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
double huberW(double u, const MWeightConsts& k) {
  const double au = std::fabs(u);
  return au < k.c ? 1.0 : k.c / au;
}
double huberDpsi(double u, const MWeightConsts& k) { return std::fabs(u) < k.c ? 1.0 : 0.0; }
double huberRho(double u, const MWeightConsts& k) {
  const double au = std::fabs(u);
  return au < k.c ? u * u / 2.0 : k.c * (au - k.c / 2.0);
}

// LOGISTIC: psi(u) = c tanh(u/c); rho = c^2 ln cosh(u/c), in a form that
// never takes cosh of a large argument.
double logisticW(double u, const MWeightConsts& k) {
  if (std::fabs(u) < kRoundoff) return 1.0;
  const double t = u / k.c;
  return ztanh(t) / t;
}
double logisticDpsi(double u, const MWeightConsts& k) {
  const double th = ztanh(u / k.c);
  return 1.0 - th * th;
}
double logisticRho(double u, const MWeightConsts& k) {
  const double at = std::fabs(u / k.c);
  return k.c * k.c * (at + std::log((1.0 + zexp(-2.0 * at)) / 2.0));
}

// MEDIAN (least absolute values); 100 stands for the weight at zero.
double medianW(double u, const MWeightConsts&) {
  const double au = std::fabs(u);
  return au < kRoundoff ? 100.0 : 1.0 / au;
}
double medianDpsi(double u, const MWeightConsts&) { return std::fabs(u) < kRoundoff ? 100.0 : 0.0; }
double medianRho(double u, const MWeightConsts&) {
  const double au = std::fabs(u);
  return au < kRoundoff ? 0.0 : au;
}

// TALWORTH (skipped mean).
double talworthW(double u, const MWeightConsts& k) { return std::fabs(u) < k.c ? 1.0 : 0.0; }
double talworthDpsi(double u, const MWeightConsts& k) { return std::fabs(u) < k.c ? 1.0 : 0.0; }
double talworthRho(double u, const MWeightConsts& k) {
  return std::fabs(u) < k.c ? u * u / 2.0 : k.c * k.c / 2.0;
}

// WELSCH.
double welschW(double u, const MWeightConsts& k) {
  const double t = u / k.c;
  return zexp(-t * t / 2.0);
}
double welschDpsi(double u, const MWeightConsts& k) {
  const double t2 = (u / k.c) * (u / k.c);
  return zexp(-t2 / 2.0) * (1.0 - t2);
}
double welschRho(double u, const MWeightConsts& k) {
  const double t = u / k.c;
  return k.c * k.c * (1.0 - zexp(-t * t / 2.0));
}

// Indexed by code - 1.
const MWeightFamily kFamilies[kMWeightFamilies] = {
    {"ANDREWS", {-1, -1, 1.339}, andrewsW, andrewsDpsi, andrewsRho},
    {"BISQUARE", {-1, -1, 4.685}, bisquareW, bisquareDpsi, bisquareRho},
    {"CAUCHY", {-1, -1, 2.385}, cauchyW, cauchyDpsi, cauchyRho},
    {"FAIR", {-1, -1, 1.4}, fairW, fairDpsi, fairRho},
    {"HAMPEL", {2, 4, 8}, hampelW, hampelDpsi, hampelRho},
    {"HUBER", {-1, -1, 1.345}, huberW, huberDpsi, huberRho},
    {"LOGISTIC", {-1, -1, 1.205}, logisticW, logisticDpsi, logisticRho},
    {"MEDIAN", {-1, -1, 100}, medianW, medianDpsi, medianRho},
    {"TALWORTH", {-1, -1, 2.795}, talworthW, talworthDpsi, talworthRho},
    {"WELSCH", {-1, -1, 2.985}, welschW, welschDpsi, welschRho},
};

MWeightConsts blockConsts(const MBlock* m) { return {m->a, m->b, m->c}; }

}  // namespace

const MWeightFamily* zmwfamily(int32_t code) {
  return code >= 1 && code <= kMWeightFamilies ? &kFamilies[code - 1] : nullptr;
}

void zmwdefaults(int32_t* code, double* a, double* b, double* c) {
  if (*code == 0) *code = kWfBisquare;
  const MWeightFamily* f = zmwfamily(*code);
  if (!f) return;
  if (f->defaults.a >= 0 && *a < 0) *a = f->defaults.a;
  if (f->defaults.b >= 0 && *b < 0) *b = f->defaults.b;
  if (f->defaults.c >= 0 && *c < 0) *c = f->defaults.c;
}

double zmwgt(const ProcCtx* ctx, double u) {
  const MWeightFamily* f = zmwfamily(ctx->mBlock->weightFunction);
  return f ? f->weight(u, blockConsts(ctx->mBlock)) : 0.0;
}

double zmdpsi(const ProcCtx* ctx, double u) {
  const MWeightFamily* f = zmwfamily(ctx->mBlock->weightFunction);
  return f ? f->dpsi(u, blockConsts(ctx->mBlock)) : 0.0;
}

double zmrho(const ProcCtx* ctx, double u) {
  const MWeightFamily* f = zmwfamily(ctx->mBlock->weightFunction);
  return f ? f->rho(u, blockConsts(ctx->mBlock)) : 0.0;
}
