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
  // The terms of scaleSum into t: t[i] = s * s * chi(r[i] / s).
  void (*scaleTerms)(const double* r, int32_t n, double s, double c, double* t);
  // The residuals r_i = y_i - x_i b of n rows (p values, then y) into r,
  // and the sum of chi(r_i / s) over them, in one pass.
  double (*fitSum)(const double* rows, const double* b, int32_t n, int32_t p, double s, double c, double* r);
  // The chi sums of fitSum for m estimates at once (b + g p into sums[g]),
  // the residuals kept nowhere: each the same value to the last bit, or,
  // once its sum over the first rows is above bound, that partial sum. A
  // chi is never negative or not a number, so the whole sum is then above
  // the bound too.
  void (*fitChis)(const double* rows, const double* b, int32_t m, int32_t n, int32_t p, double s, double c,
                  double bound, double* sums);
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
void zlossscaletermsof(const double* r, int32_t n, double s, double c, double* t) {
  const LossConsts k = zchiconsts(c);
  for (int32_t i = 0; i < n; ++i) t[i] = s * s * Chi(r[i] / s, k);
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
// fitChis takes at most kFitChisGroup estimates through the rows together,
// a block of kFitChisBlock rows (16 KB at p = 10) at a time, so that a block
// is read from memory once for them all; four estimates go side by side
// through a block, their fits and sums independent chains in registers.
inline constexpr int32_t kFitChisGroup = 16;
inline constexpr int32_t kFitChisBlock = 192;
template <LossFn Chi>
void zlossfitchis4(const double* row, const double* const* b, int32_t rows, int32_t p, double s,
                   const LossConsts& k, double* const* sums) {
  const double *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
  double s0 = *sums[0], s1 = *sums[1], s2 = *sums[2], s3 = *sums[3];
  for (int32_t i = 0; i < rows; ++i, row += p + 1) {
    double f0 = 0.0, f1 = 0.0, f2 = 0.0, f3 = 0.0;
    for (int32_t j = 0; j < p; ++j) {
      const double x = row[j];
      f0 += x * b0[j];
      f1 += x * b1[j];
      f2 += x * b2[j];
      f3 += x * b3[j];
    }
    const double y = row[p];
    s0 += Chi((y - f0) / s, k);
    s1 += Chi((y - f1) / s, k);
    s2 += Chi((y - f2) / s, k);
    s3 += Chi((y - f3) / s, k);
  }
  *sums[0] = s0;
  *sums[1] = s1;
  *sums[2] = s2;
  *sums[3] = s3;
}
template <LossFn Chi>
void zlossfitchis1(const double* row, const double* b, int32_t rows, int32_t p, double s, const LossConsts& k,
                   double* sum) {
  double t = *sum;
  for (int32_t i = 0; i < rows; ++i, row += p + 1) {
    double fit = 0.0;
    for (int32_t j = 0; j < p; ++j) fit += row[j] * b[j];
    t += Chi((row[p] - fit) / s, k);
  }
  *sum = t;
}
// The frame of a fitChis: the estimates in groups of kFitChisGroup, each
// group's live estimates through the rows a block at a time, block(rows,
// count, live, alive) adding the block's chi terms to sums[live[l]], and the
// estimates whose sums are then above the bound dropped.
template <class Block>
void zlossfitchisblocks(const double* rows, int32_t m, int32_t n, int32_t p, double bound, double* sums,
                        Block block) {
  const int64_t w = p + 1;
  for (int32_t g0 = 0; g0 < m; g0 += kFitChisGroup) {
    // The estimates whose sums are not yet above the bound.
    int32_t live[kFitChisGroup];
    int32_t alive = m - g0 < kFitChisGroup ? m - g0 : kFitChisGroup;
    for (int32_t l = 0; l < alive; ++l) {
      live[l] = g0 + l;
      sums[g0 + l] = 0.0;
    }
    for (int32_t i0 = 0; i0 < n && alive > 0; i0 += kFitChisBlock) {
      block(rows + i0 * w, n - i0 < kFitChisBlock ? n - i0 : kFitChisBlock, live, alive);
      int32_t kept = 0;
      for (int32_t l = 0; l < alive; ++l)
        if (!(sums[live[l]] > bound)) live[kept++] = live[l];
      alive = kept;
    }
  }
}
template <LossFn Chi>
void zlossfitchisof(const double* rows, const double* b, int32_t m, int32_t n, int32_t p, double s, double c,
                    double bound, double* sums) {
  const LossConsts k = zchiconsts(c);
  zlossfitchisblocks(rows, m, n, p, bound, sums, [&](const double* block, int32_t rowsOf, const int32_t* live,
                                                     int32_t alive) {
    int32_t l = 0;
    for (; l + 4 <= alive; l += 4) {
      const double* bs[4];
      double* ts[4];
      for (int32_t q = 0; q < 4; ++q) {
        bs[q] = b + static_cast<int64_t>(live[l + q]) * p;
        ts[q] = sums + live[l + q];
      }
      zlossfitchis4<Chi>(block, bs, rowsOf, p, s, k, ts);
    }
    for (; l < alive; ++l)
      zlossfitchis1<Chi>(block, b + static_cast<int64_t>(live[l]) * p, rowsOf, p, s, k, sums + live[l]);
  });
}
template <LossFn Chi>
constexpr LossSums zlosssumsof() {
  return LossSums{zlosschisumof<Chi>, zlossscalesumof<Chi>, zlossscaletermsof<Chi>, zlossfitsumof<Chi>,
                  zlossfitchisof<Chi>};
}

// chi = 0 everywhere: the sums of a chi type without a family.
inline double zlossnone(double, const LossConsts&) { return 0.0; }
inline constexpr LossSums kNoChiSums = zlosssumsof<zlossnone>();
