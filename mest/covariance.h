// The asymptotic covariance of robust regression estimates in the forms
// H1 to H4 with the finite-sample factor K, for M, S and MM: one pass over
// the rows for the psi sums and the crossproducts, the sweep, the factor,
// the mapping to the data scale, the standard errors and the Wald limits.
#pragma once
#include <cstdint>

#include "mest/loss_family.h"

struct ProcCtx;
struct MFit;

// The formula: with a = sum psi^2 / (n - rank), m = S1 / n, K the factor,
// H1 a K^2 / m^2 M^-1, H2 a K / m M^-1, H3 a / K M^-1 B M^-1, H4 a (Sw / n)
// K^2 / m^2 M^-1, each times sigma^2.
enum class CovForm : uint8_t { kH1, kH2, kH3, kH4 };
// The factor of a row in M: 1, psi'(u) or the working weight.
enum class CovRows : uint8_t { kOne, kDpsi, kWeight };

// The first of H1, H2, H3 that is set, else H4 (S and MM); the rows of a
// form: 1 for H1, the working weight for H4, psi' for H2 and H3.
inline CovForm zcovform(bool h1, bool h2, bool h3) {
  return h1 ? CovForm::kH1 : h2 ? CovForm::kH2 : h3 ? CovForm::kH3 : CovForm::kH4;
}
inline CovRows zcovrows(CovForm f) {
  return f == CovForm::kH1 ? CovRows::kOne : f == CovForm::kH4 ? CovRows::kWeight : CovRows::kDpsi;
}

// The order of operations a fit's results keep. The fits compute the same
// quantities, but each in the order its results were first published in.
struct CovOrder {
  bool psiSqOfProducts;  // psi^2 as (w u)(w u), else w w u u
  bool kOfVariance;      // K as 1 + rank n v / S1^2, v the variance of psi', else 1 + rank (S2 - S1^2/n) / S1^2
  bool kSquaredFirst;    // the H1 and H4 factors from K K first, else from a first
  bool caseWeightOnce;   // psi^2 / f and the row factor times f, else / W / F and times W times F
};
inline constexpr CovOrder kCovOrderM{false, true, true, false};
inline constexpr CovOrder kCovOrderS{false, false, false, false};
inline constexpr CovOrder kCovOrderMM{true, true, true, false};
// The Rho test's reduced-model refits.
inline constexpr CovOrder kCovOrderRefit{true, true, true, true};

struct CovInput {
  MFit* rows;        // the fit's design rows (p columns) over its n observations (zcovariance's own pass)
  const double* r;   // residuals; the working weights are the context's
  double sigma;
  LossFn dpsi;       // psi' at k (null: 0)
  LossConsts k;
  CovForm form;
  CovRows rowFactor;
  CovOrder order;
  double z;          // normal quantile of the limits
  int32_t entries;   // standard errors and limits the fit keeps: p, or p + 1 (the last 0)
};

struct CovOutput {
  double** covB;      // the block's PackedCovB, allocated here
  uint8_t* covValid;  // set on success
  double* lambda;     // K^2 a / m, the Rho test's lambda; null: not kept
};

// True with the covariance, the standard errors and the limits in place;
// false after warning 724/79 (a vanishing sum of psi' or a negative
// variance): the caller writes its values for no covariance.
bool zcovariance(ProcCtx* ctx, const CovInput& in, const CovOutput& out);

// The same in parts, for a caller that reads its own rows: zcovbegin, then
// zcovadd once for each of the n rows, then zcovend.
struct CovPass {
  int32_t p, n, rank;
  double* cov;  // packed p: B (H3) during the pass, then the covariance
  double psi2, s1, s2, sw;
};
// The case weights of one row: WEIGHT, frequency (each 1 when absent) and
// their product.
struct CovCase {
  double weight, freq, f;
};
// Zeroes the sweep block; cov is the caller's (packed p).
CovPass zcovbegin(ProcCtx* ctx, int32_t p, int32_t n, int32_t rank, double* cov);
// Row i: standardised design row x, residual in.r[i], the working weight
// of the context.
void zcovadd(ProcCtx* ctx, const CovInput& in, CovPass* pass, int32_t i, const double* x, const CovCase& c);
// zcovadd for every row of in.rows (standardised, as the fit's passes read
// them): on the fit's slices, merged in slice order, when its passes are
// sliced (mest/row_slices.h), else serially.
void zcovpass(ProcCtx* ctx, const CovInput& in, CovPass* pass);
// K, the sweep, the form, the data scale, the standard errors and limits.
// work: packed p plus p doubles for H3, else p. False without a warning
// (the message is the caller's) when there is no covariance.
bool zcovend(ProcCtx* ctx, const CovInput& in, const CovPass& pass, double* work, const CovOutput& out);
