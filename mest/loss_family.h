// The loss families of robust regression, one record each: the ten
// weight-function families of M estimation, of which BISQUARE is also the
// Tukey chi of S and MM, and Yohai's optimal function (S and MM only).
// Every function of a record takes the scaled residual u first and the
// family's constants second.
//
// A record holds one entry per function. Where a caller's results are tied
// to another evaluation order of the same function, the record holds that
// order too, as an entry named for its form, and the caller names the entry
// it uses; the forms agree but for the last bits (the loss-family unit test
// measures by how much).
#pragma once
#include <cstdint>

// HAMPEL reads a, b and c, MEDIAN none, every other family c alone.
struct LossConsts {
  double a, b, c;
};

using LossFn = double (*)(double u, const LossConsts& k);

// Sums of one function chi over residuals, at the constant c.
struct LossSums {
  // sum over i < n of chi(r[i] / s)
  double (*chiSum)(const double* r, int32_t n, double s, double c);
  // sum over i < n of s * s * chi(r[i] / s): the fixed-point step of an M scale
  double (*scaleSum)(const double* r, int32_t n, double s, double c);
  // The residuals r_i = y_i - x_i b of n rows (p values, then y) into r,
  // and the sum of chi(r_i / s) over them, in one pass.
  double (*fitSum)(const double* rows, const double* b, int32_t n, int32_t p, double s, double c, double* r);
  // The chi sum of fitSum alone, the residuals kept nowhere: the same value
  // to the last bit.
  double (*fitChi)(const double* rows, const double* b, int32_t n, int32_t p, double s, double c);
};

struct LossFamily {
  const char* keyword;  // WEIGHTFUNCTION= keyword
  const char* chiName;  // CHIF= name as the profiles show it (8 characters); null: no chi family
  LossConsts defaults;  // a constant the family does not read is -1

  LossFn weight;  // w(u) = psi(u)/u
  LossFn dpsi;    // psi'(u)
  LossFn rho;     // rho(u), the objective

  // The bounded families (BISQUARE, YOHAI) only; null elsewhere.
  LossFn chi;  // chi(u), whose M scale S minimises: BISQUARE 6 rho / c^2 (1 from c on), YOHAI rho
               // as (polynomial) c c where rho is c c (polynomial)
  LossSums chiSums;  // sums of chi
  double (*chiMax)(double c);  // sup chi: the breakdown point is beta over it
  LossFn psi;  // psi(u) up to a constant factor: BISQUARE v (1 - v^2)^2, YOHAI u weightPowers(u)

  // Other evaluation forms, for the callers whose results keep them; null
  // where the family has none.
  LossFn weightPowers;  // YOHAI: w as the sum of ascending powers of v^2 (the S refinement)
  LossFn rhoExpanded;   // BISQUARE: rho as a^2/2 - a^2 v^2/2 + a^2 v^4/6 (the MM fit)
  LossFn mScaleChi;     // BISQUARE, HUBER: the chi of M's SCALE=TUKEY, SCALE=HUBER with D as c:
                        // 0.5 D^2 (1 - (1 - t^2)^3) and 0.5 min(|u|, D)^2
};

inline constexpr int32_t kMWeightFamilies = 10;

// The family of a weight-function code 1 to 10, null for any other code.
const LossFamily* zmwfamily(int32_t code);
// The family of a chi type (1 Tukey, that is BISQUARE; 2 Yohai), null for
// any other type.
const LossFamily* zchifamily(int32_t type);

// The chi constants of a bounded family: c alone.
inline LossConsts zchiconsts(double c) { return LossConsts{-1.0, -1.0, c}; }

template <LossFn Chi>
double zlosschisumof(const double* r, int32_t n, double s, double c) {
  const LossConsts k = zchiconsts(c);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += Chi(r[i] / s, k);
  return sum;
}
template <LossFn Chi>
double zlossscalesumof(const double* r, int32_t n, double s, double c) {
  const LossConsts k = zchiconsts(c);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += s * s * Chi(r[i] / s, k);
  return sum;
}
template <LossFn Chi>
double zlossfitsumof(const double* rows, const double* b, int32_t n, int32_t p, double s, double c, double* r) {
  const LossConsts k = zchiconsts(c);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i, rows += p + 1) {
    double fit = 0.0;
    for (int32_t j = 0; j < p; ++j) fit += rows[j] * b[j];
    r[i] = rows[p] - fit;
    sum += Chi(r[i] / s, k);
  }
  return sum;
}
template <LossFn Chi>
double zlossfitchiof(const double* rows, const double* b, int32_t n, int32_t p, double s, double c) {
  const LossConsts k = zchiconsts(c);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i, rows += p + 1) {
    double fit = 0.0;
    for (int32_t j = 0; j < p; ++j) fit += rows[j] * b[j];
    const double r = rows[p] - fit;
    sum += Chi(r / s, k);
  }
  return sum;
}
template <LossFn Chi>
constexpr LossSums zlosssumsof() {
  return LossSums{zlosschisumof<Chi>, zlossscalesumof<Chi>, zlossfitsumof<Chi>, zlossfitchiof<Chi>};
}

// chi = 0 everywhere: the sums of a chi type without a family.
inline double zlossnone(double, const LossConsts&) { return 0.0; }
inline constexpr LossSums kNoChiSums = zlosssumsof<zlossnone>();
